/*
 * Stores sketches as PNG files in a ticket's attachment folder, named from the folder, the display
 * id and the local time. SketchPath places the file and SaveSketch encodes a drawing into it.
 * KeepSketchFile copies a given PNG's bytes unchanged when they read back as a sketch; otherwise
 * it converts the file and saves the result through SaveSketch.
 */
#include "app/SaveSketch.h"

#include <fstream>
#include <iterator>

#include "exchange/AttachmentFolder.h"

namespace DorvexMobile {
namespace {

// The sketch's file in the ticket's attachment folder, which is made when it is missing.
SketchSaving SketchPath(const dvx::String& displayid, std::time_t now, dvx::String& path) {
    dvx::String folder;
    if (!TicketAttachmentFolder(displayid, true, folder)) return SketchSaving::NoFolder;
    std::tm local{};
    // A null result from localtime_r counts as a write failure, since the name cannot be built
    // without it.
    if (!localtime_r(&now, &local)) return SketchSaving::CannotWrite;
    path = dvx::SketchFileName(folder, displayid, local);
    return SketchSaving::Saved;
}

}  // namespace

SketchSaving SaveSketch(const dvx::SketchImage& image, const dvx::String& displayid, std::time_t now,
                        dvx::String& path, dvx::String& error) {
    dvx::String name;
    // The file is placed before any encoding, so a missing folder stops the save before libpng
    // runs.
    if (const SketchSaving placed = SketchPath(displayid, now, name); placed != SketchSaving::Saved) return placed;
    switch (dvx::WriteSketchPng(name.ToUtf8(), image, error)) {
        // path is set only here; every failure leaves the caller's path as it was.
        case dvx::SketchResult::Ok: path = name; return SketchSaving::Saved;
        case dvx::SketchResult::PngError: return SketchSaving::PngError;
        // A file that cannot be opened falls through to CannotWrite.
        case dvx::SketchResult::CannotOpen: break;
    }
    return SketchSaving::CannotWrite;
}

SketchSaving KeepSketchFile(const std::string& png, const dvx::String& displayid, std::time_t now, dvx::String& path,
                            dvx::String& error, bool* converted) {
    // Reset up front, so every return leaves it false unless a conversion happened.
    if (converted) *converted = false;
    std::ifstream in(png, std::ios::binary);
    if (!in) return SketchSaving::Unreadable;
    // The whole file is read before deciding, so the copy written later holds exactly the bytes
    // read.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return SketchSaving::Unreadable;
    dvx::SketchImage image;
    // other collects the read error only to drop it: a failed read just means the file needs
    // converting.
    if (dvx::String other; dvx::ReadSketchPng(png, image, other) != dvx::SketchResult::Ok) {
        if (dvx::ConvertPngToSketch(png, image, error) != dvx::SketchResult::Ok) return SketchSaving::PngError;
        if (converted) *converted = true;
        // A converted image is written as a new drawing, so SaveSketch chooses its folder and
        // name.
        return SaveSketch(image, displayid, now, path, error);
    }
    dvx::String name;
    if (const SketchSaving placed = SketchPath(displayid, now, name); placed != SketchSaving::Saved) return placed;
    // trunc overwrites any file already at that name.
    std::ofstream out(name.ToUtf8(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so this one check catches both a failed open and
    // a failed write.
    if (!out.flush()) return SketchSaving::CannotWrite;
    path = name;
    return SketchSaving::Saved;
}

}  // namespace DorvexMobile
