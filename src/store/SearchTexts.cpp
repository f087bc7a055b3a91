#include "store/SearchTexts.h"

#include <lz4.h>

#include <cstdint>

namespace DorvexMobile {
namespace {

// Lengths are four bytes, least significant first. The packed form is the length of the unpacked
// one, then one LZ4 block of: each text's length and bytes in turn. LZ4 rather than zlib: a
// rebuild packs every ticket, and zlib's quickest level took a third of the time the whole
// index took to write, for a third less room.
void AppendLength(std::string& out, std::size_t length) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((length >> shift) & 0xff);
}

bool ReadLength(std::string_view& in, std::size_t& length) {
    if (in.size() < 4) return false;
    length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::size_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

}  // namespace

std::string PackEntryTexts(const std::array<std::string_view, kEntryTextCount>& texts) {
    std::size_t size = 4 * kEntryTextCount;
    for (const std::string_view text : texts) size += text.size();
    if (size > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return std::string();
    std::string plain;
    plain.reserve(size);
    for (const std::string_view text : texts) {
        AppendLength(plain, text.size());
        plain.append(text);
    }
    std::string packed;
    AppendLength(packed, plain.size());
    const int bound = LZ4_compressBound(static_cast<int>(plain.size()));
    packed.resize(4 + static_cast<std::size_t>(bound));
    const int written = LZ4_compress_default(plain.data(), packed.data() + 4, static_cast<int>(plain.size()), bound);
    if (written <= 0) return std::string();
    packed.resize(4 + static_cast<std::size_t>(written));
    return packed;
}

bool UnpackEntryTexts(std::string_view packed, EntryTexts& texts) {
    std::size_t size = 0;
    if (!ReadLength(packed, size) || size > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE) ||
        packed.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    std::string plain(size, '\0');
    const int got = LZ4_decompress_safe(packed.data(), plain.data(), static_cast<int>(packed.size()),
                                        static_cast<int>(size));
    if (got < 0 || static_cast<std::size_t>(got) != size) return false;
    std::string_view rest(plain);
    for (std::string& text : texts) {
        std::size_t length = 0;
        if (!ReadLength(rest, length) || length > rest.size()) return false;
        text.assign(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return rest.empty();
}

}  // namespace DorvexMobile
