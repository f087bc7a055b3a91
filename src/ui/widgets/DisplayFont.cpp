/*
 * Builds list-view parameters from the user's font settings, using the application font's family
 * for a missing or empty face and its point size for a zero size.
 */
#include "widgets/DisplayFont.h"

#include <QApplication>
#include <mutex>

#include "core/CriticalSection.h"
#include "core/Settings.h"
#include "widgets/Text.h"

namespace DorvexMobile {
namespace {
dvx::CriticalSection& FontLock() {
    static dvx::CriticalSection lock;
    return lock;
}
}  // namespace

dvx::ListViewParams DisplayFontParams() {
    dvx::ListViewParams params;
    params.lineGap = 1;
    params.automaticRowHeight = true;
    const QFont system = QApplication::font();
    // One process-wide lock serializes the settings reads; the system font is fetched before the
    // lock is taken.
    std::lock_guard hold(FontLock());
    dvx::String face;
    params.faceName = dvx::Settings::ReadFontFace(face) && !face.IsEmpty() ? ToQString(face) : system.family();
    const std::uint32_t size = dvx::Settings::ReadFontSize();
    params.pointSize = size != 0 ? static_cast<int>(size) : system.pointSize();
    params.bold = dvx::Settings::ReadFontBold() != 0;
    params.italic = dvx::Settings::ReadFontItalic() != 0;
    return params;
}

}  // namespace DorvexMobile
