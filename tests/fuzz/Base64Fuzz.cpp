// Base64 decoding of attachment contents, in both the narrow and the wide form.
// Input: the text to decode, which is also taken as bytes to encode and decode again.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Any text decodes, never to more than three bytes for every four characters, and the wide
    // form reads the same characters alike.
    const std::vector<std::uint8_t> narrow = dvx::Base64Decode(text);
    DVX_FUZZ_CHECK(narrow.size() <= size / 4 * 3 + 2);
    std::u16string widened(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) widened[i] = static_cast<unsigned char>(text[i]);
    DVX_FUZZ_CHECK(dvx::Base64Decode(std::u16string_view(widened)) == narrow);

    // Characters beyond one byte are never letters of the alphabet, whatever their low byte.
    std::u16string shifted(widened);
    for (auto& ch : shifted) {
        if (ch != u'=') ch = static_cast<char16_t>(ch | 0x100);
    }
    DVX_FUZZ_CHECK(dvx::Base64Decode(std::u16string_view(shifted)).empty());

    // What is encoded decodes back to the same bytes.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const dvx::String encoded = dvx::Base64Encode(bytes);
    DVX_FUZZ_CHECK(encoded.Length() == dvx::Base64EncodedLength(size));
    DVX_FUZZ_CHECK(dvx::Base64Decode(encoded.View()) == bytes);
    return 0;
}
