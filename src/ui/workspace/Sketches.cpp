#include "workspace/Sketches.h"

#include "core/Host.h"
#include "core/SketchPng.h"
#include "exchange/AttachmentFolder.h"
#include "widgets/InkControl.h"

namespace DorvexMobile {
namespace {

void ShowPngError(dvx::Host& host, const dvx::String& text) {
    dvx::String message;
    message.Format(u"PNG Error: %s", text.c_str());
    dvx::ShowError(host, message);
}

}  // namespace

bool SaveSketch(dvx::Host& host, const InkControl& pane, const dvx::String& displayid, std::time_t now,
                dvx::String& path) {
    dvx::String folder;
    if (!TicketAttachmentFolder(displayid, true, folder)) return false;
    std::tm local{};
    if (!localtime_r(&now, &local)) return false;
    const dvx::String name = dvx::SketchFileName(folder, displayid, local);
    dvx::String error;
    switch (dvx::WriteSketchPng(name.ToUtf8(), pane.Sketch(), error)) {
        case dvx::SketchResult::Ok: path = name; return true;
        case dvx::SketchResult::PngError: ShowPngError(host, error); return false;
        case dvx::SketchResult::CannotOpen: return false;
    }
    return false;
}

bool LoadSketch(dvx::Host& host, InkControl& pane, const dvx::String& path) {
    dvx::SketchImage image;
    dvx::String error;
    switch (dvx::ReadSketchPng(path.ToUtf8(), image, error)) {
        case dvx::SketchResult::Ok: pane.Load(image); return true;
        case dvx::SketchResult::PngError: ShowPngError(host, error); return false;
        case dvx::SketchResult::CannotOpen: return false;
    }
    return false;
}

}  // namespace DorvexMobile
