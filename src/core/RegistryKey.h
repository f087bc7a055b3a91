#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/RegistryText.h"
#include "core/String.h"

namespace dvx {

// The settings key: one per-user file (SettingsFilePath()) in the registry's export style.
// Every read goes to the file afresh; every write replaces the file atomically under a
// process-wide lock and an advisory file lock, with mode 0600. Reading never raises and a
// damaged file reads as missing values; writes report failure as false.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    virtual ~RegistryKey();

    // Opens the settings key, creating its folder when missing.
    bool Open();
    // The same over another file (tests, tools).
    bool Open(const std::string& utf8FilePath);
    // Opens only when the settings file already exists.
    bool OpenExisting();
    bool OpenExisting(const std::string& utf8FilePath);
    void Close() noexcept;
    bool IsOpen() const noexcept { return !path_.empty(); }

    // Up to 4 stored bytes as a little-endian number; anything else gives the default.
    std::uint32_t ReadNumber(const char16_t* name, std::uint32_t defaultValue) const;
    // False when the value is missing; target is left unchanged then.
    bool ReadString(const char16_t* name, String& target) const;
    bool ReadBytes(const char16_t* name, std::vector<std::uint8_t>& target) const;

    bool WriteNumber(const char16_t* name, std::uint32_t value);
    bool WriteString(const char16_t* name, const String& value);
    bool WriteBytes(const char16_t* name, std::span<const std::uint8_t> bytes);
    bool DeleteValue(const char16_t* name);

    const std::string& FilePath() const noexcept { return path_; }

private:
    bool Store(const char16_t* name, RegistryValue::Type type, std::vector<std::uint8_t> data);

    std::string path_;
};

}  // namespace dvx
