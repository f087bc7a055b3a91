// Sketch files through libpng: what is written (checked in the file's own bytes and by libpng
// itself), what is read back, and which files are refused.
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Printers.h"
#include "TempDir.h"
#include "core/SketchPng.h"

namespace dvx {
namespace {

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// The chunk types of a PNG file, in order.
std::vector<std::string> Chunks(const std::string& bytes) {
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = BigEndian(bytes, at);
        types.push_back(bytes.substr(at + 4, 4));
        at += 12 + length;
    }
    return types;
}

// A sketch whose every pixel differs in each sample, so an order or row mix-up shows.
SketchImage Pattern(int width, int height) {
    SketchImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.rgb.insert(image.rgb.end(), {std::uint8_t(10 + x), std::uint8_t(100 + y), std::uint8_t(200 + x + y)});
    return image;
}

// A PNG the program would never write, made with libpng's own writer.
bool WriteOther(const std::string& path, png_uint_32 width, png_uint_32 height, int depth, int colour, int interlace) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = colour == PNG_COLOR_TYPE_RGB ? 3 : colour == PNG_COLOR_TYPE_RGBA ? 4 : 1;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * channels * (depth / 8 ? depth / 8 : 1) + 8,
                          colour == PNG_COLOR_TYPE_PALETTE ? 0 : 0x7f);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, depth, colour, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (colour == PNG_COLOR_TYPE_PALETTE) {
            png_color palette[1] = {{1, 2, 3}};
            png_set_PLTE(png, info, palette, 1);
        }
        png_write_info(png, info);
        const int passes = interlace == PNG_INTERLACE_ADAM7 ? png_set_interlace_handling(png) : 1;
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, row.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

class SketchFiles : public ::testing::Test {
protected:
    std::string At(const char* name) const { return (dir_ / name).string(); }
    test::TempDir dir_;
};

TEST_F(SketchFiles, TheFileHoldsEightBitRgbTopRowFirstAndNothingElse) {
    const SketchImage sketch = Pattern(5, 3);
    String error;
    ASSERT_EQ(WriteSketchPng(At("s.png"), sketch, error), SketchResult::Ok) << error.ToUtf8();
    const std::string bytes = Bytes(dir_ / "s.png");
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(bytes, 16), 5u);
    EXPECT_EQ(BigEndian(bytes, 20), 3u);
    EXPECT_EQ(bytes[24], 8);   // bit depth
    EXPECT_EQ(bytes[25], 2);   // truecolour
    EXPECT_EQ(bytes[28], 0);   // not interlaced
    std::vector<std::string> chunks = Chunks(bytes);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT");

    // libpng's own reading of the file gives the samples in the order written.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, At("s.png").c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.end()), sketch.rgb);

    SketchImage back;
    ASSERT_EQ(ReadSketchPng(At("s.png"), back, error), SketchResult::Ok) << error.ToUtf8();
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgb, sketch.rgb);
}

TEST_F(SketchFiles, APngThisProgramDoesNotWriteIsRefusedBeforeAnythingIsRead) {
    struct Case {
        const char* name;
        png_uint_32 width, height;
        int depth, colour, interlace;
        const char* says;  // a part of the error text
    } cases[] = {
        {"rgba", 4, 4, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, "colour type 6"},
        {"grey", 4, 4, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, "colour type 0"},
        {"palette", 4, 4, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, "colour type 3"},
        {"sixteen", 4, 4, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, "bit depth 16"},
        {"interlaced", 4, 4, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, "interlace 1"},
        {"wide", 8193, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, "IHDR"},  // libpng refuses it past its user limit
        {"high", 1, 8193, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, "IHDR"},
    };
    for (const Case& c : cases) {
        const std::string path = At(c.name);
        ASSERT_TRUE(WriteOther(path, c.width, c.height, c.depth, c.colour, c.interlace)) << c.name;
        SketchImage image = Pattern(2, 2);
        const SketchImage before = image;
        String error;
        EXPECT_EQ(ReadSketchPng(path, image, error), SketchResult::PngError) << c.name;
        EXPECT_NE(error.ToUtf8().find(c.says), std::string::npos) << c.name << ": [" << error.ToUtf8() << "]";
        EXPECT_EQ(image.rgb, before.rgb) << c.name;
    }
    // The largest side allowed is read.
    ASSERT_TRUE(WriteOther(At("edge"), 8192, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE));
    SketchImage edge;
    String error;
    EXPECT_EQ(ReadSketchPng(At("edge"), edge, error), SketchResult::Ok) << error.ToUtf8();
    EXPECT_EQ(edge.rgb.size(), 8192u * 3u);
}

TEST_F(SketchFiles, DamagedMissingAndUnwritableFiles) {
    String error;
    ASSERT_EQ(WriteSketchPng(At("good.png"), Pattern(40, 40), error), SketchResult::Ok);
    const std::string good = Bytes(dir_ / "good.png");
    std::ofstream(At("cut.png"), std::ios::binary) << good.substr(0, good.size() - 30);
    std::ofstream(At("text.png"), std::ios::binary) << "not a picture at all";
    std::string flipped = good;
    flipped[good.size() - 20] = static_cast<char>(flipped[good.size() - 20] ^ 0x55);  // inside the image data
    std::ofstream(At("flipped.png"), std::ios::binary) << flipped;

    for (const char* name : {"cut.png", "text.png", "flipped.png"}) {
        SketchImage image;
        error = String();
        EXPECT_EQ(ReadSketchPng(At(name), image, error), SketchResult::PngError) << name;
        EXPECT_FALSE(error.IsEmpty()) << name;  // libpng's own words
        EXPECT_EQ(image.width, 0) << name;
    }
    SketchImage image;
    EXPECT_EQ(ReadSketchPng(At("missing.png"), image, error), SketchResult::CannotOpen);
    EXPECT_EQ(WriteSketchPng(At("no/such/folder.png"), Pattern(2, 2), error), SketchResult::CannotOpen);
    SketchImage empty;
    EXPECT_EQ(WriteSketchPng(At("empty.png"), empty, error), SketchResult::PngError);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "empty.png"));
}

TEST(SketchFileNameTest, DayMonthYearHourMinuteSecondOfTheTimeGiven) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char16_t* expected;
    } cases[] = {
        {2007, 3, 5, 14, 7, 9, u"/att/ABC-12345/ABC-12345-05-03-2007-14-07-09.png"},
        {2031, 12, 31, 0, 0, 0, u"/att/ABC-12345/ABC-12345-31-12-2031-00-00-00.png"},
    };
    for (const Case& c : cases) {
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        EXPECT_EQ(SketchFileName(u"/att/ABC-12345/", u"ABC-12345", local), String(c.expected));
    }
}

}  // namespace
}  // namespace dvx
