#pragma once
#include <QDialog>
#include <QTextBrowser>
#include <vector>

#include "app/SyncErrors.h"
#include "core/SyncRecords.h"

namespace DorvexMobile {

// The page of the error list: one row per entry, "subject: 'message'", in alternating shades.
// Texts are escaped: a message from the server is shown, never interpreted.
QString SyncErrorListHtml(const std::vector<tagSYNCERROR>& errors);

// The full-window list of what the last synchronisation could not do. It keeps its own copy, so
// it outlives the lists it was filled from.
class SyncErrorList : public QDialog {
    Q_OBJECT
public:
    explicit SyncErrorList(QWidget* owner);
    bool Fill(const std::vector<tagSYNCERROR>& errors);
    // Over the lower half of the window instead of all of it, for a list nobody asked for.
    void CoverLowerHalf(const QWidget& window);
    QTextBrowser* View() const { return view_; }

private:
    QTextBrowser* view_;
};

// Opens a new list over owner, filled with errors; how that went, for OfferSyncErrors.
ErrorListShown ShowSyncErrorList(QWidget* owner, const std::vector<tagSYNCERROR>& errors);

}  // namespace DorvexMobile
