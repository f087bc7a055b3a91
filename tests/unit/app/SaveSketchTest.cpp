#include <gtest/gtest.h>
#include <png.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Printers.h"
#include "TempDir.h"
#include "app/SaveSketch.h"
#include "core/SketchPng.h"

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 5 March 2007, 14:07:09 local time.
std::time_t Fixed() {
    std::tm when{};
    when.tm_year = 107;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    when.tm_isdst = -1;
    return std::mktime(&when);
}

class SaveSketchTest : public ::testing::Test {
protected:
    void SetUp() override {
        image.width = 3;
        image.height = 2;
        image.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
        dvx::String error;
        ASSERT_EQ(dvx::WriteSketchPng(ours.string(), image, error), dvx::SketchResult::Ok) << error.ToUtf8();
        std::ofstream(text, std::ios::binary) << "not a picture";
    }

    // The files the ticket's attachment folder holds.
    std::size_t FilesKept(const char* displayid) {
        std::error_code error;
        const fs::path folder = profile.Root() / "data" / "DorvexMobile" / displayid;
        std::size_t files = 0;
        for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); ++it) ++files;
        return files;
    }

    dvx::test::IsolatedProfile profile;
    dvx::test::TempDir given;
    const fs::path ours = given / "ours.png";
    const fs::path text = given / "notes.png";
    dvx::SketchImage image;
};

// The window's drawing and dorvex's file land in the same place under the same name; the file
// is kept byte for byte, so the upload sends what the user gave.
TEST_F(SaveSketchTest, BothFrontEndsKeepASketchWhereTheWindowShowsIt) {
    dvx::String drawn, kept, error;
    ASSERT_EQ(SaveSketch(image, u"ABC-103", Fixed(), drawn, error), SketchSaving::Saved) << error.ToUtf8();
    EXPECT_TRUE(drawn.ToUtf8().ends_with("/ABC-103/ABC-103-05-03-2007-14-07-09.png")) << drawn.ToUtf8();
    ASSERT_EQ(KeepSketchFile(ours.string(), u"ABC-103", Fixed(), kept, error), SketchSaving::Saved) << error.ToUtf8();
    EXPECT_EQ(kept, drawn);
    EXPECT_EQ(Bytes(kept.ToUtf8()), Bytes(ours));
    dvx::SketchImage shown;
    ASSERT_EQ(dvx::ReadSketchPng(kept.ToUtf8(), shown, error), dvx::SketchResult::Ok);
    EXPECT_EQ(shown.rgb, image.rgb);
}

// dorvex keeps nothing it cannot stand behind, and says which of its steps failed.
TEST_F(SaveSketchTest, AFileThatIsNoSketchOfOursIsRefusedAndNothingKept) {
    struct Case {
        const char* name;
        std::string png;
        const char* displayid;
        SketchSaving expected;
    } cases[] = {
        {"missing", (given / "absent.png").string(), "ABC-103", SketchSaving::Unreadable},
        {"not a PNG", text.string(), "ABC-103", SketchSaving::PngError},
        {"no plain display id", ours.string(), "..", SketchSaving::NoFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dvx::String path = u"untouched", error;
        EXPECT_EQ(KeepSketchFile(c.png, dvx::String::FromUtf8(c.displayid), Fixed(), path, error), c.expected);
        EXPECT_EQ(path, u"untouched");
        EXPECT_EQ(FilesKept("ABC-103"), 0u);
    }
    dvx::String path, error;
    KeepSketchFile(text.string(), u"ABC-103", Fixed(), path, error);
    EXPECT_FALSE(error.IsEmpty());  // libpng's reason, for the message
}

// A PNG of another kind (transparency, a palette, grey) is kept in the form the window writes,
// what is transparent laid over white as on the pad, and said to be converted.
TEST_F(SaveSketchTest, AnotherKindOfPngIsKeptConverted) {
    struct Case {
        const char* name;
        png_uint_32 format;
        std::vector<std::uint8_t> pixels;    // two, side by side
        std::vector<std::uint8_t> colours;   // the palette, for a colour-mapped file
        std::vector<std::uint8_t> expected;  // RGB
    } cases[] = {
        {"RGBA", PNG_FORMAT_RGBA, {255, 0, 0, 255, 0, 0, 0, 0}, {}, {255, 0, 0, 255, 255, 255}},
        {"grey and alpha", PNG_FORMAT_GA, {0, 255, 80, 0}, {}, {0, 0, 0, 255, 255, 255}},
        {"palette", PNG_FORMAT_RGB_COLORMAP, {1, 0}, {10, 20, 30, 40, 50, 60}, {40, 50, 60, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = given / (std::string(c.name) + ".png");
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = 2;
        png.height = 1;
        png.format = c.format;
        png.colormap_entries = static_cast<png_uint_32>(c.colours.size() / 3);
        ASSERT_TRUE(png_image_write_to_file(&png, file.c_str(), 0, c.pixels.data(), 0,
                                            c.colours.empty() ? nullptr : c.colours.data()));
        dvx::String kept, error;
        bool converted = false;
        ASSERT_EQ(KeepSketchFile(file.string(), u"ABC-103", Fixed(), kept, error, &converted), SketchSaving::Saved)
            << error.ToUtf8();
        EXPECT_TRUE(converted);
        dvx::SketchImage shown;
        ASSERT_EQ(dvx::ReadSketchPng(kept.ToUtf8(), shown, error), dvx::SketchResult::Ok) << error.ToUtf8();
        EXPECT_EQ(shown.rgb, c.expected);
        fs::remove(kept.ToUtf8());
    }
}

}  // namespace
}  // namespace DorvexMobile::test
