// The ticket download: the answer cut into one small document per ticket, each ticket's rows
// written through the store's batching writer, all inside one transaction. A ticket whose chunk
// is the one the last download gave keeps its rows; only the others are written.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <new>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/AvailableMemory.h"
#include "core/Event.h"
#include "core/Exception.h"
#include "exchange/XMLCharacters.h"
#include "exchange/XMLMgr.h"
#include "exchange/XMLParser.h"
#include "exchange/XMLValues.h"
#include "store/LogCheckpoint.h"
#include "store/SQLScheduler.h"
#include "store/SQLValue.h"
#include "store/SQLiteTickets.h"
#include "store/SQLiteTransaction.h"
#include "store/SideFile.h"
#include "store/DatabaseLifecycle.h"
#include "store/PageLayout.h"
#include "store/TicketDigests.h"
#include "store/Schema.h"
#include "store/TicketQueries.h"
#include "exchange/EventSink.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile {
namespace {

constexpr const char* kSource = "DMXML";
constexpr int kElementByName = dvx::kXMLMatchType | dvx::kXMLMatchName;

// How an entry's text becomes a column value.
enum class Form { Number, Text, TicketCreator, PostCreator };

constexpr Form N = Form::Number;
constexpr Form T = Form::Text;  // bound as a parameter, so quotes need no escaping

constexpr Form kTicketForms[] = {N, T, N, N, N, N, N, N, N, T, T, T, T, N, T, N, N, N,
                                 N, N, N, T, N, N, N, N, N, N, N, Form::TicketCreator, N, N, N, N, T};
constexpr Form kPostForms[] = {N, N, T, T, T, N, N, N, N, Form::PostCreator, N, N, T};
constexpr Form kNoteForms[] = {N, N, T, T, T};
constexpr Form kBillingForms[] = {N, N, T, N, N, T};

std::int64_t TicketCreator(std::string_view text) {
    if (text == "staff") return 0;
    if (text == "client") return 1;
    return 2;
}

std::int64_t PostCreator(std::string_view text) {
    if (text == "staff") return 0;
    if (text == "client") return 1;
    if (text == "thirdparty") return 2;
    if (text == "recipient") return 3;
    return 4;
}

// Builds one row from a record element's "entry" children: each entry's position among the
// element's children selects its column's form; entries past the last column are ignored. A
// record with too few entries yields too few values, which the writer refuses as one bad row.
// joined keeps the values written as several sections for as long as the row's views are used.
void BuildRow(const dvx::XMLNode& record, std::span<const Form> forms, std::vector<SQLValue>& values,
              std::deque<std::string>& joined, std::string_view* positionZero = nullptr,
              std::string_view* positionOne = nullptr) {
    dvx::XMLNode entry;
    std::string scratch;
    for (int at = record.FindChild("entry", dvx::kXMLElement, kElementByName, entry, 0);
         at >= 0 && static_cast<std::size_t>(at) < forms.size();
         at = record.FindChild("entry", dvx::kXMLElement, kElementByName, entry, at + 1)) {
        std::string_view text = entry.GetCDATAUtf8(scratch);
        if (text.data() == scratch.data()) text = joined.emplace_back(std::move(scratch));
        if (at == 0 && positionZero) *positionZero = text;
        if (at == 1 && positionOne) *positionOne = text;
        switch (forms[static_cast<std::size_t>(at)]) {
            case Form::Number: values.push_back(SQLValue::Number(text)); break;
            case Form::Text: values.push_back(SQLValue::Text(text)); break;
            case Form::TicketCreator: values.push_back(SQLValue::Integer(TicketCreator(text))); break;
            case Form::PostCreator: values.push_back(SQLValue::Integer(PostCreator(text))); break;
        }
    }
}

// The "</ticket>" that closes a ticket whose text starts at from, passing over CDATA sections:
// a customer's message may hold those very characters. npos when there is none.
std::size_t FindTicketClose(std::string_view answer, std::size_t from) {
    static constexpr std::string_view kClose = "</ticket>";
    static constexpr std::string_view kCDATAStart = "<![CDATA[";
    static constexpr std::string_view kCDATAEnd = "]]>";
    std::size_t close = answer.find(kClose, from);
    if (close == std::string_view::npos) return close;
    // Almost always the first candidate is markup: the last section before it has ended. Only
    // otherwise are the sections walked from the start.
    const std::string_view before = answer.substr(from, close - from);
    const std::size_t lastStart = before.rfind(kCDATAStart);
    const std::size_t lastEnd = before.rfind(kCDATAEnd);
    if (lastStart == std::string_view::npos || (lastEnd != std::string_view::npos && lastEnd > lastStart))
        return close;
    while (close != std::string_view::npos) {
        const std::size_t cdata = answer.find(kCDATAStart, from);
        if (cdata == std::string_view::npos || cdata > close) return close;
        const std::size_t cdataEnd = answer.find(kCDATAEnd, cdata + kCDATAStart.size());
        if (cdataEnd == std::string_view::npos) return std::string_view::npos;
        from = cdataEnd + kCDATAEnd.size();
        if (close < from) close = answer.find(kClose, from);
    }
    return close;
}

// The answer's text as far as the import needs it: the whole of a text held in memory, or a
// window over a text read as it is inflated, which drops what was imported.
class AnswerText {
public:
    explicit AnswerText(std::string_view whole) noexcept : whole_(whole) {}
    explicit AnswerText(AnswerStream& stream) noexcept : stream_(&stream) {}

