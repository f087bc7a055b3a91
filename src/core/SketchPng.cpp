/*
 * Stores ticket sketches as 8-bit RGB PNG files and loads them back, and converts any PNG into
 * that pixel layout. Writing and strict reading go through libpng's low-level structures.
 * OnPngError copies the message into a PngFailure and longjmps back to the setjmp in whichever
 * helper frame is running; the caller then turns that text into `error`. ConvertPngToSketch uses
 * libpng's simplified png_image API instead, which reports its own message. SketchFileName builds
 * the names these files are saved under.
 */
#include "core/SketchPng.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace dvx {
namespace {

// libpng's error text, kept where the error handler can reach it.
struct PngFailure {
    char text[256] = {};
};

// libpng passes back the PngFailure given at creation as the error pointer. The message is copied,
// truncated to 255 characters, before the jump, because the jump ends the call that raised it.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    if (failure) std::snprintf(failure->text, sizeof failure->text, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a read or write.
void OnPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng's structures for writing or for reading one file, each destroyed by its own kind.
template <bool Writing>
class PngStructs {
public:
    // info_ is created only when png_ exists, and either may be null. Callers check both before
    // use.
    explicit PngStructs(PngFailure& failure)
        : png_(Writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning)
                       : png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning)),
          info_(png_ ? png_create_info_struct(png_) : nullptr) {}
    // Passes the info pointer only when one was created; the read form has no end-info structure
    // to free.
    ~PngStructs() {
        if constexpr (Writing)
            png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
        else
            png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    PngStructs(const PngStructs&) = delete;
    PngStructs& operator=(const PngStructs&) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_;
};
using WriteStructs = PngStructs<true>;
using ReadStructs = PngStructs<false>;

// The frames below hold no object with a destructor: libpng leaves them by longjmp on an
// error, which would skip any destructor between the error and the setjmp.

bool WriteImage(png_structp png, png_infop info, std::FILE* file, png_uint_32 width, png_uint_32 height,
                png_bytepp rows) {
    // setjmp returns nonzero when OnPngError jumps back, so every libpng failure below ends here
    // as false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // 8-bit RGB without interlacing is exactly the layout ReadSketchPng accepts, so a written
    // sketch reads back.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_size_t rowBytes = 0;
};

bool ReadHeader(png_structp png, png_infop info, std::FILE* file, Header* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // libpng refuses a larger image while it reads the header, before anything is allocated.
    png_set_user_limits(png, kSketchMaxSide, kSketchMaxSide);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->depth, &header->colour, &header->interlace,
                 nullptr, nullptr);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool ReadImage(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

String PngText(const char* text) { return String::FromUtf8(text); }

}  // namespace

SketchResult WriteSketchPng(const std::string& path, const SketchImage& image, String& error) {
    // The buffer must hold exactly width × height × 3 bytes; for example, 100 × 50 needs 15000.
    if (image.width <= 0 || image.height <= 0 || image.width > kSketchMaxSide || image.height > kSketchMaxSide ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3u) {
        error = u"Invalid image size";
        return SketchResult::PngError;
    }
    PngFailure failure;
    std::vector<png_bytep> rows;
    try {
        // Row pointers are allocated before the file is opened, so an allocation failure creates
        // no file.
        rows.resize(static_cast<std::size_t>(image.height));
    } catch (const std::bad_alloc&) {
        error = u"Out of memory";
        return SketchResult::PngError;
    }
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3u;
    // libpng takes non-const rows but only reads them while writing.
    auto* base = const_cast<std::uint8_t*>(image.rgb.data());
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = base + y * stride;

    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) return SketchResult::CannotOpen;
    bool written = false;
    {
        WriteStructs structs(failure);
        if (!structs.png() || !structs.info()) {
            std::snprintf(failure.text, sizeof failure.text, "%s", "Out of memory");
        } else {
            written = WriteImage(structs.png(), structs.info(), file.get(), static_cast<png_uint_32>(image.width),
                                 static_cast<png_uint_32>(image.height), rows.data());
        }
    }
    // release() hands the FILE to fclose here, so FileCloser does not close it a second time. The
    // result is checked because flushing buffered data can fail at close.
    const bool closed = std::fclose(file.release()) == 0;
    // Any failure removes the file; a libpng error reports its text as PngError, and a failed
    // close alone reports CannotOpen.
    if (!written || !closed) {
        std::remove(path.c_str());
        if (!written) {
            error = PngText(failure.text);
            return SketchResult::PngError;
        }
        return SketchResult::CannotOpen;
    }
    return SketchResult::Ok;
}

