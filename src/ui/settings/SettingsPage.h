#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

namespace dvx {
class Host;
}

namespace DorvexMobile {

// One page of the settings sheet. It loads its values when it is made and stores them when the
// sheet asks it to validate and save (the user leaves the page or presses Done). The window
// property "IPM" is the page-modified flag, 0 or 1.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(int resource, const QString& title, dvx::Host& host, QWidget* parent);

    // True when the values are valid and stored. False keeps the user on the page, with the focus
    // on the faulty field (FaultyField).
    virtual bool ValidateAndSave() = 0;

    const QString& Title() const { return title_; }
    bool IsModified() const;
    // The field that made the last validation fail, or null.
    QWidget* FaultyField() const { return faulty_; }

protected:
    void SetModified(bool modified);
    // Refuses the page: the focus goes to the field.
    bool Refuse(QWidget* field);
    bool Accept();

    dvx::Host& host_;

private:
    QString title_;
    QWidget* faulty_ = nullptr;
};

// A text read as an unsigned decimal number, as a number field gives it: 0 when it is not a
// number (blanks around it are allowed) or when it is larger than limit.
std::uint32_t UnsignedNumber(const QString& text, std::uint32_t limit = 0xFFFFFFFFu);

// A path as a whole: relative to where the program runs it would name another file for the next
// program that starts elsewhere (a cron synchronisation, a terminal).
QString WholePath(const QString& path);

}  // namespace DorvexMobile
