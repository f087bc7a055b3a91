#pragma once
#include <QObject>
#include <atomic>
#include <memory>
#include <vector>

#include "core/TicketListRecords.h"
#include "widgets/ListView.h"

namespace dvx {
class Host;
}  // namespace dvx

namespace DorvexMobile {

class DatabaseResetListener;
class TicketDatabase;

using TicketRows = std::vector<dvx::ListItem>;

// Reads the tickets the inputs select into list rows, in the query's order, each owning its
// TicketListItemData. False when the query or its rows failed; the rows read so far are kept.
bool ReadTicketRows(TicketDatabase& database, const ListQueryInputs& inputs, TicketRows& rows);

// Fills the ticket list on a thread of its own with its own connection. A newer loading
// supersedes an older one still running: only the newest result reaches the list.
class TicketListLoader : public QObject {
    Q_OBJECT
public:
    TicketListLoader(dvx::Host& host, DatabaseResetListener* listener, QObject* parent = nullptr);
    ~TicketListLoader() override;

    // Starts a loading of what the settings and the login data select now; false when its thread
    // cannot be started (after telling the user).
    bool Start();
    // The loading procedure itself, on the calling thread: true with rows on success.
    bool Load(const ListQueryInputs& inputs, TicketRows& rows);
    // Waits until every loading thread has ended.
    void WaitForAll();
    int Running() const { return running_.load(); }

signals:
    // On the user-interface thread: the rows of a finished loading.
    void Loaded(std::shared_ptr<TicketRows> rows);
    void Finished();

private:
    dvx::Host& host_;
    DatabaseResetListener* listener_;
    std::atomic<unsigned> generation_{0};
    std::atomic<int> running_{0};
};

}  // namespace DorvexMobile
