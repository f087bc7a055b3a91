#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "app/SearchIndexUpdate.h"
#include "core/SearchRecords.h"
#include "shell/TicketListLoader.h"

class QAction;
class QMenu;

namespace DorvexMobile {

class TicketView;
struct TicketRecord;

// Rows for the tickets that best match words, best first, from the configured database and its
// search index (rebuilt first when stale, with progress). False, with error set, on failure.
bool FindTicketRows(const std::string& words, int limit, const IndexProgress& progress, TicketRows& rows,
                    dvx::String& error);

// The window's search: a field over the ticket list, reached with Ctrl+F or the menu's
// "Search...". Typing filters the list to the matching tickets, best first, whatever the view
// and tree selection; Escape or an empty field gives back the rows, selection and scroll position
// the list had. Searches run on threads of their own; only the newest one's rows are shown.
class ListSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 500;

    // The bar is a child of window; the "Search..." item goes into menu after insertBefore.
    ListSearch(TicketView& list, QWidget& window, QMenu& menu, QAction* insertBefore);
    ~ListSearch() override;

    QWidget* Bar() const { return bar_; }
    QLineEdit* Field() const { return field_; }
    QLabel* Status() const { return status_; }
    QAction* MenuItem() const { return action_; }
    // The list shows search results instead of its own rows.
    bool IsFiltering() const { return filtering_; }
    // How long typing must pause before a search starts.
    void SetTypingPause(int milliseconds) { pause_.setInterval(milliseconds); }

    void Open();
    // Empties and hides the field; the list gets its rows back.
    void Close();

    // A new filling of the list while it is filtered: it becomes what Close gives back, and the
    // search runs again over the new tickets. False (nothing taken) when not filtering.
    bool TakeLoadedRows(TicketRows& rows);
    // A ticket was opened: its new-activity mark goes, on the rows shown and on those the search
    // holds back.
    void TicketOpened(const TicketRecord& ticket);
    // After a synchronisation: brings the index up to date in the background.
    void IndexAfterDownload();
    bool WaitUntilIndexed(std::chrono::milliseconds timeout) { return indexer_.WaitUntilIdle(timeout); }

signals:
    // The bar was shown or hidden: the window lays itself out again.
    void BarToggled();
    // The list now shows the matches of the field's text.
    void ResultsShown(int count);
    // The list has its own rows again.
    void Restored();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTextChanged(const QString& text);
    void StartSearch();
    void ShowResults(unsigned generation, std::shared_ptr<TicketRows> rows, const QString& error);
    void Restore();

    TicketView& list_;
    QWidget* bar_;
    QLineEdit* field_;
    QLabel* status_;
    QAction* action_;
    QTimer pause_;
    bool filtering_ = false;
    TicketRows saved_;
    std::int32_t savedSelection_ = -1;
    int savedScroll_ = 0;
    std::atomic<unsigned> generation_{0};
    std::atomic<int> running_{0};
    SearchIndexUpdater indexer_;
};

}  // namespace DorvexMobile
