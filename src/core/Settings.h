#pragma once
#include <cstdint>

#include "core/String.h"

namespace dvx {

// The settings key's values, each read afresh from the settings file with its own default and
// never cached. Readers never raise; writers return false when the file cannot be replaced.
namespace Settings {

inline constexpr const char16_t* kServerUrl = u"url";
inline constexpr const char16_t* kUserName = u"un";
inline constexpr const char16_t* kPasswordDigest = u"pass";
inline constexpr const char16_t* kDatabasePath = u"db";
inline constexpr const char16_t* kAttachmentPath = u"attpath";
inline constexpr const char16_t* kMaxAttachment = u"maxatt";
inline constexpr const char16_t* kPostsPerPage = u"postspp";
inline constexpr const char16_t* kFontFace = u"font_f";
inline constexpr const char16_t* kFontSize = u"font_s";
inline constexpr const char16_t* kFontBold = u"font_b";
inline constexpr const char16_t* kFontItalic = u"font_i";
inline constexpr const char16_t* kExitLeaves = u"h_e";
inline constexpr const char16_t* kAskBeforeExit = u"p_h_e";
inline constexpr const char16_t* kSortColumn = u"s_o";
inline constexpr const char16_t* kSortDirection = u"s_t";
inline constexpr const char16_t* kViewBits = u"v_o";
inline constexpr const char16_t* kTreeSelection = u"f_s";
// The main window's place on the desktop, kept between starts.
inline constexpr const char16_t* kWindowPlacement = u"w_p";
// Minutes between automatic synchronisations while the window is open; 0 (the default) is off.
inline constexpr const char16_t* kAutoSync = u"autosync";
// 1 (the default): the desktop hears of new activity (a notification, the tray icon).
inline constexpr const char16_t* kNotifyActivity = u"n_a";

// The tree selection: department id then status id; -1 means none.
struct TreeSelection {
    std::int32_t department = -1;
    std::int32_t status = -1;
    friend bool operator==(const TreeSelection&, const TreeSelection&) = default;
};

// String values without a default: false (target unchanged) when missing.
bool ReadServerUrl(String& target);
bool ReadUserName(String& target);
bool ReadPasswordDigest(String& target);
// $DORVEX_DB when set, over the stored setting.
bool ReadDatabasePath(String& target);
// false when missing: the caller uses the system font's face.
bool ReadFontFace(String& target);

// The attachment folder; DataDirectory() when missing.
String ReadAttachmentPath();

std::uint32_t ReadMaxAttachment();   // 500000
std::uint16_t ReadPostsPerPage();    // 5, held as a 16-bit count
std::uint32_t ReadFontSize();        // 0: derive from the system font
std::uint32_t ReadFontBold();        // 0
std::uint32_t ReadFontItalic();      // 0
std::uint32_t ReadExitLeaves();      // 1: leave on Exit; any other value only minimises
std::uint32_t ReadAskBeforeExit();   // 1
std::uint32_t ReadSortColumn();      // 6
std::uint32_t ReadSortDirection();   // 0 ascending
std::uint32_t ReadViewBits();        // 7
std::uint32_t ReadAutoSync();        // 0 off
std::uint32_t ReadNotifyActivity();  // 1
TreeSelection ReadTreeSelection();   // (-1, -1); exactly 8 stored bytes or the default

// The main window's last normal geometry and whether it was maximised.
struct WindowPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool maximised = false;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};
// false when none is stored (exactly 20 bytes) or its size is not positive.
bool ReadWindowPlacement(WindowPlacement& target);

bool WriteString(const char16_t* name, const String& value);
bool WriteNumber(const char16_t* name, std::uint32_t value);
bool WriteTreeSelection(const TreeSelection& selection);
bool WriteWindowPlacement(const WindowPlacement& placement);

}  // namespace Settings
}  // namespace dvx
