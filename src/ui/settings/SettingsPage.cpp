/*
 * Base of the settings pages: it keeps the page-modified flag as a Qt property, remembers which
 * field failed the last validation, and gives pages two helpers, one to read number fields and one
 * to make paths absolute. A subclass's ValidateAndSave ends with Refuse on a bad field or with
 * Accept once the values are stored.
 */
#include "settings/SettingsPage.h"

#include <QDir>
#include <QVariant>

#include "widgets/SoftKeyBar.h"

namespace DorvexMobile {

namespace {
constexpr const char* kModifiedProperty = "IPM";
}

SettingsPage::SettingsPage(int resource, const QString& title, dvx::Host& host, QWidget* parent)
    : QWidget(parent), host_(host), title_(title) {
    setObjectName(IdName(resource));
    // Sets the property at once, so it holds 0 or 1 from the start.
    SetModified(false);
}

bool SettingsPage::IsModified() const { return property(kModifiedProperty).toInt() == 1; }

void SettingsPage::SetModified(bool modified) { setProperty(kModifiedProperty, modified ? 1 : 0); }

bool SettingsPage::Refuse(QWidget* field) {
    faulty_ = field;
    // A null field clears the faulty field and moves no focus, yet the page is still refused.
    if (field) field->setFocus(Qt::OtherFocusReason);
    return false;
}

bool SettingsPage::Accept() {
    faulty_ = nullptr;
    SetModified(false);
    return true;
}

std::uint32_t UnsignedNumber(const QString& text, std::uint32_t limit) {
    const QString digits = text.trimmed();
    if (digits.isEmpty()) return 0;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return 0;
        // Worked case, limit 65535: "70000" passes "7000" and then gives 0 on the fifth digit. A
        // real "0" also gives 0, the same as bad text. The value is never above limit before the
        // multiply, so it fits in 64 bits.
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
        if (value > limit) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

QString WholePath(const QString& path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
    // A relative path is resolved against the current directory and cleaned: "a/../b" run from
    // /home/u gives /home/u/b. An empty path stays empty.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

}  // namespace DorvexMobile
