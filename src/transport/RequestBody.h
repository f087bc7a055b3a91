#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dvx {

// A request's form body, held once from building to sending. It grows in blocks that never move,
// so a large upload is never copied while it grows (a growing string would hold it twice while
// it reallocates), and the sender reads the blocks where they lie. The head (the command's
// fields) is kept apart, so it can be put in front without moving the document.
class RequestBody {
public:
    RequestBody() = default;
    explicit RequestBody(std::string text);
    RequestBody(RequestBody&&) noexcept = default;
    RequestBody& operator=(RequestBody&&) noexcept = default;
    RequestBody(const RequestBody&) = delete;
    RequestBody& operator=(const RequestBody&) = delete;

    void Append(std::string_view text);
    // Room for at least count bytes at the end; Commit then keeps the first used of them.
    char* Reserve(std::size_t count);
    void Commit(std::size_t used) noexcept;

    void SetHead(std::string head) { head_ = std::move(head); }
    const std::string& Head() const noexcept { return head_; }

    std::size_t Size() const noexcept { return head_.size() + size_; }
    // The head, then the document, in the order they are sent; views into this object.
    std::vector<std::string_view> Pieces() const;
    std::string ToString() const;
    void Clear() noexcept;

private:
    // Mapped from the system and unmapped when released, so a large document's memory is
    // returned once it has been sent, whatever the allocator would keep for later.
    class Block {
    public:
        explicit Block(std::size_t capacity);
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block();

        char* bytes = nullptr;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };

    std::string head_;
    std::vector<Block> blocks_;
    std::size_t size_ = 0;  // document bytes, without the head
};

}  // namespace dvx
