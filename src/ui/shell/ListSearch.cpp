/*
 * Runs the ticket search behind the list's search bar. Typing restarts a short single-shot timer;
 * when it fires, StartSearch bumps a generation counter and runs FindTicketRows on a detached
 * thread, which posts progress and results back to this object's thread. ShowResults drops any
 * result whose generation is stale. The first time it filters, it saves the list's rows, selection
 * and scroll, and then it swaps in the matches; Restore puts the saved state back. The running_
 * counter lets the destructor wait until no thread can still post here.
 */
#include "shell/ListSearch.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <thread>

#include "app/TicketSearch.h"
#include "core/TicketRecord.h"
#include "shell/NewActivityMarks.h"
#include "shell/TicketListItemData.h"
#include "shell/TicketView.h"
#include "widgets/Text.h"

namespace DorvexMobile {

// Turns each match into a list row that owns its data, bold when the match is flagged new. On a
// failed search, rows is left untouched and false comes back.
bool FindTicketRows(const std::string& words, int limit, const IndexProgress& progress, TicketRows& rows,
                    dvx::String& error) {
    std::vector<FoundTicket> found;
    if (!FindTickets(words, limit, progress, found, error)) return false;
    for (const FoundTicket& match : found) {
        auto data = std::make_unique<TicketListItemData>();
        data->Fill(match.ticket, match.markedForDeletion);
        data->bold = match.isNew;
        dvx::ListItem item;
        item.ownedData = std::move(data);
        // The row draws from its record; the text is where the match was, shown on hovering.
        item.text = ToQString(match.snippet);
        rows.push_back(std::move(item));
    }
    return true;
}

ListSearch::ListSearch(TicketView& list, QWidget& window, QMenu& menu, QAction* insertBefore)
    : QObject(&window), list_(list) {
    bar_ = new QWidget(&window);
    bar_->setObjectName(QStringLiteral("searchBar"));
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(2, 2, 2, 2);
    field_ = new QLineEdit(bar_);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setPlaceholderText(QStringLiteral("Search tickets"));
    field_->setAccessibleName(field_->placeholderText());
    field_->setClearButtonEnabled(true);
    field_->installEventFilter(this);
    status_ = new QLabel(bar_);
    status_->setObjectName(QStringLiteral("searchStatus"));
    layout->addWidget(field_, 1);
    layout->addWidget(status_);
    bar_->hide();

    action_ = new QAction(QStringLiteral("Search..."), &window);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    menu.insertAction(insertBefore, action_);
    // Held by the window too, so that the shortcut works with the menu closed.
    window.addAction(action_);
    connect(action_, &QAction::triggered, this, &ListSearch::Open);

    pause_.setSingleShot(true);
    pause_.setInterval(150);
    connect(&pause_, &QTimer::timeout, this, &ListSearch::StartSearch);
    connect(field_, &QLineEdit::textChanged, this, &ListSearch::OnTextChanged);
}

ListSearch::~ListSearch() {
    // Bumping the generation makes any result still in flight ignored. The events processed while
    // waiting let the threads' queued calls run and find themselves stale.
    ++generation_;
    // A search thread posts to this object; wait until none is left.
    while (running_.load() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ListSearch::Open() {
    if (!bar_->isVisible()) {
        bar_->show();
        bar_->raise();
        emit BarToggled();
    }
    field_->setFocus();
    field_->selectAll();
}

void ListSearch::Close() {
    // Stopping the timer, bumping the generation and clearing with signals blocked work together.
    // They keep a pending or running search, and the textChanged handler, from refilling the list
    // after it is restored.
    pause_.stop();
    ++generation_;
    field_->blockSignals(true);
    field_->clear();
    field_->blockSignals(false);
    status_->clear();
    Restore();
    if (bar_->isVisible()) {
        bar_->hide();
        emit BarToggled();
    }
    list_.setFocus();
}

bool ListSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            Close();
            return true;
        }
        // From the field straight into the results.
        if ((key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) && filtering_ && list_.Count() > 0) {
            list_.SelectRow(0);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ListSearch::OnTextChanged(const QString& text) {
    // Whitespace-only text counts as empty. It cancels the pending search, invalidates any running
    // one and gives the list its rows back at once, without waiting for the typing pause.
    if (text.trimmed().isEmpty()) {
        pause_.stop();
        ++generation_;
        status_->clear();
        Restore();
        return;
    }
    pause_.start();
}

void ListSearch::StartSearch() {
    const std::string words = field_->text().toStdString();
    // Each search takes a fresh generation, and the thread captures it and the words by value. A
    // later search, or Close, therefore makes this search's progress and results ignored.
    const unsigned generation = ++generation_;
    // running_ is raised before the thread exists. It is lowered by the thread after posting its
    // result, or here if creating the thread throws.
    ++running_;
    try {
        std::thread([this, words, generation] {
            // The rows live in a shared pointer so that the queued call can carry them to the
            // window's thread after the search thread has ended.
            auto rows = std::make_shared<TicketRows>();
            dvx::String error;
            const IndexProgress progress = [this, generation](int done, int total) {
                QMetaObject::invokeMethod(this, [this, generation, done, total] {
                    if (generation == generation_.load())
                        status_->setText(QStringLiteral("Indexing %1 of %2...").arg(done).arg(total));
                }, Qt::QueuedConnection);
            };
            const bool ok = FindTicketRows(words, kMaxRows, progress, *rows, error);
            const QString message = ok ? QString() : ToQString(error);
            QMetaObject::invokeMethod(this, [this, generation, rows, message] {
                ShowResults(generation, rows, message);
            }, Qt::QueuedConnection);
            --running_;
        }).detach();
    } catch (const std::system_error&) {
        --running_;
        status_->setText(QStringLiteral("The search could not start."));
    }
}

void ListSearch::ShowResults(unsigned generation, std::shared_ptr<TicketRows> rows, const QString& error) {
    if (generation != generation_.load()) return;
    if (!error.isEmpty()) {
        // The list keeps what it showed; the reason stays beside the field.
        status_->setText(error);
        return;
    }
    // Only the first result of a filtering session saves the list's own rows, selected ticket id
    // and scroll position. Later results replace just the matches.
    if (!filtering_) {
        const TicketListItemData* selected = list_.Row(list_.SelectedIndex());
        savedSelection_ = selected ? selected->ticketid : -1;
        savedScroll_ = list_.verticalScrollBar()->value();
        saved_.clear();
        for (int i = 0; i < list_.Count(); ++i) saved_.push_back(std::move(*list_.Model().At(i)));
        filtering_ = true;
    }
    const int count = static_cast<int>(rows->size());
    list_.Model().Reset(std::move(*rows));
    status_->setText(count == 0 ? QStringLiteral("No match") : QStringLiteral("%1 found").arg(count));
    list_.viewport()->update();
    emit ResultsShown(count);
}

void ListSearch::Restore() {
    if (!filtering_) return;
    filtering_ = false;
    list_.Model().Reset(std::move(saved_));
    saved_.clear();
    // The former selection is looked up by ticket id, because TakeLoadedRows may have replaced the
    // saved rows. A ticket no longer present leaves the selection as it is.
    if (const int row = savedSelection_ == -1 ? -1 : list_.FindRow(savedSelection_); row >= 0) list_.SelectRow(row);
    list_.verticalScrollBar()->setValue(savedScroll_);
    list_.viewport()->update();
    emit Restored();
}

// The loaded rows are moved into saved_, which leaves the caller's vector emptied. The rerun
// queries the database again rather than filtering these rows.
bool ListSearch::TakeLoadedRows(TicketRows& rows) {
    if (!filtering_) return false;
    saved_ = std::move(rows);
    StartSearch();
    return true;
}

void ListSearch::TicketOpened(const TicketRecord& ticket) {
    ClearNewMark(list_, ticket);
    // ClearNewMark handles the shown rows. The held-back rows are matched by ticket id and
    // unbolded here, so that Restore brings them back with the mark already cleared.
    for (dvx::ListItem& row : saved_) {
        if (auto* data = dynamic_cast<TicketListItemData*>(row.ownedData.get()); data && data->ticketid == ticket.ticketid)
            data->bold = false;
    }
}

void ListSearch::IndexAfterDownload() { indexer_.Start(); }

}  // namespace DorvexMobile
