#include "shell/TicketListLoader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <thread>

#include "app/TicketList.h"
#include "core/Host.h"
#include "shell/NewActivityMarks.h"
#include "shell/TicketListItemData.h"

namespace DorvexMobile {
namespace {

// The rows of the list as the loading reads them.
class RowSink final : public TicketListSink {
public:
    explicit RowSink(TicketRows& rows) : rows_(rows) {}

    void Add(const TicketRecord& ticket, bool markedForDeletion) override {
        auto data = std::make_unique<TicketListItemData>();
        data->Fill(ticket, markedForDeletion);
        dvx::ListItem item;
        item.ownedData = std::move(data);
        rows_.push_back(std::move(item));
    }
    void Sort(std::uint32_t storedColumn, std::uint32_t direction) override {
        SortTicketRows(rows_, storedColumn, direction);
    }
    void MarkNew(const NewActivity& marks) override { MarkNewRows(marks, rows_); }

private:
    TicketRows& rows_;
};

}  // namespace

bool ReadTicketRows(TicketDatabase& database, const ListQueryInputs& inputs, TicketRows& rows) {
    RowSink sink(rows);
    return ReadTicketList(database, inputs, sink);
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

bool TicketListLoader::Load(const ListQueryInputs& inputs, TicketRows& rows) {
    RowSink sink(rows);
    return LoadTicketList(host_, listener_, inputs, sink);
}

bool TicketListLoader::Start() {
    const unsigned generation = ++generation_;
    // Taken here, so that the list shows what was chosen when it was asked for.
    const ListQueryInputs inputs = CurrentListQueryInputs();
    ++running_;
    try {
        std::thread([this, generation, inputs] {
            auto rows = std::make_shared<TicketRows>();
            const bool ok = Load(inputs, *rows);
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
