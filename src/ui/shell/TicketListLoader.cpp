#include "shell/TicketListLoader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "core/AutoWaitCursor.h"
#include "store/TicketQueries.h"
#include "core/Exception.h"
#include "core/Host.h"
#include "app/LoginData.h"
#include "shell/NewActivityMarks.h"
#include "shell/TicketListItemData.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTickets.h"
#include "store/TicketRecord.h"

namespace DorvexMobile {

ListQueryInputs CurrentListQueryInputs() {
    ListQueryInputs in = StoredListQueryInputs();
    if ((in.viewBits & kViewAll) != kViewAll) {
        in.staffId = CurrentLogin()->staffid;
    }
    return in;
}


bool ReadTicketRows(dvx::SQLite& connection, const dvx::String& query, TicketRows& rows) {
    std::unordered_set<std::int32_t> deleted;
    if (!ReadDeletionMarks(connection, deleted)) return false;
    dvx::SQLiteStatement statement;
    if (connection.Prepare(query.c_str(), statement) != 0 || !statement.IsPrepared()) return false;
    TicketRecord ticket;
    bool failed = false;
    while (statement.NextRow(failed)) {
        ReadTicketRow(statement, ticket);
        auto data = std::make_unique<TicketListItemData>();
        data->Fill(ticket, deleted.count(ticket.ticketid) != 0);
        dvx::ListItem item;
        item.ownedData = std::move(data);
        rows.push_back(std::move(item));
    }
    return !failed;
}

TicketListLoader::TicketListLoader(dvx::Host& host, DatabaseResetListener* listener, QObject* parent)
    : QObject(parent), host_(host), listener_(listener) {}

TicketListLoader::~TicketListLoader() { WaitForAll(); }

void TicketListLoader::WaitForAll() {
    // Loaders may be waiting for a box on this thread; keep answering events while they finish.
    while (running_.load() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TicketListLoader::Load(TicketRows& rows) {
    bool ok = false;
    try {
        SQLiteTickets connection;
        const EnsureOutcome outcome = EnsureDatabase(connection, host_, listener_);
        if (outcome == EnsureOutcome::Stopped) return false;
        if (outcome == EnsureOutcome::Ready) {
            dvx::AutoWaitCursor wait(host_);
            const ListQueryInputs inputs = CurrentListQueryInputs();
            const dvx::String query = BuildTicketListQuery(inputs);
            dvx::SQLiteStatement probe;
            if (connection.Prepare(query.c_str(), probe) != 0) {
                dvx::String text;
                text.Format(u"An error occurred while querying the database! SQL Error #%d: '%s'",
                            connection.ErrorCode(), connection.ErrorText());
                dvx::ShowError(host_, text);
            } else {
                probe.Finalise();
                ok = ReadTicketRows(connection, query, rows);
                // Filled in the order a re-sort gives, so that a row does not jump when re-sorted.
                if (ok) SortTicketRows(rows, inputs.sortColumn, inputs.sortDirection);
                if (ok) MarkNewRows(connection, rows);
            }
        }
    } catch (const dvx::Exception&) {
        ok = false;
    }
    if (!ok) dvx::ShowError(host_, u"An error occurred while querying the database!");
    return ok;
}

bool TicketListLoader::Start() {
    const unsigned generation = ++generation_;
    ++running_;
    try {
        std::thread([this, generation] {
            auto rows = std::make_shared<TicketRows>();
            const bool ok = Load(*rows);
            // Only the newest loading may fill the list; an older one ends quietly.
            if (ok && generation == generation_.load())
                QMetaObject::invokeMethod(this, [this, rows, generation] {
                    if (generation == generation_.load()) emit Loaded(rows);
                }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(this, [this] { emit Finished(); }, Qt::QueuedConnection);
            --running_;
        }).detach();
    } catch (const std::system_error&) {
        --running_;
        dvx::ShowError(host_, u"An internal error occurred while trying to start a thread!");
        return false;
    }
    return true;
}

}  // namespace DorvexMobile
