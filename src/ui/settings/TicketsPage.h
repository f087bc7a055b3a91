#pragma once
#include <QLineEdit>
#include <QPushButton>

#include "settings/SettingsPage.h"

namespace DorvexMobile {

// "Tickets": posts per page, where attachments are saved and how large they may be.
class TicketsPage : public SettingsPage {
    Q_OBJECT
public:
    TicketsPage(dvx::Host& host, QWidget* parent);
    bool ValidateAndSave() override;

    QLineEdit* PostsPerPage() const { return posts_; }
    QLineEdit* SaveLocation() const { return location_; }
    QPushButton* ChooseFolder() const { return choose_; }
    QLineEdit* MaximumFileSize() const { return maxSize_; }

    // Posts per page are held as a 16-bit count by the post list.
    static constexpr std::uint32_t kMostPostsPerPage = 0xFFFF;

private:
    void OnChooseFolder();

    QLineEdit* posts_;
    QLineEdit* location_;
    QPushButton* choose_;
    QLineEdit* maxSize_;
};

}  // namespace DorvexMobile
