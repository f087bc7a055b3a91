#pragma once
#include <ctime>
#include <string>

#include "core/SketchPng.h"
#include "core/String.h"

namespace DorvexMobile {

// A sketch sent with a reply is kept as a PNG file named by the local time, in the ticket's
// attachment folder, so that removing the ticket's folder removes it too.
enum class SketchSaving {
    Saved,
    Unreadable,   // the file given cannot be read
    PngError,     // libpng failed, or the file given is no PNG this program writes; error says why
    NoFolder,     // the ticket's attachment folder cannot be made
    CannotWrite,  // the sketch's file cannot be written there
};

// The window: writes a drawing. path receives the new file's.
SketchSaving SaveSketch(const dvx::SketchImage& image, const dvx::String& displayid, std::time_t now,
                        dvx::String& path, dvx::String& error);

// dorvex: keeps a copy of a PNG file, byte for byte, when it is one the window could have written
// (so that the window can show it again); any other PNG (a palette, transparency) is kept converted
// to that form, and converted (optional) says so. path receives the kept file's.
SketchSaving KeepSketchFile(const std::string& png, const dvx::String& displayid, std::time_t now, dvx::String& path,
                            dvx::String& error, bool* converted = nullptr);

}  // namespace DorvexMobile
