#include "app/QueueDatabase.h"

#include <algorithm>
#include <thread>

#include "app/ChangesBeingSent.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"
#include "store/TicketQueries.h"

namespace DorvexMobile {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

static_assert(QueueDatabase::kOtherWritersWait == milliseconds(dvx::SQLite::kBusyTimeoutMs));

// Short pauses first, as SQLite's own busy timeout takes them: most locks are gone within a few
// milliseconds. A synchronisation's commit is noticed within the longest.
milliseconds Pause(int tries) {
    static constexpr int kPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kCount = static_cast<int>(std::size(kPauses));
    return milliseconds(kPauses[std::clamp(tries, 0, kCount - 1)]);
}

}  // namespace

// The waiting rule, asked by SQLite on the writing thread whenever a lock is in the way.
class QueueDatabase::WriteWait {
public:
    explicit WriteWait(milliseconds otherWriters) : otherWriters_(otherWriters) {}

    void OnWaitForSync(std::function<void()> notice) { notice_ = std::move(notice); }

    bool KeepWaiting(int tries, const dvx::SQLite& connection) {
        const Clock::time_point now = Clock::now();
        if (tries == 0) {
            if (database_.IsEmpty()) database_ = connection.FileName();
        } else if (pausedFor_ == Pausing::OtherWriter) {
            spent_ += std::chrono::duration_cast<milliseconds>(now - pausedAt_);
        }
        // Only a caller that can say why it waits (a worker of the window, a terminal) waits for
        // as long as a synchronisation runs.
        const bool synchronisation = notice_ && RunningSynchronisation(database_) != 0;
        if (!synchronisation && spent_ >= otherWriters_) return false;
        if (synchronisation && !told_) {
            told_ = true;
            notice_();
        }
        pausedFor_ = synchronisation ? Pausing::Synchronisation : Pausing::OtherWriter;
        pausedAt_ = Clock::now();
        std::this_thread::sleep_for(synchronisation ? Pause(tries) : std::min(Pause(tries), otherWriters_ - spent_));
        return true;
    }

private:
    enum class Pausing { Synchronisation, OtherWriter };

    const milliseconds otherWriters_;
    std::function<void()> notice_;
    dvx::String database_;
    milliseconds spent_{0};  // waiting for other writers, in the whole action
    Pausing pausedFor_ = Pausing::OtherWriter;
    Clock::time_point pausedAt_;
    bool told_ = false;
};

QueueDatabase::QueueDatabase(milliseconds otherWriters)
    : wait_(std::make_unique<WriteWait>(otherWriters)), connection_(std::make_unique<SQLiteTickets>()) {
    connection_->SetBusyWait(
        [wait = wait_.get(), connection = connection_.get()](int tries) { return wait->KeepWaiting(tries, *connection); });
}

void QueueDatabase::OnWaitForSync(std::function<void()> notice) { wait_->OnWaitForSync(std::move(notice)); }

QueueDatabase::~QueueDatabase() = default;

bool QueueDatabase::Open(dvx::Host& host) { return OpenConfigured(*connection_, host); }

bool QueueDatabase::FindTicket(const dvx::String& typed, TicketRecord& ticket) {
    return FindTicketByTypedId(*connection_, typed, ticket);
}

dvx::SQLite& QueueDatabase::Connection() { return *connection_; }

}  // namespace DorvexMobile
