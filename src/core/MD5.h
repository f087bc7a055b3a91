#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/String.h"

namespace dvx {

// MD5 digests as 32 lower-case hexadecimal digits, first byte first. Never raises: every
// failure is a false result. Computed here rather than through a cryptography library, which
// would be loaded by every start of every program for a few digests.
class MD5 {
public:
    MD5() = default;
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;
    virtual ~MD5();

    // Drops any digest in progress and starts a new one.
    bool Start();
    // Feeds bytes to the digest in progress; false when none was started.
    bool Add(const void* bytes, std::size_t length);
    bool Add(std::string_view bytes) { return Add(bytes.data(), bytes.size()); }
    // Ends the digest; writes the text into target when one is given. False when no digest
    // was started or the value cannot be read.
    bool Finish(String* target);
    void Release() noexcept;

    // One-shot digest; the target is written only on success.
    static bool Digest(const void* bytes, std::size_t length, String& target);
    static bool Digest(std::string_view bytes, String& target) {
        return Digest(bytes.data(), bytes.size(), target);
    }

private:
    void Block(const unsigned char* block) noexcept;

    bool started_ = false;
    std::array<std::uint32_t, 4> state_{};
    std::uint64_t length_ = 0;  // bytes fed so far
    std::array<unsigned char, 64> pending_{};  // a block begun, length_ % 64 bytes of it
};

// The stored form of a password: the digest of its bytes in the ANSI code page, which is
// UTF-8 here. The clear password is never stored.
bool PasswordDigest(const String& password, String& target);

}  // namespace dvx
