/*
 * Moves sketches between the handwriting pane and PNG files. SavePaneSketch writes the pane's
 * drawing through SaveSketch, and LoadSketch reads a PNG into the pane. Each returns true only on
 * success.
 */
#include "workspace/Sketches.h"

#include "app/SaveSketch.h"
#include "core/Host.h"
#include "core/SketchPng.h"
#include "widgets/InkControl.h"

namespace DorvexMobile {
namespace {

// Both functions report libpng errors through this one box.
void ShowPngError(dvx::Host& host, const dvx::String& text) {
    dvx::String message;
    message.Format(u"PNG Error: %s", text.c_str());
    dvx::ShowError(host, message);
}

}  // namespace

bool SavePaneSketch(dvx::Host& host, const InkControl& pane, const dvx::String& displayid, std::time_t now,
                    dvx::String& path) {
    dvx::String error;
    switch (SaveSketch(pane.Sketch(), displayid, now, path, error)) {
        case SketchSaving::Saved: return true;
        case SketchSaving::PngError: ShowPngError(host, error); return false;
        // These failures return false without a box here.
        case SketchSaving::Unreadable:
        case SketchSaving::NoFolder:
        case SketchSaving::CannotWrite: break;
    }
    return false;
}

bool LoadSketch(dvx::Host& host, InkControl& pane, const dvx::String& path) {
    dvx::SketchImage image;
    dvx::String error;
    // The path is passed as UTF-8; on Ok the image goes into the pane.
    switch (dvx::ReadSketchPng(path.ToUtf8(), image, error)) {
        case dvx::SketchResult::Ok: pane.Load(image); return true;
        case dvx::SketchResult::PngError: ShowPngError(host, error); return false;
        case dvx::SketchResult::CannotOpen: return false;
    }
    return false;
}

}  // namespace DorvexMobile
