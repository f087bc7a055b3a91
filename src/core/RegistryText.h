#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dvx {

// One value of the settings key, as the registry keeps it: a type and its bytes.
struct RegistryValue {
    enum class Type { String, Number, Bytes };
    Type type = Type::Bytes;
    std::vector<std::uint8_t> data;  // strings: UTF-16 LE without terminator; numbers: 4 bytes LE
};

// The settings file's text in the registry's export style:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Dorvex\DorvexMobile]
//   "url"="https://help.example.com/"
//   "maxatt"=dword:0007a120
//   "f_s"=hex:ff,ff,ff,ff,ff,ff,ff,ff
//
// Any bytes parse: lines that cannot be read are kept verbatim and read as nothing, so a
// damaged file loses only its damaged values and a write never drops a line it did not change.
class RegistryText {
public:
    static RegistryText Parse(std::string_view text);

    // The value of the settings key with that name (names compare without regard to ASCII case).
    std::optional<RegistryValue> Find(std::u16string_view name) const;
    void Set(std::u16string_view name, const RegistryValue& value);
    bool Remove(std::u16string_view name);
    std::string Serialize() const;

private:
    struct Line {
        std::string raw;  // the bytes as read, continuation lines included, without the last newline
        std::u16string name;                 // set for a value line of the settings key
        bool named = false;
        std::optional<RegistryValue> value;  // set when that line's data can be read
    };
    bool Names(const Line& line, std::u16string_view name) const;
    static std::string FormatLine(std::u16string_view name, const RegistryValue& value);

    std::vector<Line> lines_;
};

}  // namespace dvx
