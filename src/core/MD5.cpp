// MD5 as RFC 1321 defines it.
#include "core/MD5.h"

#include <algorithm>
#include <cstring>

namespace dvx {
namespace {

// Added one per step in Block, with step i using entry i.
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left rotation by n bits; n is always between 4 and 23 here, so neither shift is by 32.
constexpr std::uint32_t Rotate(std::uint32_t x, int n) noexcept { return (x << n) | (x >> (32 - n)); }

}  // namespace

MD5::~MD5() { Release(); }

// Returns the object to the not-started state: Add and Finish fail until Start runs again.
void MD5::Release() noexcept {
    started_ = false;
    state_ = {};
    length_ = 0;
}

bool MD5::Start() {
    Release();
    state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    started_ = true;
    return true;
}

// The four rounds written out: a loop choosing the function at each step takes twice as long,
// and the ticket download's digest is most of what a sync with nothing new costs.
#define DVX_MD5_STEP(f, a, b, c, d, word, sine, shift) \
    a += f(b, c, d) + (word) + (sine);                  \
    a = Rotate(a, shift) + b;

void MD5::Block(const unsigned char* block) noexcept {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Words are assembled least significant byte first, whatever the machine's own byte order.
        m[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 16 | static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
    }
    // F takes y's bit where x has a one and z's bit elsewhere; G takes x's bit where z has a one
    // and y's bit elsewhere.
    const auto F = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); };
    const auto G = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); };
    const auto H = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
    const auto I = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); };
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 16; i += 4) {
        DVX_MD5_STEP(F, a, b, c, d, m[i], kSines[i], 7)
        DVX_MD5_STEP(F, d, a, b, c, m[i + 1], kSines[i + 1], 12)
        DVX_MD5_STEP(F, c, d, a, b, m[i + 2], kSines[i + 2], 17)
        DVX_MD5_STEP(F, b, c, d, a, m[i + 3], kSines[i + 3], 22)
    }
    for (int i = 16; i < 32; i += 4) {
        // Round two reads words in the order (5k + 1) mod 16 for step k: for i = 16 the four steps
        // read m[1], m[6], m[11] and m[0].
        DVX_MD5_STEP(G, a, b, c, d, m[(5 * i + 1) % 16], kSines[i], 5)
        DVX_MD5_STEP(G, d, a, b, c, m[(5 * i + 6) % 16], kSines[i + 1], 9)
        DVX_MD5_STEP(G, c, d, a, b, m[(5 * i + 11) % 16], kSines[i + 2], 14)
        DVX_MD5_STEP(G, b, c, d, a, m[(5 * i + 16) % 16], kSines[i + 3], 20)
    }
    for (int i = 32; i < 48; i += 4) {
        // Round three steps by 3: for i = 32 the words are m[5], m[8], m[11] and m[14].
        DVX_MD5_STEP(H, a, b, c, d, m[(3 * i + 5) % 16], kSines[i], 4)
        DVX_MD5_STEP(H, d, a, b, c, m[(3 * i + 8) % 16], kSines[i + 1], 11)
        DVX_MD5_STEP(H, c, d, a, b, m[(3 * i + 11) % 16], kSines[i + 2], 16)
        DVX_MD5_STEP(H, b, c, d, a, m[(3 * i + 14) % 16], kSines[i + 3], 23)
    }
    for (int i = 48; i < 64; i += 4) {
        // Round four steps by 7: for i = 48 the words are m[0], m[7], m[14] and m[5].
        DVX_MD5_STEP(I, a, b, c, d, m[(7 * i) % 16], kSines[i], 6)
        DVX_MD5_STEP(I, d, a, b, c, m[(7 * i + 7) % 16], kSines[i + 1], 10)
        DVX_MD5_STEP(I, c, d, a, b, m[(7 * i + 14) % 16], kSines[i + 2], 15)
        DVX_MD5_STEP(I, b, c, d, a, m[(7 * i + 21) % 16], kSines[i + 3], 21)
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

#undef DVX_MD5_STEP

bool MD5::Add(const void* bytes, std::size_t length) {
    // Fails before Start, or on a null buffer with a non-zero length.
    if (!started_ || (!bytes && length > 0)) return false;
    const auto* in = static_cast<const unsigned char*>(bytes);
    // The number of bytes already waiting in pending_ from an earlier call; length_ counts every
    // byte added since Start.
    std::size_t used = static_cast<std::size_t>(length_ % 64);
    length_ += length;
    if (used > 0) {
        const std::size_t take = std::min(length, 64 - used);
        std::memcpy(pending_.data() + used, in, take);
        in += take;
        length -= take;
        // The new bytes did not complete the waiting block: with 10 waiting and 20 added, 30 wait
        // and nothing is hashed.
        if (used + take < 64) return true;
        Block(pending_.data());
    }
    for (; length >= 64; in += 64, length -= 64) Block(in);
    // Less than a block remains, and it waits for the next Add or for Finish.
    if (length > 0) std::memcpy(pending_.data(), in, length);
    return true;
}

bool MD5::Finish(String* target) {
    if (!started_) return false;
    // A one bit, zeros up to 56 bytes into a block, and the length in bits, least significant
    // byte first.
    const std::uint64_t bits = length_ * 8;
    unsigned char padding[72] = {0x80};
    const std::size_t used = static_cast<std::size_t>(length_ % 64);
    // zeros counts the 0x80 byte and the zeros after it, ending 8 bytes short of a block boundary.
    // With 10 bytes used it is 46 and the input stays in one block; with 60 used it is 60 and the
    // input spills into a second block.
    const std::size_t zeros = used < 56 ? 56 - used : 120 - used;
    for (int i = 0; i < 8; ++i) padding[zeros + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (8 * i));
    // bits was taken before this Add, which also counts the padding into length_. The final block
    // it completes is hashed, leaving pending_ empty.
    Add(padding, zeros + 8);
    if (target) {
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        char16_t text[32];
        for (unsigned i = 0; i < 16; ++i) {
            // Output bytes run from state_[0] to state_[3], each word least significant byte
            // first: byte 5 is bits 8-15 of state_[1].
            const unsigned byte = (state_[i / 4] >> (8 * (i % 4))) & 0xFF;
            text[2 * i] = kHex[byte >> 4];
            text[2 * i + 1] = kHex[byte & 0xF];
        }
        try {
            target->Assign(std::u16string_view(text, 32));
        } catch (...) {
            Release();
            return false;
        }
    }
    Release();
    return true;
}

bool MD5::Digest(const void* bytes, std::size_t length, String& target) {
    MD5 md5;
    String text;
    if (!md5.Start() || !md5.Add(bytes, length) || !md5.Finish(&text)) return false;
    // target changes only when every step succeeded.
    target = std::move(text);
    return true;
}

bool PasswordDigest(const String& password, String& target) {
    try {
        // Hashes the UTF-8 form of the password; any exception, from the conversion or elsewhere,
        // gives false.
        return MD5::Digest(password.ToUtf8(), target);
    } catch (...) {
        return false;
    }
}

}  // namespace dvx
