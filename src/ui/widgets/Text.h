#pragma once
#include <QString>

#include "core/String.h"

namespace DorvexMobile {

inline QString ToQString(const dvx::String& s) {
    return QString::fromUtf16(s.c_str(), static_cast<qsizetype>(s.Length()));
}
inline QString ToQString(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
// A server's text as a button or menu caption: an "&" there is a character, not a keyboard mark.
inline QString AsCaption(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

inline dvx::String ToString(const QString& s) {
    return dvx::String(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                           static_cast<std::size_t>(s.size())));
}

}  // namespace DorvexMobile
