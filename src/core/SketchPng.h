#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/String.h"

namespace dvx {

// A handwriting sketch as its PNG file holds it: 8-bit samples in red, green, blue order, rows
// top first, no padding between rows.
struct SketchImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3 bytes
};

// The largest side of a sketch a file may hold; a larger one is refused before it is read.
inline constexpr int kSketchMaxSide = 8192;

enum class SketchResult {
    Ok,
    CannotOpen,  // the file could not be opened (or, when writing, finished)
    PngError,    // libpng failed, or the file is not a PNG this program writes; error says why
};

// Writes the image as a PNG file (8-bit truecolour, not interlaced, default compression and
// filters, no other chunks), replacing any file at path. A failed write leaves no file.
SketchResult WriteSketchPng(const std::string& path, const SketchImage& image, String& error);

// Reads a PNG file of the kind WriteSketchPng writes. Any other (another colour type or bit
// depth, interlaced, a side larger than kSketchMaxSide) is a PngError, and nothing is read into
// image past the bitmap it has made for the file's size.
SketchResult ReadSketchPng(const std::string& path, SketchImage& image, String& error);

// Reads any PNG file libpng reads (a palette, grey, an alpha channel, 16-bit samples, interlacing)
// into the form a sketch is kept in, what is transparent laid over white as on the pad. A side
// larger than kSketchMaxSide is a PngError before the bitmap is read.
SketchResult ConvertPngToSketch(const std::string& path, SketchImage& image, String& error);

// "<folder><displayid>-DD-MM-YYYY-HH-MM-SS.png" for the local time given; folder ends in "/".
String SketchFileName(const String& folder, const String& displayid, const std::tm& local);

}  // namespace dvx
