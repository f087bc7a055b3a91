#include "sync/UploadRecord.h"

#include <cstring>
#include <ctime>
#include <map>

#include "core/Host.h"
#include "exchange/AttachmentFolder.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"
#include "store/PendingChangeList.h"
#include "store/SQLValue.h"
#include "store/SQLiteTransaction.h"
#include "store/SQLiteTickets.h"
#include "store/SentChangeRemoval.h"
#include "store/TicketQueries.h"
#include "sync/TicketDownload.h"
#include "transport/ServerSettings.h"

namespace DorvexMobile {
namespace {

constexpr const char16_t* kResendForward =
    u"This forward may already have been sent when the last synchronisation was interrupted. Send it again?";

dvx::String SystemText(int error) { return dvx::String::FromUtf8(std::strerror(error)); }

bool IsSent(const OutboxEntry& entry) { return entry.state == OutboxState::Sent; }
bool IsForward(const OutboxEntry& entry) { return std::holds_alternative<tagFORWARD>(entry.change); }

std::int32_t TicketOf(const PendingChange& change) {
    return std::visit([](const auto& r) { return r.ticketid; }, change);
}

// Whether the verdict speaks of change: same kind and ticket, and for billing entries and
// property changes the same billing id or property code.
bool Accepts(const tagPUSHSUCCESS& success, const PendingChange& change) {
    if (success.type != KindOf(change) || success.ticketid != TicketOf(change)) return false;
    std::int64_t subKey = 0;
    const bool readable = ParseInteger(success.data.View(), subKey);
    if (const auto* billing = std::get_if<tagBILLABLE>(&change)) return readable && subKey == billing->billingid;
    if (const auto* property = std::get_if<tagPROPCHANGE>(&change)) return readable && subKey == property->type;
    return true;
}

}  // namespace

UploadRecord::UploadRecord(const dvx::String& databasePath) : databasePath_(databasePath), file_(databasePath) {}

bool UploadRecord::Fail(const StageStart& start, const dvx::String& text) {
    start.network->OnStageFailed(nullptr);
    dvx::ShowError(*start.host, text);
    return false;
}

bool UploadRecord::Load(const StageStart& start) {
    switch (file_.Load(entries_)) {
        case OutboxFile::Loaded::None:
        case OutboxFile::Loaded::Read: return true;
        case OutboxFile::Loaded::Failed: {
            // Sending without it could send again what the server already has.
            dvx::String text;
            text.Format(u"The record of the last upload '%s' cannot be read: %s.", file_.Path().c_str(),
                        SystemText(file_.Error()).c_str());
            return Fail(start, text);
        }
        case OutboxFile::Loaded::Damaged: break;
    }
    // What it held is lost: every queued change is taken for one that went out when it was written.
    SQLiteTickets db;
    std::vector<PendingChangeEntry> queued;
    if (!OpenConfigured(db, *start.host)) {
        start.network->OnStageFailed(nullptr);
        return false;
    }
    if (!ReadPendingChanges(db, queued)) return Fail(start, dvx::SqlErrorText(db));
    for (const PendingChangeEntry& row : queued) {
        OutboxEntry entry;
        entry.change = row.change;
        entry.sentAt = file_.Modified();
        entry.displayId = row.displayId;
        entries_.push_back(std::move(entry));
    }
    return true;
}

bool UploadRecord::Resolve(const StageStart& start, XMLMgr& mgr) {
    entries_.clear();
    withheld_.clear();
    held_.clear();
    sentFrom_ = 0;
    recorded_ = false;
    staff_.clear();
    for (const tagSTAFFMEMBER& member : mgr.StaffMembers()) staff_[member.staffid] = member.fullname;
    if (databasePath_.IsEmpty()) return true;
    if (!Load(start)) return false;
    if (entries_.empty()) return true;

    SQLiteTickets db;
    if (!OpenConfigured(db, *start.host)) {
        start.network->OnStageFailed(nullptr);
        return false;
    }
    RemoveAccepted(db);
    // A row dropped or written anew since it went out is no longer the change in doubt.
    bool confirmable = false;
    for (OutboxEntry& entry : entries_) {
        bool queued = true;
        if (IsSent(entry) && StillQueued(entry.change, db, queued) && !queued) entry.state = OutboxState::Settled;
        if (IsSent(entry) && !IsForward(entry)) confirmable = true;
    }

    if (confirmable) {
        // What the server made of them shows in a download, made before anything is sent again.
        db.Close();
        dvx::String endpoint, user, password;
        if (!ReadServerSettings(endpoint, user, password, *start.host)) {
            start.network->OnStageFailed(nullptr);
            return false;
        }
        start.network->SetStage(kStageSynchronizeTickets);
        if (!DownloadTickets(start, mgr, endpoint)) return false;
        start.network->SetStage(kStageSendClientData);
        if (!OpenConfigured(db, *start.host)) {
            start.network->OnStageFailed(nullptr);
            return false;
        }
        // One downloaded row shows one change: two equal billing entries need two.
        std::map<int, std::vector<std::int64_t>> claimed;
        for (OutboxEntry& entry : entries_) {
            if (!IsSent(entry) || IsForward(entry)) continue;
            std::vector<std::int64_t>& taken = claimed[KindOf(entry.change)];
            const std::size_t own = taken.size();
            taken.insert(taken.end(), entry.lookAlikes.begin(), entry.lookAlikes.end());
            Evidence evidence = Evidence::NotShown;
            std::int64_t shownBy = -1;
            const bool read = DownloadShows(db, entry.change, entry.sentAt, taken, staff_, evidence, &shownBy);
            taken.resize(own);
            // Unread stays in doubt, and unsent, until a later synchronisation can tell.
            if (!read) continue;
            entry.state = evidence == Evidence::Shown ? OutboxState::Accepted : OutboxState::Settled;
            if (evidence == Evidence::Shown && shownBy >= 0) taken.push_back(shownBy);
        }
        RemoveAccepted(db);
    }
    DecideForwards(start, db);

    for (const OutboxEntry& entry : entries_)
        if (entry.state != OutboxState::Settled) withheld_.push_back(entry.change);
    return true;
}

void UploadRecord::RemoveAccepted(dvx::SQLite& db) {
    std::vector<PendingChange> accepted;
    for (const OutboxEntry& entry : entries_)
        if (entry.state == OutboxState::Accepted) accepted.push_back(entry.change);
    // Left as they are when the database cannot take it: they stay withheld until it can.
    if (accepted.empty() || !RemoveChangesAsRead(accepted, db)) return;
    for (OutboxEntry& entry : entries_) {
        if (entry.state != OutboxState::Accepted) continue;
        if (std::holds_alternative<tagDELETE>(entry.change) && !entry.displayId.IsEmpty())
            RemoveTicketAttachmentFolder(entry.displayId);
        entry.state = OutboxState::Settled;
    }
}

void UploadRecord::DecideForwards(const StageStart& start, dvx::SQLite& db) {
    for (OutboxEntry& entry : entries_) {
        if (!IsSent(entry) || !IsForward(entry)) continue;
        bool resend = start.heldForwards == HeldForwards::Resend;
        if (start.heldForwards == HeldForwards::Ask) {
            const auto& forward = std::get<tagFORWARD>(entry.change);
            dvx::String ticket = entry.displayId;
            if (ticket.IsEmpty()) DisplayIdOf(db, forward.ticketid, ticket);
            if (ticket.IsEmpty()) ticket.Format(u"%d", static_cast<int>(forward.ticketid));
            dvx::String text;
            text.Format(u"%s\n\nTicket %s, to %s", kResendForward, ticket.c_str(), forward.fwdto.c_str());
            resend = dvx::AskQuestion(*start.host, text);
        }
        if (resend) {
            entry.state = OutboxState::Settled;  // goes out again with the rest
            continue;
        }
        tagHELDCHANGE change;
        change.ticketid = TicketOf(entry.change);
        change.ticketdisplayid = entry.displayId;
        if (change.ticketdisplayid.IsEmpty()) DisplayIdOf(db, change.ticketid, change.ticketdisplayid);
        held_.push_back(std::move(change));
    }
}


void UploadRecord::DropSettled() {
    std::vector<OutboxEntry> kept;
    for (OutboxEntry& entry : entries_)
        if (entry.state != OutboxState::Settled) kept.push_back(std::move(entry));
    entries_ = std::move(kept);
}

UploadRecord::Recorded UploadRecord::BeforeSending(const std::vector<PendingChange>& sent, dvx::Host& host) {
    if (databasePath_.IsEmpty()) return Recorded::Ready;
    if (recorded_) {
        entries_.resize(sentFrom_);  // this upload's stale record goes
    } else {
        DropSettled();
        sentFrom_ = entries_.size();
        recorded_ = true;
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    SQLiteTickets db;
    const bool open = db.Open(databasePath_);
    for (const PendingChange& change : sent) {
        OutboxEntry entry;
        entry.change = change;
        entry.sentAt = now;
        if (open && std::holds_alternative<tagDELETE>(change)) DisplayIdOf(db, TicketOf(change), entry.displayId);
        // Without them a post the device had could be taken for this one only within the clocks' allowance.
        std::vector<LookAlike> found;
        if (open && FindLookAlikes(db, change, staff_, found))
            for (const LookAlike& row : found) entry.lookAlikes.push_back(row.id);
        entries_.push_back(std::move(entry));
    }
    if (!file_.Save(entries_)) {
        dvx::String text;
        text.Format(u"The changes to be sent cannot be recorded in '%s': %s.", file_.Path().c_str(),
                    SystemText(file_.Error()).c_str());
        dvx::ShowError(host, text);
        return Recorded::Failed;
    }
    // Under the write lock, which a writer holds from its look at the record to its write: each
    // row is either still as read, or was changed before the record could refuse it.
    dvx::SQLiteTransaction locked(db);
    if (!open || !locked.Active()) return Recorded::Ready;  // as before the check: nothing to tell
    for (const PendingChange& change : sent) {
        bool queued = true;
        if (StillQueued(change, db, queued) && !queued) return Recorded::Stale;
    }
    return Recorded::Ready;
}

void UploadRecord::AfterRequest(const RequestResult& result) {
    if (databasePath_.IsEmpty()) return;
    const bool refused = result.status == kRequestSessionExpired || result.status == kRequestAuthenticationFailed;
    if (result.bodySent && !refused) return;  // the server may hold them: in doubt until shown
    entries_.resize(sentFrom_);
    // Should this fail, they stay in doubt, and the next download tells.
    file_.Save(entries_);
}

void UploadRecord::RecordVerdicts(const std::vector<tagPUSHSUCCESS>& accepted) {
    if (databasePath_.IsEmpty()) return;
    for (std::size_t i = sentFrom_; i < entries_.size(); ++i) {
        OutboxEntry& entry = entries_[i];
        entry.state = OutboxState::Settled;
        for (const tagPUSHSUCCESS& success : accepted)
            if (Accepts(success, entry.change)) entry.state = OutboxState::Accepted;
    }
    // Over bytes the file already has: a full disk cannot stop it. Should it fail all the same,
    // they stay in doubt on the disk and the next download tells.
    file_.MarkStates(entries_);
}

void UploadRecord::Settle(bool flushed) {
    if (databasePath_.IsEmpty() || !flushed) return;  // the record keeps them accepted: the next synchronisation removes them first
    for (std::size_t i = sentFrom_; i < entries_.size(); ++i) entries_[i].state = OutboxState::Settled;
    bool settled = true;
    for (const OutboxEntry& entry : entries_)
        if (entry.state != OutboxState::Settled) settled = false;
    if (settled) file_.Remove();
    else file_.MarkStates(entries_);
}

}  // namespace DorvexMobile
