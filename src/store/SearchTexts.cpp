#include "store/SearchTexts.h"

#include <zlib.h>

#include <cstdint>

namespace DorvexMobile {
namespace {

// Lengths are four bytes, least significant first; the packed form starts with the length of the
// unpacked one, then the zlib stream of: each text's length and bytes in turn.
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
    std::string plain;
    std::size_t size = 4 * kEntryTextCount;
    for (const std::string_view text : texts) size += text.size();
    if (size > UINT32_MAX) return std::string();
    plain.reserve(size);
    for (const std::string_view text : texts) {
        AppendLength(plain, text.size());
        plain.append(text);
    }
    std::string packed;
    AppendLength(packed, plain.size());
    uLongf bound = compressBound(static_cast<uLong>(plain.size()));
    packed.resize(4 + bound);
    // The quickest level: every ticket is packed on each rebuild, and these texts shrink well even so.
    if (compress2(reinterpret_cast<Bytef*>(packed.data() + 4), &bound, reinterpret_cast<const Bytef*>(plain.data()),
                  static_cast<uLong>(plain.size()), Z_BEST_SPEED) != Z_OK) {
        return std::string();
    }
    packed.resize(4 + bound);
    return packed;
}

bool UnpackEntryTexts(std::string_view packed, EntryTexts& texts) {
    std::size_t size = 0;
    if (!ReadLength(packed, size)) return false;
    std::string plain(size, '\0');
    uLongf got = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &got, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        got != size) {
        return false;
    }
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
