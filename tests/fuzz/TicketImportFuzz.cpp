// The ticket download's import into a real database file: the answer cut into tickets, each
// parsed and written row by row, requested attachments written to their folders. Whatever the
// answer, the import either replaces the downloaded tickets or leaves those the device had, and
// never touches a queued change: a marker ticket and a queued reply, present before every input,
// show which.
//
// Input: the answer's text, framed here as the server frames a plain answer and read through the
// answer stream as a download reads it, in pieces whose size the input's length chooses. An input
// whose length is 3 modulo 4 is canceled at the progress report that its length chooses.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzSupport.h"
#include "core/Event.h"
#include "core/Host.h"
#include "core/MD5.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"
#include "exchange/EventSink.h"
#include "exchange/SyncStatus.h"
#include "transport/AnswerStream.h"

namespace {

using namespace DorvexMobile;

// What the database holds between inputs.
struct Contents {
    int tickets = 0;
    int markers = 0;
    int queued = 0;
};

// The profile of the whole run: a configured database with the marker ticket and a queued reply,
// and an attachment folder of its own.
class Desk {
public:
    Desk() {
        dvx::String database = dvx::DataDirectory();
        database.Append(u"dm.db");
        DVX_FUZZ_CHECK(CreateSchema(database));
        DVX_FUZZ_CHECK(WriteConfiguredPath(database));
        attachments_ = profile_.Root() / "attachments";
        DVX_FUZZ_CHECK(dvx::Settings::WriteString(dvx::Settings::kAttachmentPath,
                                                  dvx::String::FromUtf8(attachments_.string() + "/")));
        std::filesystem::create_directories(attachments_);
        DVX_FUZZ_CHECK(sqlite3_open(database.ToUtf8().c_str(), &db_) == SQLITE_OK);
        Exec("INSERT INTO replies VALUES (-77, 'queued before the import', '', '')");
        PutMarker();
    }
    ~Desk() { sqlite3_close(db_); }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    void PutMarker() { Exec("INSERT OR REPLACE INTO tickets (ticketid, ticketdisplayid) VALUES (-77, 'MARKER-77')"); }

    Contents Read() {
        Contents c;
        sqlite3_stmt* statement = nullptr;
        DVX_FUZZ_CHECK(sqlite3_prepare_v2(db_,
                                          "SELECT (SELECT count(*) FROM tickets),"
                                          " (SELECT count(*) FROM tickets WHERE ticketdisplayid = 'MARKER-77'),"
                                          " (SELECT count(*) FROM replies WHERE contents = 'queued before the import')",
                                          -1, &statement, nullptr) == SQLITE_OK);
        DVX_FUZZ_CHECK(sqlite3_step(statement) == SQLITE_ROW);
        c.tickets = sqlite3_column_int(statement, 0);
        c.markers = sqlite3_column_int(statement, 1);
        c.queued = sqlite3_column_int(statement, 2);
        sqlite3_finalize(statement);
        return c;
    }

    // What one input wrote must not pile up over millions of runs.
    void Tidy() {
        std::error_code ec;
        if (!std::filesystem::is_empty(attachments_, ec)) {
            std::filesystem::remove_all(attachments_, ec);
            std::filesystem::create_directories(attachments_, ec);
        }
        PushResultsLock results;
        results->Clear();
    }

private:
    void Exec(const char* sql) { DVX_FUZZ_CHECK(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK); }

    dvx::fuzz::Profile profile_;
    std::filesystem::path attachments_;
    sqlite3* db_ = nullptr;
};

// Sets the cancel event at the chosen progress report (0: never).
class CancelingSink : public XMLEventSink {
public:
    CancelingSink(dvx::Event& cancel, int at) : cancel_(cancel), at_(at) {}
    void OnStatusText(const dvx::String&) override { Count(); }
    void OnPercent(std::uint64_t, std::uint64_t, std::int64_t) override { Count(); }

private:
    void Count() {
        if (++seen_ == at_) cancel_.Set();
    }
    dvx::Event& cancel_;
    int at_;
    int seen_ = 0;
};

// The answer as received: a plain frame with matching digests around the text.
RawAnswer Received(std::string_view text) {
    dvx::String digest;
    DVX_FUZZ_CHECK(dvx::MD5::Digest(text, digest));
    const std::string d = digest.ToUtf8(), length = std::to_string(text.size());
    const std::string framed = "uncompressed;" + d + ";" + d + ";" + length + ";" + length + ";" + std::string(text);
    RawAnswer raw;
    raw.block.assign(framed.begin(), framed.end());
    raw.block.push_back(0);
    raw.size = framed.size();
    return raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Desk desk;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Contents before = desk.Read();

    dvx::Event cancel;
    CancelingSink sink(cancel, size % 4 == 3 ? static_cast<int>(size / 4 % 12) + 1 : 0);
    AnswerStream answer(size % 8 < 4 ? SIZE_MAX : 1 + size % 61);
    dvx::SilentHost host;
    RequestResult opened;
    answer.Open(Received(bytes), nullptr, nullptr, host, opened);
    SyncStatus status;
    bool finished = false;
    {
        XMLMgrLock mgr;
        finished = mgr->ImportTickets(answer, status, &cancel, &sink);
    }
    DVX_FUZZ_CHECK(finished == (!status.Failed() || status.Canceled()));
    if (!finished) DVX_FUZZ_CHECK(status.outcome == kSyncImportFailed && !(status.title.IsEmpty() && status.detail.IsEmpty()));

    const Contents after = desk.Read();
    DVX_FUZZ_CHECK(after.queued == 1);
    if (finished && !status.Canceled()) {
        DVX_FUZZ_CHECK(after.markers == 0);
        desk.PutMarker();
    } else {
        DVX_FUZZ_CHECK(after.markers == 1 && after.tickets == before.tickets);
    }
    desk.Tidy();
    return 0;
}
