// Percent encoding: the reference server's decoding of the form fields the client sends, and the
// client's two encoders, which must decode back to what they were given.
// Input: the form body or text, taken as it stands and as text to encode.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/PercentEncoding.h"
#include "server/Form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Any body splits into fields; decoding never grows a text.
    for (const auto& [name, value] : dvx::server::ParseForm(bytes)) {
        DVX_FUZZ_CHECK(name.size() + value.size() <= size);
    }
    DVX_FUZZ_CHECK(dvx::server::FormDecode(bytes).size() <= size);

    // Every byte encoded by the client comes back as it was.
    dvx::String encoded;
    DVX_FUZZ_CHECK(dvx::PercentEncodeBytes(bytes, encoded));
    DVX_FUZZ_CHECK(dvx::server::FormDecode(encoded.ToUtf8()) == bytes);
    const auto fields = dvx::server::ParseForm("a=" + encoded.ToUtf8() + "&b=1");
    DVX_FUZZ_CHECK(fields.size() == 2 && fields.at("a") == bytes && fields.at("b") == "1");

    // ASCII text encoded in place comes back as it was; wider characters keep their low byte.
    std::u16string wide(bytes.size(), u'\0');
    std::string lowBytes(bytes.size(), '\0');
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        wide[i / 2] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    wide.resize(bytes.size() / 2);
    // The String ends at its first zero character.
    wide = wide.substr(0, wide.find(u'\0'));
    lowBytes.resize(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) lowBytes[i] = static_cast<char>(wide[i] & 0xFF);
    dvx::String text(wide);
    DVX_FUZZ_CHECK(dvx::PercentEncodeInPlace(text));
    for (const char16_t ch : text.View()) DVX_FUZZ_CHECK(ch < 0x80);
    DVX_FUZZ_CHECK(dvx::server::FormDecode(text.ToUtf8()) == lowBytes);
    return 0;
}
