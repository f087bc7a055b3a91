/*
 * Edits the ticket list's font. The constructor fills the face and size lists and selects the
 * stored font, then connects the controls. Each later change marks the page modified and redraws
 * SampleBox through UpdateSample. ValidateAndSave writes the choice to the settings key only when
 * something changed.
 */
#include "settings/DisplayPage.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Host.h"
#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "settings/SettingsIds.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/DisplayFont.h"
#include "widgets/Text.h"

namespace DorvexMobile {

using namespace SettingsIds;

void SampleBox::SetFont(const QFont& font) {
    font_ = font;
    update();
}

// 16 is the largest entry in Sizes. At 96 dpi, 16 × 96 / 72 = 21 pixels, so the box asks for twice
// that, 42.
QSize SampleBox::sizeHint() const {
    // Room for the largest size offered, whatever is chosen now.
    return QSize(120, 16 * logicalDpiY() / 72 * 2);
}

void SampleBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(font_);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Sample"));
}

// Built once on first call; the strings are the point sizes as stored and as matched against the
// stored value.
const QStringList& DisplayPage::Sizes() {
    static const QStringList sizes = {QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"),
                                      QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14"),
                                      QStringLiteral("16")};
    return sizes;
}

DisplayPage::DisplayPage(dvx::Host& host, QWidget* parent)
    : SettingsPage(Resource::DisplayPage, QStringLiteral("Display"), host, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    face_ = new QComboBox(this);
    face_->setObjectName(IdName(Control::FaceName));
    size_ = new QComboBox(this);
    size_->setObjectName(IdName(Control::FontSize));
    auto* faceLabel = new QLabel(QStringLiteral("Face Name:"), this);
    faceLabel->setBuddy(face_);
    auto* sizeLabel = new QLabel(QStringLiteral("Size:"), this);
    sizeLabel->setBuddy(size_);
    grid->addWidget(faceLabel, 0, 0);
    grid->addWidget(face_, 0, 1);
    grid->addWidget(sizeLabel, 1, 0);
    grid->addWidget(size_, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    // Long family names must not push the page wider than a small screen.
    face_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    face_->setMinimumContentsLength(8);

    auto* styles = new QHBoxLayout;
    bold_ = new QCheckBox(QStringLiteral("Bold"), this);
    bold_->setObjectName(IdName(Control::Bold));
    italic_ = new QCheckBox(QStringLiteral("Italic"), this);
    italic_->setObjectName(IdName(Control::Italic));
    styles->addWidget(bold_);
    styles->addWidget(italic_);
    styles->addStretch(1);
    layout->addLayout(styles);

    auto* group = new QGroupBox(QStringLiteral("Font"), this);
    auto* groupLayout = new QVBoxLayout(group);
    sample_ = new SampleBox(group);
    sample_->setObjectName(IdName(Control::Sample));
    groupLayout->addWidget(sample_);
    layout->addWidget(group);
    layout->addStretch(1);

    // Every family once, in order.
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    face_->addItems(families);
    size_->addItems(Sizes());

    const dvx::ListViewParams current = DisplayFontParams();
    // MatchFixedString ignores case; a stored face or size missing from the lists leaves that box
    // with no selection (index -1).
    face_->setCurrentIndex(face_->findText(current.faceName, Qt::MatchFixedString));
    size_->setCurrentIndex(size_->findText(QString::number(current.pointSize), Qt::MatchExactly));
    bold_->setChecked(current.bold);
    italic_->setChecked(current.italic);
    UpdateSample();

    // Connected only after the stored values are shown, so loading them does not count as a
    // change.
    auto changed = [this] {
        SetModified(true);
        UpdateSample();
    };
    connect(face_, &QComboBox::currentIndexChanged, this, changed);
    connect(size_, &QComboBox::currentIndexChanged, this, changed);
    connect(bold_, &QCheckBox::toggled, this, changed);
    connect(italic_, &QCheckBox::toggled, this, changed);
}

void DisplayPage::UpdateSample() {
    QFont font(face_->currentText());
    // With no size chosen, the application font's point size is used, so the sample is still
    // drawn.
    const int points = size_->currentIndex() >= 0 ? size_->currentText().toInt() : QApplication::font().pointSize();
    // Points to pixels at the box's own dpi: 10 points at 96 dpi gives 13 pixels. At least 1, so a
    // size that reads as 0 still yields a usable font.
    font.setPixelSize(std::max(1, points * sample_->logicalDpiY() / 72));
    font.setWeight(bold_->isChecked() ? QFont::Bold : QFont::Normal);
    font.setItalic(italic_->isChecked());
    sample_->SetFont(font);
}

bool DisplayPage::ValidateAndSave() {
    // Nothing changed: leaving writes nothing and shows no message.
    if (!IsModified()) return Accept();
    dvx::RegistryKey key;
    if (key.Open()) {
        // A box with no selection leaves its stored value untouched, rather than writing an empty
        // face or a size of 0.
        if (face_->currentIndex() >= 0) key.WriteString(dvx::Settings::kFontFace, ToString(face_->currentText()));
        if (size_->currentIndex() >= 0)
            key.WriteNumber(dvx::Settings::kFontSize, static_cast<std::uint32_t>(size_->currentText().toUInt()));
        key.WriteNumber(dvx::Settings::kFontBold, bold_->isChecked() ? 1 : 0);
        key.WriteNumber(dvx::Settings::kFontItalic, italic_->isChecked() ? 1 : 0);
    }
    Accept();
    dvx::ShowInformation(host_, u"Changes made to display settings will take effect next time you start DorvexMobile.");
    return true;
}

}  // namespace DorvexMobile
