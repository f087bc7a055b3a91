#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QFont>

#include "settings/SettingsPage.h"

namespace DorvexMobile {

// The box that shows "Sample" in the chosen font.
class SampleBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The font "Sample" is drawn in; the page sets it.
    void SetFont(const QFont& font);
    const QFont& SampleFont() const { return font_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
};

// "Display": the ticket list's font. Changes take effect at the next start.
class DisplayPage : public SettingsPage {
    Q_OBJECT
public:
    DisplayPage(dvx::Host& host, QWidget* parent);
    bool ValidateAndSave() override;

    QComboBox* FaceName() const { return face_; }
    QComboBox* Size() const { return size_; }
    QCheckBox* Bold() const { return bold_; }
    QCheckBox* Italic() const { return italic_; }
    SampleBox* Sample() const { return sample_; }

    // The sizes offered, in their order.
    static const QStringList& Sizes();

private:
    void UpdateSample();

    QComboBox* face_;
    QComboBox* size_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    SampleBox* sample_;
};

}  // namespace DorvexMobile
