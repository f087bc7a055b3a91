#pragma once
#include <type_traits>
#include <utility>

namespace dvx {

// Owns one object (or, for SmartPtr<T[]>, one array such as a byte buffer) and destroys it
// when it goes out of scope or is given another.
template <typename T>
class SmartPtr {
    using Element = std::remove_extent_t<T>;

public:
    SmartPtr() noexcept = default;
    explicit SmartPtr(Element* object) noexcept : object_(object) {}
    SmartPtr(const SmartPtr&) = delete;
    SmartPtr& operator=(const SmartPtr&) = delete;
    SmartPtr(SmartPtr&& other) noexcept : object_(other.Detach()) {}
    SmartPtr& operator=(SmartPtr&& other) noexcept {
        if (this != &other) Hold(other.Detach());
        return *this;
    }
    virtual ~SmartPtr() { Destroy(); }

    // Destroys what is held and takes the new object.
    void Hold(Element* object) noexcept {
        Element* old = std::exchange(object_, object);
        Delete(old);
    }
    // Destroys what is held; holds null afterwards.
    void Destroy() noexcept { Hold(nullptr); }
    // Hands the object over without destroying it.
    [[nodiscard]] Element* Detach() noexcept { return std::exchange(object_, nullptr); }

    Element* Get() const noexcept { return object_; }
    Element* operator->() const noexcept { return object_; }
    Element& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    static void Delete(Element* object) noexcept {
        if constexpr (std::is_array_v<T>) delete[] object;
        else delete object;
    }
    Element* object_ = nullptr;
};

}  // namespace dvx