SketchResult ReadSketchPng(const std::string& path, SketchImage& image, String& error) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return SketchResult::CannotOpen;
    PngFailure failure;
    ReadStructs structs(failure);
    if (!structs.png() || !structs.info()) {
        error = u"Out of memory";
        return SketchResult::PngError;
    }
    Header header;
    if (!ReadHeader(structs.png(), structs.info(), file.get(), &header)) {
        error = PngText(failure.text);
        return SketchResult::PngError;
    }
    // Accepts only what WriteSketchPng writes. A 16-bit image or one with an alpha channel is
    // refused, with its header values in the message. The rowBytes test makes the buffer sized
    // below match the rows libpng fills.
    if (header.depth != 8 || header.colour != PNG_COLOR_TYPE_RGB || header.interlace != PNG_INTERLACE_NONE ||
        header.width == 0 || header.height == 0 || header.rowBytes != static_cast<png_size_t>(header.width) * 3u) {
        error.Format(u"Not an 8-bit RGB image without interlacing (bit depth %d, colour type %d, interlace %d)",
                     header.depth, header.colour, header.interlace);
        return SketchResult::PngError;
    }
    SketchImage read;
    std::vector<png_bytep> rows;
    try {
        read.width = static_cast<int>(header.width);
        read.height = static_cast<int>(header.height);
        read.rgb.resize(static_cast<std::size_t>(header.rowBytes) * header.height);
        rows.resize(header.height);
    } catch (const std::bad_alloc&) {
        error = u"Out of memory";
        return SketchResult::PngError;
    }
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = read.rgb.data() + y * header.rowBytes;
    if (!ReadImage(structs.png(), structs.info(), rows.data())) {
        error = PngText(failure.text);
        return SketchResult::PngError;
    }
    // image is replaced only on success; every failure leaves the caller's image as it was.
    image = std::move(read);
    return SketchResult::Ok;
}

SketchResult ConvertPngToSketch(const std::string& path, SketchImage& image, String& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // Frees what libpng holds whichever way this ends.
    struct Release {
        png_image& png;
        ~Release() { png_image_free(&png); }
    } release{png};
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return SketchResult::CannotOpen;
    if (!png_image_begin_read_from_stdio(&png, file.get())) {
        error = PngText(png.message);
        return SketchResult::PngError;
    }
    // The size is checked after only the header is read, before any pixel buffer is allocated.
    if (png.width == 0 || png.height == 0 || png.width > kSketchMaxSide || png.height > kSketchMaxSide) {
        error.Format(u"The image is %u by %u pixels; a sketch is at most %d on a side", png.width, png.height,
                     kSketchMaxSide);
        return SketchResult::PngError;
    }
    // Asks libpng to convert any colour type and depth to 8-bit RGB, so PNG_IMAGE_SIZE gives width
    // × height × 3 bytes.
    png.format = PNG_FORMAT_RGB;
    SketchImage read;
    try {
        read.width = static_cast<int>(png.width);
        read.height = static_cast<int>(png.height);
        read.rgb.resize(PNG_IMAGE_SIZE(png));
    } catch (const std::bad_alloc&) {
        error = u"Out of memory";
        return SketchResult::PngError;
    }
    // Transparent pixels are blended onto white; a row stride of 0 means rows packed with no
    // padding.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, read.rgb.data(), 0, nullptr)) {
        error = PngText(png.message);
        return SketchResult::PngError;
    }
    image = std::move(read);
    return SketchResult::Ok;
}

// folder is joined with no separator, so it must end with one. tm_mon counts from 0 and tm_year
// from 1900, so tm_mon 2 and tm_year 100 print as 03 and 2000.
String SketchFileName(const String& folder, const String& displayid, const std::tm& local) {
    String name;
    name.Format(u"%s%s-%02d-%02d-%04d-%02d-%02d-%02d.png", folder.c_str(), displayid.c_str(), local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

}  // namespace dvx
