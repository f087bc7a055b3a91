/*
 * Reads and writes the settings key's values through a RegistryKey that each call opens anew, so
 * nothing is held between calls. A text reader reports false when the key cannot be opened or the
 * value is missing. Number readers pass their default to RegistryKey and also fall back to it when
 * the key will not open. Two values are fixed-length byte records of little-endian 32-bit
 * integers: the tree selection (8 bytes) and the window placement (20 bytes). The database path
 * can also come from an environment variable, which takes priority over the stored value.
 */
#include "core/Settings.h"

#include <cstdlib>
#include <vector>

#include "core/Paths.h"
#include "core/RegistryKey.h"

namespace dvx::Settings {
namespace {

bool ReadText(const char16_t* name, String& target) {
    RegistryKey key;
    return key.Open() && key.ReadString(name, target);
}

std::uint32_t ReadNumberOr(const char16_t* name, std::uint32_t defaultValue) {
    RegistryKey key;
    if (!key.Open()) return defaultValue;
    return key.ReadNumber(name, defaultValue);
}

// Assembles four bytes at `at` as a little-endian integer; the caller must have checked that at +
// 4 bytes exist. For example, 20,a1,07,00 gives 0x0007a120 = 500000, and ff,ff,ff,ff gives -1.
std::int32_t Int32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                     (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24));
}

// The inverse of Int32At: -1 is written as ff,ff,ff,ff and 500000 as 20,a1,07,00.
void PutInt32(std::uint8_t* at, std::int32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
}

}  // namespace

bool ReadServerUrl(String& target) { return ReadText(kServerUrl, target); }
bool ReadUserName(String& target) { return ReadText(kUserName, target); }
bool ReadPasswordDigest(String& target) { return ReadText(kPasswordDigest, target); }
bool ReadDatabasePath(String& target) {
    // Another database for one run or one shell, over the setting.
    if (const char* chosen = std::getenv("DORVEX_DB"); chosen && *chosen) {
        // An empty variable fails the *chosen test, so it falls through to the stored setting.
        target = String::FromUtf8(chosen);
        return true;
    }
    return ReadText(kDatabasePath, target);
}
bool ReadFontFace(String& target) { return ReadText(kFontFace, target); }

String ReadAttachmentPath() {
    String path;
    if (ReadText(kAttachmentPath, path)) return path;
    return DataDirectory();
}

std::uint32_t ReadMaxAttachment() { return ReadNumberOr(kMaxAttachment, 500000); }
// The stored 32-bit number is truncated, not clamped: a stored 70000 reads as 70000 - 65536 =
// 4464.
std::uint16_t ReadPostsPerPage() { return static_cast<std::uint16_t>(ReadNumberOr(kPostsPerPage, 5)); }
std::uint32_t ReadFontSize() { return ReadNumberOr(kFontSize, 0); }
std::uint32_t ReadFontBold() { return ReadNumberOr(kFontBold, 0); }
std::uint32_t ReadFontItalic() { return ReadNumberOr(kFontItalic, 0); }
std::uint32_t ReadExitLeaves() { return ReadNumberOr(kExitLeaves, 1); }
std::uint32_t ReadAskBeforeExit() { return ReadNumberOr(kAskBeforeExit, 1); }
std::uint32_t ReadSortColumn() { return ReadNumberOr(kSortColumn, 6); }
std::uint32_t ReadSortDirection() { return ReadNumberOr(kSortDirection, 0); }
std::uint32_t ReadViewBits() { return ReadNumberOr(kViewBits, 7); }
std::uint32_t ReadAutoSync() { return ReadNumberOr(kAutoSync, 0); }
std::uint32_t ReadNotifyActivity() { return ReadNumberOr(kNotifyActivity, 1); }

TreeSelection ReadTreeSelection() {
    RegistryKey key;
    std::vector<std::uint8_t> bytes;
    // The size check comes before Int32At, so a short or long value never reads out of range; it
    // yields (-1, -1) instead.
    if (!key.Open() || !key.ReadBytes(kTreeSelection, bytes) || bytes.size() != 8) return {};
    return {Int32At(bytes, 0), Int32At(bytes, 4)};
}

bool ReadWindowPlacement(WindowPlacement& target) {
    RegistryKey key;
    std::vector<std::uint8_t> bytes;
    if (!key.Open() || !key.ReadBytes(kWindowPlacement, bytes) || bytes.size() != 20) return false;
    // The fifth integer counts as maximised when it is nonzero, not only when it is 1.
    const WindowPlacement read{Int32At(bytes, 0), Int32At(bytes, 4), Int32At(bytes, 8), Int32At(bytes, 12),
                               Int32At(bytes, 16) != 0};
    // On rejection target keeps its previous contents, as it does on every false return here.
    if (read.width <= 0 || read.height <= 0) return false;
    target = read;
    return true;
}

bool WriteString(const char16_t* name, const String& value) {
    RegistryKey key;
    return key.Open() && key.WriteString(name, value);
}

bool WriteNumber(const char16_t* name, std::uint32_t value) {
    RegistryKey key;
    return key.Open() && key.WriteNumber(name, value);
}

bool WriteTreeSelection(const TreeSelection& selection) {
    std::uint8_t bytes[8];
    // Uses the same little-endian layout as PutInt32: department in bytes 0 to 3, status in bytes
    // 4 to 7, which is what ReadTreeSelection expects.
    for (int k = 0; k < 4; ++k) {
        bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(selection.department) >> (8 * k));
        bytes[4 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(selection.status) >> (8 * k));
    }
    RegistryKey key;
    return key.Open() && key.WriteBytes(kTreeSelection, bytes);
}

bool WriteWindowPlacement(const WindowPlacement& placement) {
    // One value, so a second process never reads a size from one save and a position from another.
    std::uint8_t bytes[20];
    PutInt32(bytes, placement.x);
    PutInt32(bytes + 4, placement.y);
    PutInt32(bytes + 8, placement.width);
    PutInt32(bytes + 12, placement.height);
    PutInt32(bytes + 16, placement.maximised ? 1 : 0);
    RegistryKey key;
    return key.Open() && key.WriteBytes(kWindowPlacement, bytes);
}

}  // namespace dvx::Settings
