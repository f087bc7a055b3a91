// The settings file's text: any bytes parse, the lines the program did not change are written
// back as they were, and a value that is written reads back whatever the file held before.
// Input: the file's text, a zero byte, a byte choosing the name and type to write, and the bytes
// of the value written.
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "core/RegistryText.h"

namespace {

// The program's own value names, in both cases, and one it never writes.
const char16_t* const kNames[] = {u"url", u"un", u"pass", u"db", u"attpath", u"maxatt", u"postspp", u"font_f",
                                  u"s_o", u"f_s", u"URL", u"DB", u"x"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

bool SameName(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b) {
        const char16_t x = *a >= u'A' && *a <= u'Z' ? static_cast<char16_t>(*a + 32) : *a;
        const char16_t y = *b >= u'A' && *b <= u'Z' ? static_cast<char16_t>(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

bool Equal(const std::optional<dvx::RegistryValue>& a, const std::optional<dvx::RegistryValue>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->type == b->type && a->data == b->data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dvx::fuzz::Input input(data, size);
    const std::string_view text = input.Until('\0');
    const std::uint8_t choice = input.Byte();
    const std::string_view bytes = input.Rest().substr(0, 4096);

    dvx::RegistryText doc = dvx::RegistryText::Parse(text);
    const std::string serialized = doc.Serialize();
    DVX_FUZZ_CHECK(serialized == std::string(text) + (text.empty() || text.back() == '\n' ? "" : "\n"));

    std::optional<dvx::RegistryValue> before[kNameCount];
    for (std::size_t i = 0; i < kNameCount; ++i) before[i] = doc.Find(kNames[i]);

    const char16_t* name = kNames[choice % kNameCount];
    dvx::RegistryValue value;
    value.type = static_cast<dvx::RegistryValue::Type>(choice / kNameCount % 3);
    value.data.assign(bytes.begin(), bytes.end());
    doc.Set(name, value);
    const std::string written = doc.Serialize();

    const dvx::RegistryText back = dvx::RegistryText::Parse(written);
    DVX_FUZZ_CHECK(Equal(back.Find(name), value));
    for (std::size_t i = 0; i < kNameCount; ++i) {
        if (!SameName(kNames[i], name)) DVX_FUZZ_CHECK(Equal(back.Find(kNames[i]), before[i]));
    }
    DVX_FUZZ_CHECK(back.Serialize() == written);

    dvx::RegistryText removed = back;
    removed.Remove(name);
    DVX_FUZZ_CHECK(!dvx::RegistryText::Parse(removed.Serialize()).Find(name).has_value());
    return 0;
}
