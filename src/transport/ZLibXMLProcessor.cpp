/*
 * Turns inflated UTF-8 into UTF-16 in a caller's buffer, and separately copies inflated bytes
 * unchanged. ProcessChunk first completes a character that the previous chunk cut off, then
 * decodes the rest. Decode keeps a character cut off at the chunk's end in tail_, and Finish
 * decodes whatever is still kept. written_ advances only when Decode succeeds.
 */
#include "transport/ZLibXMLProcessor.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/String.h"

namespace DorvexMobile {

bool ZLibXMLProcessor::ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t) {
    if (count == 0) return true;
    std::size_t start = 0;
    if (tailLength_ > 0) {
        // Complete the character left over from the previous chunk.
        std::uint8_t joined[8];
        // At most four new bytes are joined, enough to finish any character.
        const std::size_t take = std::min<std::size_t>(count, 4);
        std::memcpy(joined, tail_, tailLength_);
        std::memcpy(joined + tailLength_, bytes, take);
        const std::size_t n = tailLength_ + take;
        char32_t cp = 0;
        std::size_t length = 0;
        if (!dvx::DecodeUtf8Character(std::string_view(reinterpret_cast<const char*>(joined), n), false, cp, length)) {
            std::memcpy(tail_, joined, n);  // still cut off: n < 4 here
            tailLength_ = n;
            return true;
        }
        if (!Decode(joined, length, true)) return false;
        // length includes the kept bytes, so this chunk resumes after the bytes that finished the
        // character: one kept byte plus a 3-byte character skips 2 bytes.
        start = length - tailLength_;
        tailLength_ = 0;
    }
    return Decode(bytes + start, count - start, false);
}

bool ZLibXMLProcessor::Finish() {
    if (tailLength_ > 0) {
        const std::size_t n = tailLength_;
        tailLength_ = 0;
        if (!Decode(tail_, n, true)) return false;
    }
    // The terminator is not counted in written_, so Written() stays the text's length.
    if (written_ < capacity_) target_[written_] = u'\0';
    return true;
}

bool ZLibXMLProcessor::Decode(const std::uint8_t* in, std::size_t n, bool final) {
    std::size_t i = 0;
    char16_t* out = target_ + written_;
    char16_t* const end = target_ + capacity_;
    while (i < n) {
        // Plain ASCII, sixteen bytes at a time: most of every answer.
#if defined(__SSE2__)
        while (i + 16 <= n && end - out >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i zero = _mm_setzero_si128();
            // Widened whole; characters behind the first non-ASCII byte are written over next.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            const int high = _mm_movemask_epi8(bytes);
            if (high != 0) {
                // movemask sets a bit for each byte whose top bit is set, so the lowest set bit
                // counts the leading ASCII bytes. For "abc" followed by 0xC3, 3 characters are
                // kept and the scalar code takes 0xC3.
                const int ascii = __builtin_ctz(static_cast<unsigned>(high));
                out += ascii;
                i += static_cast<std::size_t>(ascii);
                break;
            }
            out += 16;
            i += 16;
        }
#endif
        if (i >= n) break;
        if (out == end) return false;
        // The inline two-byte case starts at 0xC2 because 0xC0 and 0xC1 only give overlong forms.
        // For example, 0xC3 0xA9 gives (0x03 << 6) | 0x29, which is U+00E9.
        const std::uint8_t b0 = in[i];
        if (b0 < 0x80) {
            *out++ = b0;
            ++i;
            continue;
        }
        // Well-formed two- and three-byte characters inline; everything else the careful way.
        if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
            *out++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (in[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (b0 >= 0xE0 && b0 <= 0xEF && i + 2 < n && (in[i + 1] & 0xC0) == 0x80 && (in[i + 2] & 0xC0) == 0x80) {
            const char32_t cp = ((b0 & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            // Overlong forms below U+0800 and encoded surrogates fail this test and are left to
            // DecodeUtf8Character.
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                *out++ = static_cast<char16_t>(cp);
                i += 3;
                continue;
            }
        }
        char32_t cp = 0;
        std::size_t length = 0;
        if (!dvx::DecodeUtf8Character(std::string_view(reinterpret_cast<const char*>(in + i), n - i), final, cp,
                                      length)) {
            // A false result is taken as a character cut off by the chunk's end. Its bytes wait in
            // tail_ for the next chunk or for Finish.
            tailLength_ = n - i;
            std::memcpy(tail_, in + i, tailLength_);
            break;
        }
        // A character above the basic plane needs two slots. U+1F600 becomes 0xF600 after the
        // subtraction, giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            if (end - out < 2) return false;
            cp -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(cp);
        }
        i += length;
    }
    written_ = static_cast<std::size_t>(out - target_);
    return true;
}

bool ZLibByteProcessor::ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t) {
    const std::size_t needed = written_ + count;
    if (needed > ceiling_) {
        // This flag separates the ceiling refusal from a failed allocation, which also returns
        // false.
        passedCeiling_ = true;
        return false;
    }
    if (needed > target_.Capacity()) {
        // Twice as much each time, so that a text far longer than its header said is copied a
        // few times, not once a chunk.
        const std::uint64_t larger = std::max<std::uint64_t>(needed, std::uint64_t{target_.Capacity()} * 2);
        try {
            // For example, with room for 40000 bytes and 40960 needed, the new size is 80000,
            // never more than the ceiling.
            target_.Grow(static_cast<std::size_t>(std::min(larger, ceiling_)), written_);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    std::memcpy(target_.Data() + written_, bytes, count);
    written_ = needed;
    return true;
}

}  // namespace DorvexMobile
