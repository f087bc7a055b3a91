#pragma once
#include <cstddef>
#include <new>
#include <utility>

namespace dvx {

// One element of a List: its neighbours and the record itself, held by value.
template <typename T>
struct Node {
    Node* previous = nullptr;
    Node* next = nullptr;
    T record{};
};

// Creates nodes holding T's defaults and destroys them. Stateless; failures give null.
template <typename NodeType>
class Allocator {
public:
    virtual ~Allocator() = default;
    virtual NodeType* Create() noexcept {
        try {
            return new (std::nothrow) NodeType();
        } catch (...) {
            return nullptr;  // the record's own constructor ran out of memory
        }
    }
    virtual void Destroy(NodeType* node) noexcept { delete node; }
};

// A doubly linked list that owns copies of its records, in insertion order, with a cursor that
// rewinds by itself: after Next() has answered "end" once, the next loop starts from the first
// record again.
template <typename T, typename Alloc = Allocator<Node<T>>>
class List {
public:
    using NodeType = Node<T>;

    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    List(List&& other) noexcept { *this = std::move(other); }
    List& operator=(List&& other) noexcept {
        if (this != &other) {
            Clear();
            std::swap(head_, other.head_);
            std::swap(tail_, other.tail_);
            std::swap(cursor_, other.cursor_);
            std::swap(count_, other.count_);
        }
        return *this;
    }
    virtual ~List() { Clear(); }

    // Clears the list if needed and links two fresh sentinels; false when they cannot be made.
    bool Initialise() noexcept {
        Clear();
        Alloc allocator;
        NodeType* head = allocator.Create();
        NodeType* tail = allocator.Create();
        if (!head || !tail) {
            if (head) allocator.Destroy(head);
            if (tail) allocator.Destroy(tail);
            return false;
        }
        head->next = tail;
        tail->previous = head;
        head_ = head;
        tail_ = tail;
        cursor_ = head->next;
        return true;
    }

    // Destroys every node, the sentinels too; a list that is not initialised is left alone.
    void Clear() noexcept {
        if (!head_) return;
        Alloc allocator;
        for (NodeType* node = head_; node;) {
            NodeType* next = node->next;
            allocator.Destroy(node);
            node = next;
        }
        head_ = tail_ = cursor_ = nullptr;
        count_ = 0;
    }

    bool IsInitialised() const noexcept { return head_ != nullptr; }
    std::size_t Count() const noexcept { return count_; }
    bool IsEmpty() const noexcept { return count_ == 0; }

    // Copies the record in at the end. Initialises the list on first use; false when memory
    // is short (the list is unchanged then).
    bool Add(const T& record) noexcept {
        if (!head_ && !Initialise()) return false;
        Alloc allocator;
        NodeType* node = allocator.Create();
        if (!node) return false;
        try {
            node->record = record;
        } catch (...) {
            allocator.Destroy(node);
            return false;
        }
        node->previous = tail_->previous;
        node->next = tail_;
        tail_->previous->next = node;
        tail_->previous = node;
        if (cursor_ == tail_) cursor_ = node;
        ++count_;
        return true;
    }

    void Restart() noexcept { cursor_ = head_ ? head_->next : nullptr; }

    // The record at the cursor, moving on; null at the end, which also rewinds the cursor.
    T* Next() noexcept {
        if (!head_) return nullptr;
        if (cursor_ == tail_) {
            cursor_ = head_->next;
            return nullptr;
        }
        T* record = &cursor_->record;
        cursor_ = cursor_->next;
        return record;
    }

    // Range-for over the records, independent of the cursor.
    template <typename Record, typename NodePtr>
    class Iterator {
    public:
        explicit Iterator(NodePtr node) : node_(node) {}
        Record& operator*() const { return node_->record; }
        Record* operator->() const { return &node_->record; }
        Iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return node_ == other.node_; }

    private:
        NodePtr node_;
    };
    using iterator = Iterator<T, NodeType*>;
    using const_iterator = Iterator<const T, const NodeType*>;
    iterator begin() noexcept { return iterator(head_ ? head_->next : nullptr); }
    iterator end() noexcept { return iterator(tail_); }
    const_iterator begin() const noexcept { return const_iterator(head_ ? head_->next : nullptr); }
    const_iterator end() const noexcept { return const_iterator(tail_); }

private:
    NodeType* head_ = nullptr;
    NodeType* tail_ = nullptr;
    NodeType* cursor_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace dvx