    std::string_view View() const noexcept { return stream_ ? std::string_view(window_.get(), size_) : whole_; }
    // Drops the text before from (positions in the view move back by it) and reads more. False
    // when no more comes.
    bool More(std::size_t from) {
        if (!stream_) return false;
        if (from > 0) std::memmove(window_.get(), window_.get() + from, size_ - from);
        size_ -= from;
        // At least as much as is held, so that a ticket larger than a piece is searched a few
        // times over, not once per piece.
        const std::size_t wanted = std::max(kPiece, size_);
        if (capacity_ - size_ < wanted) {
            // Left unfilled: the inflate writes every byte that is read.
            auto larger = std::make_unique_for_overwrite<char[]>(size_ + wanted);
            if (size_ > 0) std::memcpy(larger.get(), window_.get(), size_);
            window_ = std::move(larger);
            capacity_ = size_ + wanted;
        }
        const std::size_t n = stream_->Read(window_.get() + size_, wanted);
        size_ += n;
        return n > 0;
    }
    bool Failed() const noexcept { return stream_ && stream_->Failed(); }
    bool Verified() { return !stream_ || stream_->Verified(); }

private:
    static constexpr std::size_t kPiece = 256 * 1024;
    std::string_view whole_;
    AnswerStream* stream_ = nullptr;
    std::unique_ptr<char[]> window_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Ends the import early with the status already filled.
struct Stop {
    bool result;
};

TicketDigest DigestOf(std::string_view chunk) {
    TicketDigest digest{};
    unsigned int size = 0;
    if (EVP_Digest(chunk.data(), chunk.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        throw std::bad_alloc();
    return digest;
}

struct DigestHash {
    std::size_t operator()(const TicketDigest& digest) const noexcept {
        std::size_t value = 0;
        std::memcpy(&value, digest.data(), sizeof value);
        return value;
    }
};

// The footprints of the last download, found by chunk digest (unchanged tickets) and by ticket
// id (changed ones, whose old rows go first); each claimed at most once.
class PreviousDownload {
public:
    explicit PreviousDownload(KnownTickets known) : known_(std::move(known)), claimed_(known_.tickets.size()) {
        for (std::size_t i = 0; i < known_.tickets.size(); ++i) {
            const TicketFootprint& t = known_.tickets[i];
            if (t.digest) byDigest_.emplace(*t.digest, i);
            if (t.ticketid) byId_.emplace(*t.ticketid, i);
        }
    }

    const TicketFootprint* ClaimUnchanged(const TicketDigest& digest) {
        const auto [begin, end] = byDigest_.equal_range(digest);
        for (auto it = begin; it != end; ++it) {
            if (!claimed_[it->second]) return Claim(it->second);
        }
        return nullptr;
    }
    const TicketFootprint* ClaimReplaced(std::int64_t ticketid) {
        const auto it = byId_.find(ticketid);
        return it != byId_.end() && !claimed_[it->second] ? Claim(it->second) : nullptr;
    }
    template <typename Handle>
    void ForEachUnclaimed(Handle&& handle) const {
        for (std::size_t i = 0; i < known_.tickets.size(); ++i) {
            if (!claimed_[i]) handle(known_.tickets[i]);
        }
    }
    std::int64_t ForgetMark() const noexcept { return known_.forgetMark; }

private:
    const TicketFootprint* Claim(std::size_t i) {
        claimed_[i] = true;
        return &known_.tickets[i];
    }

    KnownTickets known_;
    std::vector<bool> claimed_;
    std::unordered_multimap<TicketDigest, std::size_t, DigestHash> byDigest_;
    std::unordered_map<std::int64_t, std::size_t> byId_;
};

class TicketImport {
public:
    TicketImport(XMLMgr& mgr, SyncStatus& status, const dvx::Event* cancel, XMLEventSink* sink)
        : mgr_(mgr), status_(status), cancel_(cancel), sink_(sink) {}

    bool Run(AnswerText& answer);

private:
    [[noreturn]] void Fail(int line, std::uint32_t code, const dvx::String& title, const dvx::String& detail) {
        status_.SetFailed(kSource, line, code, title, detail, kSyncImportFailed);
        throw Stop{false};
    }
    [[noreturn]] void FailDatabase(int line, const char16_t* pattern, const dvx::SQLite& db, int code = -1,
                                   const dvx::String* text = nullptr) {
        dvx::String detail;
        const int errorCode = code >= 0 ? code : db.ErrorCode();
        detail.Format(pattern, databasePath_, errorCode, text ? text->c_str() : db.ErrorText());
        Fail(line, static_cast<std::uint32_t>(errorCode), u"", detail);
    }
    void CheckCancel() {
        if (cancel_ && cancel_->IsSet()) {
            status_.SetCanceled();
            throw Stop{true};
        }
    }
    void StatusText(const dvx::String& text) {
        if (sink_) sink_->OnStatusText(text);
    }

    std::int32_t ReadTicketCount(AnswerText& answer);
    void ImportAll(AnswerText& answer, std::int32_t count, SQLiteTickets& db, PreviousDownload* previous);
    void FailUnreadable();
    void ImportTicket(std::string_view chunk, SQLScheduler& scheduler, SQLiteTickets& db, PreviousDownload* previous,
                      TicketFootprint& footprint);
    void PlaceTicketRows(SQLiteTickets& db);
    bool HoldsExactly(SQLiteTickets& db, std::span<const TicketFootprint> tickets) const;

    XMLMgr& mgr_;
    SyncStatus& status_;
    const dvx::Event* cancel_;
    XMLEventSink* sink_;
    dvx::String databasePath_;
    dvx::XMLParser parser_;
    std::string clean_;
    std::vector<SQLValue> values_;
    std::deque<std::string> joined_;  // values of this ticket written as several sections
    std::vector<TicketFootprint> footprints_;  // of this download, in its order
    std::size_t conflicting_ = 0;
};

void TicketImport::FailUnreadable() {
    Fail(__LINE__, dvx::E_FAIL, u"An error occurred while decompressing zlib-compressed data.",
         u"The ticket answer could not be inflated, or did not match the digest and length its header gave.");
}

std::int32_t TicketImport::ReadTicketCount(AnswerText& text) {
    static constexpr std::string_view kOpen = "<ticketcount>";
    static constexpr std::string_view kClose = "</ticketcount>";
    // The whole element must be in view: the text read so far is kept until it is.
    std::string_view answer = text.View();
    std::size_t open = answer.find(kOpen);
    std::size_t close = open == std::string_view::npos ? open : answer.find(kClose, open);
    while (close == std::string_view::npos && text.More(0)) {
        answer = text.View();
        open = answer.find(kOpen);
        close = open == std::string_view::npos ? open : answer.find(kClose, open);
    }
    if (text.Failed()) FailUnreadable();
    if (open == std::string_view::npos)
        Fail(__LINE__, dvx::E_FAIL, u"Failed to parse XML", u"The <ticketcount> tag could not be found.");
    if (close == std::string_view::npos)
        Fail(__LINE__, dvx::E_FAIL, u"Failed to parse XML", u"The <ticketcount> tag was not properly closed.");
    CheckCancel();

    dvx::XMLParser parser;
    if (!parser.LoadXMLUtf8(answer.substr(open, close + kClose.size() - open))) {
        dvx::XMLError error;
        parser.GetParseError(error);
        Fail(__LINE__, error.code, u"Unable to parse XML; it appears to be invalid!", dvx::FormatXMLError(error));
    }
    dvx::XMLElement root;
    if (!parser.GetRootElement(root))
        Fail(__LINE__, dvx::E_FAIL, u"Failed to parse XML", u"Couldn't get root element from ticket count chunk");
    const std::int32_t count = ReadInteger(root.GetFirstCDATAUtf8());
    if (count < 0) Fail(__LINE__, dvx::E_FAIL, u"Failed to parse XML", u"Bad ticket count reported by server");
    return count;
}

void TicketImport::ImportTicket(std::string_view chunk, SQLScheduler& scheduler, SQLiteTickets& db,
                                PreviousDownload* previous, TicketFootprint& footprint) {
    if (ReplaceForbiddenCharacters(chunk, clean_)) chunk = clean_;
    if (!parser_.LoadXMLUtf8(chunk)) {
        dvx::XMLError error;
        parser_.GetParseError(error);
        Fail(__LINE__, error.code, u"Unable to parse XML; it appears to be invalid!",
             dvx::FormatXMLErrorWithSource(error));
    }
    dvx::XMLElement ticket;
    if (!parser_.GetRootElement(ticket))
        Fail(__LINE__, dvx::E_FAIL, u"Failed to parse XML", u"Couldn't get root element from ticket chunk");

    std::string_view ticketid;
    std::string_view displayid;
    values_.clear();
    joined_.clear();
    BuildRow(ticket, kTicketForms, values_, joined_, &ticketid, &displayid);
    values_.push_back(SQLValue::Integer(0));  // wantatt: the download answers any request for attachments
    std::int64_t id = 0;
    if (ParseInteger(ticketid, id)) footprint.ticketid = id;
    if (previous && footprint.ticketid) {
        // The ticket's rows from the last download make way for the new ones.
        const TicketFootprint* old = previous->ClaimReplaced(id);
        if (old && !DeleteTicketRows(db, *old))
            FailDatabase(__LINE__, u"Couldn't write the tickets to the database file '%s'. SQL Error #%d: '%s'", db);
    }
    if (scheduler.AddRow(TABLE_TICKETS, values_)) footprint.ticketRow = scheduler.LastRowId();

    const auto forEach = [&](std::string_view name, bool testCancel, auto&& handle) {
        dvx::XMLNode child;
        for (int at = ticket.FindChild(name, dvx::kXMLElement, kElementByName, child, 0); at >= 0;
             at = ticket.FindChild(name, dvx::kXMLElement, kElementByName, child, at + 1)) {
            if (testCancel) CheckCancel();
            handle(child);
        }
    };
    const auto childRows = [&](std::string_view name, bool testCancel, int table, std::span<const Form> forms,
                               RowSpan& rows) {
        forEach(name, testCancel, [&](const dvx::XMLNode& record) {
            values_.clear();
            values_.push_back(SQLValue::Number(ticketid));
            BuildRow(record, forms, values_, joined_);
            if (scheduler.AddRow(table, values_)) rows.Add(scheduler.LastRowId());
        });
    };

    const dvx::String display = dvx::String::FromUtf8(displayid);
    forEach("attachment", true, [&](const dvx::XMLNode& element) {
        tagATTACHMENT fields;
        dvx::XMLNode contents;
        dvx::String value;
        ReadChild(element, "filename", fields.filename);
        ReadChild(element, "md5", fields.md5);
        if (ReadChild(element, "filesize", value)) fields.filesize = ReadInteger(value.View());
        FindElement(element, "contents", contents);
        mgr_.DownloadAttachment(display, fields, contents);
    });
    childRows("post", false, TABLE_TICKETPOSTS, kPostForms, footprint.posts);
    childRows("note", true, TABLE_NOTES, kNoteForms, footprint.notes);
    childRows("billing", true, TABLE_BILLING, kBillingForms, footprint.billing);
}

bool TicketImport::HoldsExactly(SQLiteTickets& db, std::span<const TicketFootprint> tickets) const {
    std::array<std::int64_t, 4> expected{};
    for (const TicketFootprint& t : tickets) {
        expected[0] += t.ticketRow ? 1 : 0;
        const RowSpan* spans[] = {&t.posts, &t.notes, &t.billing};
        for (std::size_t i = 0; i < 3; ++i) expected[i + 1] += spans[i]->Empty() ? 0 : spans[i]->last - spans[i]->first + 1;
    }
    std::array<std::int64_t, 4> counted{};
    return CountDownloadedRows(db, counted) && counted == expected;
}

// Gives the tickets rows the row ids a full rewrite would give them (1, 2, ... in download
// order), so that tickets sorting alike in the list keep a full rewrite's order.
void TicketImport::PlaceTicketRows(SQLiteTickets& db) {
    std::vector<std::pair<std::int64_t, std::int64_t>> moves;
    std::int64_t wanted = 0;
    for (TicketFootprint& t : footprints_) {
        if (!t.ticketRow) continue;
        if (t.ticketRow != ++wanted) moves.emplace_back(t.ticketRow, wanted);
        t.ticketRow = wanted;
    }
    if (!MoveTicketRows(db, moves))
        FailDatabase(__LINE__, u"Couldn't write the tickets to the database file '%s'. SQL Error #%d: '%s'", db);
}

void TicketImport::ImportAll(AnswerText& text, std::int32_t count, SQLiteTickets& db, PreviousDownload* previous) {
    footprints_.clear();
    const std::uint64_t memory = dvx::AvailableMemory();
    SQLScheduler scheduler(db, memory ? SQLScheduler::CapacityFor(memory) : SQLScheduler::kMaxCapacity);
    const auto failWrite = [&] {
        FailDatabase(__LINE__, u"Couldn't write the tickets to the database file '%s'. SQL Error #%d: '%s'", db);
    };
    const auto dropUnclaimed = [&] {
        previous->ForEachUnclaimed([&](const TicketFootprint& gone) {
            if (!DeleteTicketRows(db, gone)) failWrite();
        });
    };
    std::size_t conflictsBefore = 0;  // those of the differential part, which it resolved
    static constexpr std::string_view kOpen = "<ticket>";
    static constexpr std::string_view kClose = "</ticket>";
    std::int32_t index = 1;
    std::size_t scan = 0;
    for (;;) {
        std::string_view answer = text.View();
        const std::size_t open = answer.find(kOpen, scan);
        if (open == std::string_view::npos) {
            // Keeps what may be the start of a "<ticket>" cut by the end of the text read so far.
            const std::size_t keep = std::min(answer.size(), std::max(scan, answer.size() - std::min(answer.size(), kOpen.size() - 1)));
            if (!text.More(keep)) break;
            scan = 0;
            continue;
        }
        const std::size_t close = FindTicketClose(answer, open);
        if (close == std::string_view::npos) {
            if (text.More(open)) {
                scan = 0;
                continue;
            }
            if (text.Failed()) FailUnreadable();
        }
        CheckCancel();
        if (sink_) {
            dvx::String status;
            status.Format(u"Parsing Tickets (%d of %d)", index, count);
            sink_->OnStatusText(status);
            sink_->OnPercent(static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(index),
                             count > 0 ? std::int64_t{index} * 100 / count : 0);
        }
        ++index;
        if (close == std::string_view::npos)
            Fail(__LINE__, dvx::E_FAIL, u"Failed to parse XML", u"A <ticket> tag was not properly closed.");
        const std::size_t end = close + kClose.size();
        const std::string_view chunk = answer.substr(open, end - open);
        scan = end;

        const TicketDigest digest = DigestOf(chunk);
        // Attachments are written to files as they come, so a ticket carrying them is always read.
        const bool attachments = chunk.find("<attachment") != std::string_view::npos;
        if (previous && !attachments) {
            if (const TicketFootprint* same = previous->ClaimUnchanged(digest)) {
                footprints_.push_back(*same);
                continue;
            }
        }
        TicketFootprint& footprint = footprints_.emplace_back();
        footprint.digest = digest;
        ImportTicket(chunk, scheduler, db, previous, footprint);
        if (scheduler.Failed()) break;
        if (previous && scheduler.RowsConflicting() > 0) {
            // A row whose key a row kept from the last download holds: which of the two a full
            // rewrite keeps depends on the order of writing. From here on the download is written
            // as a full rewrite would be: the tickets before this one are already as it has them,
            // and every row of the last download not yet met goes.
            if (!DeleteTicketRows(db, footprint)) failWrite();
            dropUnclaimed();
            previous = nullptr;
            conflictsBefore = scheduler.RowsConflicting();
            footprint = TicketFootprint();
            footprint.digest = digest;
            ImportTicket(chunk, scheduler, db, nullptr, footprint);
            if (scheduler.Failed()) break;
        }
    }
    if (text.Failed()) FailUnreadable();
    if (previous && !scheduler.Failed()) dropUnclaimed();
    if (!scheduler.Flush()) {
        const dvx::String failure = scheduler.FailureText();
        FailDatabase(__LINE__, u"Couldn't write the tickets to the database file '%s'. SQL Error #%d: '%s'", db,
                     scheduler.FailureCode(), &failure);
    }
    conflicting_ = scheduler.RowsConflicting() - conflictsBefore;
    PlaceTicketRows(db);
}

bool TicketImport::Run(AnswerText& answer) {
    StatusText(u"Parsing Tickets...");
    if (sink_) sink_->OnPercent(0, 0, 0);
    if (!parser_.Initialize())
        Fail(__LINE__, dvx::E_FAIL, u"Failed to initialize the MSXML library!", u"Failed to initialize the MSXML library!");

    if (!ReadConfiguredPath(databasePath_))
        Fail(__LINE__, dvx::E_FAIL, u"Unable to get database file name from registry!", u"GetDatabaseFileName() failed");
    SQLiteTickets db;
    if (!db.Open(databasePath_)) FailDatabase(__LINE__, u"Couldn't open database file '%s'. SQL Error #%d: '%s'", db);
    // The user waits for the commit, not for the copy into the database that follows it.
    LeaveCheckpointForLater(db);
    CheckCancel();
    if (NeedsNewLayout(db)) {
        // Once per older database, when no other program has it open; otherwise at a later sync.
        StatusText(u"Rebuilding the database with larger pages (only this once)...");
        LayOutDatabase(db);
    }

    // Everything from here to the commit is one transaction: a failure, a cancellation or a
    // crash leaves the tickets the device had.
    StatusText(u"Flushing the Database...");
    dvx::SQLiteTransaction transaction(db);
    if (!transaction.Active())
        FailDatabase(__LINE__, u"Couldn't flush the database file '%s'. SQL Error #%d: '%s'", db);
    // Read under the write lock: no other download or local write can come between. Rows no
    // download wrote (or rows gone that one did) would survive a differential download where a
    // full rewrite drops them, so the tables must hold exactly the last download's rows.
    const std::int64_t generation = ReadImportGeneration(db);
    KnownTickets known;
    const bool differential = generation > 0 && LoadTicketDigests(databasePath_, generation, known) &&
                              HoldsExactly(db, known.tickets);
    PreviousDownload previous(std::move(known));
    if (!differential && !ClearDownloadedTables(db))
        FailDatabase(__LINE__, u"Couldn't flush the database file '%s'. SQL Error #%d: '%s'", db);
    const std::int64_t rowsWrittenBefore = db.RowsWritten();

    StatusText(u"Parsing Tickets...");
    const std::int32_t count = ReadTicketCount(answer);
    CheckCancel();
    ImportAll(answer, count, db, differential ? &previous : nullptr);
    // Nothing unverified is committed: a text cut short or changed on the way rolls it all back.
    if (!answer.Verified()) FailUnreadable();
    // A new generation commits with changed tickets, telling what is derived from the tables (the
    // search index) that it is stale. A download that wrote no row leaves it valid, and keeps it.
    const bool unchanged = differential && db.RowsWritten() == rowsWrittenBefore;
    const std::int64_t nextGeneration = unchanged ? generation : BumpImportGeneration(db);
    if (nextGeneration < 0)
        FailDatabase(__LINE__, u"Couldn't flush the database file '%s'. SQL Error #%d: '%s'", db);
    if (!transaction.Commit()) {
        const dvx::String text = transaction.CommitFailureText();
        FailDatabase(__LINE__, u"Couldn't write the tickets to the database file '%s'. SQL Error #%d: '%s'", db,
                     transaction.CommitFailureCode(), &text);
    }
    // After the commit, as two files cannot commit together: a crash before this leaves the side
    // file naming the older generation, which only costs the next download a full rewrite. Rows
    // that collided cannot be told apart by ticket, so such a download leaves no footprints.
    if (conflicting_ == 0) SaveTicketDigests(databasePath_, nextGeneration, footprints_, previous.ForgetMark());
    return true;
}

}  // namespace

namespace {

template <typename Answer>
bool Import(XMLMgr& mgr, Answer& answer, SyncStatus& status, const dvx::Event* cancel, XMLEventSink* sink) {
    status = SyncStatus();
    try {
        AnswerText text(answer);
        TicketImport import(mgr, status, cancel, sink);
        return import.Run(text);
    } catch (const Stop& stop) {
        return stop.result;
    } catch (const dvx::Exception& e) {
        status.SetFailed(kSource, e.GetLine(), e.GetCode(), u"An internal error occurred!", e.GetMessage(),
                         kSyncImportFailed);
    } catch (const std::bad_alloc&) {
        status.SetFailed(kSource, __LINE__, dvx::E_OUTOFMEMORY, u"An internal error occurred!", u"Out of memory",
                         kSyncImportFailed);
    }
    return false;
}

}  // namespace

bool XMLMgr::ImportTickets(std::string_view answerUtf8, SyncStatus& status, const dvx::Event* cancel,
                           XMLEventSink* sink) {
    return Import(*this, answerUtf8, status, cancel, sink);
}

bool XMLMgr::ImportTickets(AnswerStream& answer, SyncStatus& status, const dvx::Event* cancel, XMLEventSink* sink) {
    return Import(*this, answer, status, cancel, sink);
}

}  // namespace DorvexMobile
