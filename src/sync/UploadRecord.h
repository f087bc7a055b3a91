#pragma once
#include <cstddef>
#include <vector>

#include "core/SyncRecords.h"
#include "store/DownloadEvidence.h"
#include "store/OutboxFile.h"
#include "sync/StageStart.h"
#include "transport/RequestResult.h"

namespace DorvexMobile {

class XMLMgr;

// The upload stage's record of what it sends (OutboxFile), so that no change reaches the server
// twice: written before the body goes out, marked with the verdicts as soon as they are read,
// and settled once the accepted changes have left the queue. What an earlier upload left in it
// is dealt with before the next push document is built.
class UploadRecord {
public:
    // Without a database path there is nothing to record (nothing can be sent either).
    explicit UploadRecord(const dvx::String& databasePath);

    // With the XMLMgr lock held, before the push document: changes the server accepted leave the
    // queue; changes whose verdicts never came are looked for in a ticket download (made first,
    // under the download stage's number) and leave the queue when it shows them, or go out again
    // when it does not; a forward, which no download shows, is held or sent as start says (Ask:
    // "This forward may already have been sent when the last synchronisation was interrupted. Send
    // it again?"). False when the stage ended here (a failure shown, or OnCanceled sent).
    bool Resolve(const StageStart& start, XMLMgr& mgr);

    // The rows the push document must not carry: accepted but still queued, or held.
    const std::vector<PendingChange>& Withheld() const noexcept { return withheld_; }
    // The changes held back, for the report.
    const std::vector<tagHELDCHANGE>& Held() const noexcept { return held_; }

    // Records sent, the rows of the push document, as going out now, with every change still in
    // doubt. Failed, after showing why, when the record could not be written: nothing may be sent.
    // Stale when a row was replaced or dropped between its reading and the record (a writer checks
    // the record before it replaces a row): the document must be compiled again, and recorded anew.
    enum class Recorded { Ready, Stale, Failed };
    Recorded BeforeSending(const std::vector<PendingChange>& sent, dvx::Host& host);
    // After the request: when the body did not go out whole, or the server refused the session
    // without acting on it, the changes just recorded are forgotten.
    void AfterRequest(const RequestResult& result);
    // The verdicts read: the accepted changes are marked to leave the queue, the others settled
    // (they stay queued as any change does).
    void RecordVerdicts(const std::vector<tagPUSHSUCCESS>& accepted);
    // After the accepted changes were removed from the queue (flushed), or not: once they are
    // gone the record of this upload goes too; otherwise the next synchronisation removes them.
    void Settle(bool flushed);

private:
    bool Fail(const StageStart& start, const dvx::String& text);
    bool Load(const StageStart& start);
    void RemoveAccepted(dvx::SQLite& db);
    void DecideForwards(const StageStart& start, dvx::SQLite& db);
    // Drops settled entries from the list; the file is rewritten by the caller.
    void DropSettled();

    dvx::String databasePath_;
    OutboxFile file_;
    std::vector<OutboxEntry> entries_;
    std::size_t sentFrom_ = 0;  // the entries of this upload start here
    bool recorded_ = false;     // BeforeSending has run for this upload
    std::vector<PendingChange> withheld_;
    std::vector<tagHELDCHANGE> held_;
    StaffNames staff_;
};

}  // namespace DorvexMobile
