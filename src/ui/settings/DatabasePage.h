#pragma once
#include <QLineEdit>
#include <QPushButton>

#include "settings/SettingsPage.h"

namespace DorvexMobile {

class DatabaseResetListener;

// "Database": where the local database is. Leaving the page makes sure a database is there,
// offering to choose or create one.
class DatabasePage : public SettingsPage {
    Q_OBJECT
public:
    DatabasePage(dvx::Host& host, DatabaseResetListener* listener, QWidget* parent);
    bool ValidateAndSave() override;

    QLineEdit* Location() const { return location_; }
    QPushButton* Browse() const { return browse_; }
    QPushButton* Reindex() const { return reindex_; }

private:
    void OnBrowse();

    DatabaseResetListener* listener_;
    QLineEdit* location_;
    QPushButton* browse_;
    QPushButton* reindex_;
};

}  // namespace DorvexMobile
