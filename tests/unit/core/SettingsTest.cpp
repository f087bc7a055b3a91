/*
 * Tests the settings store, a registry-export-style text file at SettingsFilePath, read and
 * written through RegistryKey and the Settings helpers. Each test runs under a
 * test::IsolatedProfile, so every path resolves below its root. The Put helper opens a key to
 * create the folder, then replaces the file's text directly. The tests cover defaults, path choice
 * from environment variables, round trips, the exact written format and mode, rereading on every
 * read, keeping unknown lines, registry-like leniency with odd data, a FIFO at the path, and the
 * window placement value.
 */
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "Printers.h"
#include "FileContents.h"
#include "TempDir.h"
#include "core/Paths.h"
#include "core/RegistryKey.h"
#include "core/RegistryText.h"
#include "core/Settings.h"

namespace dvx {
namespace {

using test::ReadWhole;
using test::WriteWhole;

class SettingsFile : public ::testing::Test {
protected:
    // SettingsFilePath is resolved on each call, so it follows the current environment.
    std::string Path() const { return SettingsFilePath().ToUtf8(); }
    void Put(const std::string& text) {
        RegistryKey key;
        ASSERT_TRUE(key.Open());  // creates the folder
        // Writes the text behind the key's back, with no header unless the text brings one.
        WriteWhole(Path(), text);
    }
    test::IsolatedProfile profile_;
};

TEST_F(SettingsFile, AnEmptyKeyReadsTheDefaults) {
    EXPECT_EQ(Settings::ReadSortColumn(), 6u);
    EXPECT_EQ(Settings::ReadSortDirection(), 0u);
    EXPECT_EQ(Settings::ReadViewBits(), 7u);
    EXPECT_EQ(Settings::ReadTreeSelection(), (Settings::TreeSelection{-1, -1}));
    EXPECT_EQ(Settings::ReadPostsPerPage(), 5);
    EXPECT_EQ(Settings::ReadMaxAttachment(), 500000u);
    EXPECT_EQ(Settings::ReadExitLeaves(), 1u);
    EXPECT_EQ(Settings::ReadAskBeforeExit(), 1u);
    EXPECT_EQ(Settings::ReadFontSize(), 0u);
    EXPECT_EQ(Settings::ReadFontBold(), 0u);
    EXPECT_EQ(Settings::ReadFontItalic(), 0u);
    EXPECT_EQ(Settings::ReadAttachmentPath(), DataDirectory());
    String text(u"untouched");
    // Every string setting is absent: each reader returns false and leaves its argument as it was.
    for (auto reader : {&Settings::ReadServerUrl, &Settings::ReadUserName, &Settings::ReadPasswordDigest,
                        &Settings::ReadDatabasePath, &Settings::ReadFontFace}) {
        EXPECT_FALSE(reader(text));
        EXPECT_EQ(text, u"untouched");
    }
}

TEST_F(SettingsFile, PathsFollowTheProfile) {
    EXPECT_EQ(Path(), (profile_.Root() / "config" / "Dorvex" / "DorvexMobile.reg").string());
    const String data = DataDirectory();
    // The data folder ends with a slash.
    EXPECT_EQ(data.ToUtf8(), (profile_.Root() / "data" / "DorvexMobile").string() + "/");
    struct stat st{};
    // Asking for DataDirectory has created the folder.
    EXPECT_EQ(stat(data.ToUtf8().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(ExecutableDirectory().View().ends_with(u"/"));
}

TEST_F(SettingsFile, UnsetOrRelativeFoldersFallBackBelowHome) {
    const std::string home = (profile_.Root() / "home").string();
    // Saved so HOME can be restored at the end.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    const struct {
        const char* config;  // nullptr: unset
        std::string settings;
    } cases[] = {
        {nullptr, home + "/.config/Dorvex/DorvexMobile.reg"},
        {"relative/dir", home + "/.config/Dorvex/DorvexMobile.reg"},
        {"", home + "/.config/Dorvex/DorvexMobile.reg"},
        {"/abs", "/abs/Dorvex/DorvexMobile.reg"},
    };
    for (const auto& c : cases) {
        // Only an absolute XDG_CONFIG_HOME is used; unset, relative or empty all fall back to
        // HOME/.config.
        if (c.config) setenv("XDG_CONFIG_HOME", c.config, 1);
        else unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(SettingsFilePath().ToUtf8(), c.settings) << (c.config ? c.config : "unset");
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataDirectory().ToUtf8(), home + "/.local/share/DorvexMobile/");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

TEST_F(SettingsFile, ValuesSurviveTheRoundTrip) {
    // Quotes, backslashes, non-ASCII, characters outside the basic plane and control
    // characters must all come back exactly.
    const std::u16string texts[] = {u"https://help.example.com/desk/", u"C:\\dir \"quoted\"", u"Zoë € \U0001F600",
                                    u"two\nlines\ttab", u"", std::u16string(1, char16_t(0xD800)) + u"x"};
    RegistryKey key;
    ASSERT_TRUE(key.Open());
    for (const auto& text : texts) {
        ASSERT_TRUE(key.WriteString(u"un", String(std::u16string_view(text))));
        String back;
        ASSERT_TRUE(key.ReadString(u"un", back));
        EXPECT_EQ(back.View(), text);
    }
    // The ends of the 32-bit range, with 7 as a default that must never show.
    for (std::uint32_t n : {0u, 1u, 500000u, 0xFFFFFFFFu}) {
        ASSERT_TRUE(key.WriteNumber(u"maxatt", n));
        EXPECT_EQ(key.ReadNumber(u"maxatt", 7), n);
    }
    ASSERT_TRUE(Settings::WriteTreeSelection({12, -1}));
    EXPECT_EQ(Settings::ReadTreeSelection(), (Settings::TreeSelection{12, -1}));
    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(key.ReadBytes(u"f_s", raw));
    // Eight bytes: 12 as four little-endian bytes, then -1 as four 0xff bytes.
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{12, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
}

TEST_F(SettingsFile, TheFileIsTheRegistryExportStyleAndPrivate) {
    ASSERT_TRUE(Settings::WriteString(Settings::kServerUrl, u"http://h/"));
    ASSERT_TRUE(Settings::WriteNumber(Settings::kMaxAttachment, 500000));
    ASSERT_TRUE(Settings::WriteTreeSelection({-1, -1}));
    // 500000 is 0x7a120, written as eight hex digits; {-1, -1} becomes eight 0xff bytes.
    EXPECT_EQ(ReadWhole(Path()),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Dorvex\\DorvexMobile]\n"
              "\"url\"=\"http://h/\"\n"
              "\"maxatt\"=dword:0007a120\n"
              "\"f_s\"=hex:ff,ff,ff,ff,ff,ff,ff,ff\n");
    struct stat st{};
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFile, EveryReadSeesTheFileAsItIsNow) {
    RegistryKey key;
    ASSERT_TRUE(key.Open());
    ASSERT_TRUE(key.WriteNumber(u"s_o", 2));
    EXPECT_EQ(Settings::ReadSortColumn(), 2u);
    // The file is replaced behind the open key; both the key and Settings see 3, so nothing is
    // cached between reads.
    Put("[HKEY_CURRENT_USER\\Software\\Dorvex\\DorvexMobile]\n\"s_o\"=dword:00000003\n");
    EXPECT_EQ(key.ReadNumber(u"s_o", 6), 3u);
    EXPECT_EQ(Settings::ReadSortColumn(), 3u);
}

TEST_F(SettingsFile, LinesItDoesNotKnowAreKept) {
    // The header ends in CRLF, and the file mixes a comment, another key's section, a value
    // continued over two lines, a stray line and an unparsable dword.
    const std::string before =
        "Windows Registry Editor Version 5.00\r\n"
        "; a comment somebody wrote\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n"
        "\"s_o\"=dword:00000001\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Dorvex\\DorvexMobile]\n"
        "\"custom\"=hex(7):41,00,00,00,\\\n"
        "  00,00\n"
        "garbage that is no value\n"
        "\"v_o\"=dword:zz\n";
    Put(before);
    // The other key's s_o is not ours; the damaged v_o reads as missing.
    EXPECT_EQ(Settings::ReadSortColumn(), 6u);
    EXPECT_EQ(Settings::ReadViewBits(), 7u);
    ASSERT_TRUE(Settings::WriteNumber(Settings::kSortColumn, 4));
    ASSERT_TRUE(Settings::WriteNumber(Settings::kViewBits, 5));
    EXPECT_EQ(Settings::ReadSortColumn(), 4u);
    EXPECT_EQ(Settings::ReadViewBits(), 5u);
    std::vector<std::uint8_t> custom;
    RegistryKey key;
    ASSERT_TRUE(key.Open());
    ASSERT_TRUE(key.ReadBytes(u"custom", custom));
    // The continuation is joined: 41 00 00 00 then 00 00 from the next line.
    EXPECT_EQ(custom, (std::vector<std::uint8_t>{0x41, 0, 0, 0, 0, 0}));
    const std::string after = ReadWhole(Path());
    // Each unknown part must survive byte for byte after the two writes.
    for (const char* kept : {"; a comment somebody wrote\n", "[HKEY_CURRENT_USER\\Software\\Other]\n\"s_o\"=dword:00000001\n",
                             "\"custom\"=hex(7):41,00,00,00,\\\n  00,00\n", "garbage that is no value\n"}) {
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
    }
    // The damaged line was replaced in place, not duplicated.
    EXPECT_EQ(after.find("dword:zz"), std::string::npos);
    EXPECT_NE(after.find("\"v_o\"=dword:00000005"), std::string::npos);
}

TEST_F(SettingsFile, ReadersTakeWhatTheRegistryWouldGiveThem) {
    Put("[HKEY_CURRENT_USER\\Software\\Dorvex\\DorvexMobile]\n"
        "\"postspp\"=dword:00010007\n"     // readers hold it as a 16-bit count
        "\"maxatt\"=hex:10,27\n"           // fewer than 4 bytes read as a number
        "\"s_o\"=hex:01,00,00,00,00\n"     // more than 4 bytes: the default
        "\"f_s\"=hex:01,00,00,00\n"        // not 8 bytes: no selection
        "\"URL\"=\"first\"\n"
        "\"url\"=\"second\"\n"             // names ignore case; the last one counts
        "\"db\"=hex(1):2f,00,78,00,00,00\n");  // a stored terminator ends the text
    // 0x00010007 keeps only its low 16 bits: 7.
    EXPECT_EQ(Settings::ReadPostsPerPage(), 7);
    // hex:10,27 is little-endian 0x2710, that is 10000.
    EXPECT_EQ(Settings::ReadMaxAttachment(), 10000u);
    // Five bytes fall back to the default 6.
    EXPECT_EQ(Settings::ReadSortColumn(), 6u);
    EXPECT_EQ(Settings::ReadTreeSelection(), (Settings::TreeSelection{-1, -1}));
    String text;
    ASSERT_TRUE(Settings::ReadServerUrl(text));
    EXPECT_EQ(text, u"second");
    ASSERT_TRUE(Settings::ReadDatabasePath(text));
    // The six bytes are '/' and 'x' as UTF-16 units and a terminator, which ends the text.
    EXPECT_EQ(text, u"/x");
    ASSERT_TRUE(Settings::WriteString(Settings::kServerUrl, u"third"));
    // Writing url replaces both spellings, so "first" is gone too.
    EXPECT_EQ(ReadWhole(Path()).find("first"), std::string::npos);
}

TEST_F(SettingsFile, SomethingThatIsNotAFileNeitherBlocksNorIsLost) {
    RegistryKey key;
    ASSERT_TRUE(key.Open());
    // The key already made the folder; a FIFO now stands where the settings file goes.
    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);  // reading a pipe would wait for a writer
    // The read returns the default without blocking on the FIFO.
    EXPECT_EQ(Settings::ReadSortColumn(), 6u);
    ASSERT_TRUE(Settings::WriteNumber(Settings::kSortColumn, 1));
    EXPECT_EQ(Settings::ReadSortColumn(), 1u);
    struct stat st{};
    // The write moved the FIFO aside under ".damaged" and put a regular file in its place.
    ASSERT_EQ(stat((Path() + ".damaged").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SettingsFile, OpenExistingNeedsTheFile) {
    RegistryKey key;
    EXPECT_FALSE(key.OpenExisting());
    EXPECT_FALSE(key.IsOpen());
    // A key that failed to open returns the given default.
    EXPECT_EQ(key.ReadNumber(u"s_o", 6), 6u);
    EXPECT_FALSE(key.WriteNumber(u"s_o", 1));  // a closed key writes nothing
    // Settings creates the file on its own, so OpenExisting now succeeds.
    ASSERT_TRUE(Settings::WriteNumber(Settings::kSortColumn, 1));
    EXPECT_TRUE(key.OpenExisting());
    EXPECT_TRUE(key.DeleteValue(u"s_o"));
    // Deleting a value that is already gone reports false.
    EXPECT_FALSE(key.DeleteValue(u"s_o"));
    EXPECT_EQ(Settings::ReadSortColumn(), 6u);
}

}  // namespace
TEST_F(SettingsFile, TheWindowPlacementIsOneValueReadWholeOrNotAtAll) {
    Settings::WindowPlacement read;
    EXPECT_FALSE(Settings::ReadWindowPlacement(read));
    // A negative x must come back unchanged.
    const Settings::WindowPlacement left{-1920, 24, 800, 600, true};  // on a screen left of the first
    ASSERT_TRUE(Settings::WriteWindowPlacement(left));
    ASSERT_TRUE(Settings::ReadWindowPlacement(read));
    EXPECT_EQ(read, left);
    for (const char* malformed : {"\"w_p\"=hex:00,00,00,00,00,00,00,00,20,03,00,00,58,02,00,00\n",  // no state
                                  "\"w_p\"=hex:00,00,00,00,00,00,00,00,00,00,00,00,58,02,00,00,00,00,00,00\n"}) {
        // Each malformed value replaces the whole file as its only entry.
        Put(std::string("[HKEY_CURRENT_USER\\Software\\Dorvex\\DorvexMobile]\n") + malformed);
        Settings::WindowPlacement kept = left;
        // A failed read leaves the struct exactly as it was.
        EXPECT_FALSE(Settings::ReadWindowPlacement(kept)) << malformed;
        EXPECT_EQ(kept, left);
    }
}

}  // namespace dvx
