// The ticket download: the answer cut into one small document per ticket, each ticket's rows
// written through the store's row writer, all inside one transaction. A ticket whose chunk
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

#include "core/Event.h"
#include "core/Exception.h"
#include "exchange/PushResults.h"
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

// Appends one row's values from a record element's "entry" children: each entry's position among
// the element's children selects its column's form; entries past the last column are ignored. A
// record with too few entries yields too few values, which the writer refuses as one bad row.
// joined keeps the values written as several sections for as long as the row's views are used.
void BuildRow(const dvx::XMLNode& record, std::span<const Form> forms, std::vector<SQLValue>& values,
              std::deque<std::string>& joined, std::string_view& positionZero,
              std::string_view* positionOne = nullptr) {
    dvx::XMLNode entry;
    std::string scratch;
    for (int at = record.FindChild("entry", dvx::kXMLElement, kElementByName, entry, 0);
         at >= 0 && static_cast<std::size_t>(at) < forms.size();
         at = record.FindChild("entry", dvx::kXMLElement, kElementByName, entry, at + 1)) {
        std::string_view text = entry.GetCDATAUtf8(scratch);
        if (text.data() == scratch.data()) text = joined.emplace_back(std::move(scratch));
        if (at == 0) positionZero = text;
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

// The answer's text as far as the import needs it: a window over the text read as it is
// inflated, which drops what was imported.
class AnswerText {
public:
    explicit AnswerText(AnswerStream& stream) noexcept : stream_(stream) {}

    std::string_view View() const noexcept { return {window_.get(), size_}; }
    // Drops the text before from (positions in the view move back by it) and reads more. False
    // when no more comes.
    bool More(std::size_t from) {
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
        const std::size_t n = stream_.Read(window_.get() + size_, wanted);
        size_ += n;
        return n > 0;
    }
    bool Failed() const noexcept { return stream_.Failed(); }
    bool PassedCeiling() const noexcept { return stream_.PassedCeiling(); }
    std::uint64_t Ceiling() const noexcept { return stream_.Ceiling(); }
    bool Verified() { return stream_.Verified(); }
    std::string BodyDigest() const { return stream_.BodyDigest(); }
    bool PassedOver() const noexcept { return stream_.PassedOver(); }

private:
    static constexpr std::size_t kPiece = 256 * 1024;
    AnswerStream& stream_;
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
    // One row read from the ticket's chunk, its values in rowValues_.
    struct ChunkRow {
        int table;
        std::size_t first;
        std::size_t count;
        std::string_view id;  // the record's own id as the document gives it
    };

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
    [[noreturn]] void FailUnreadable(const AnswerText& answer);
    void ReadTicket(std::string_view chunk);
    void AddRow(int table, const dvx::XMLNode& record, std::span<const Form> forms);
    void WriteRows(SQLScheduler& scheduler, SQLiteTickets& db, PreviousDownload* previous, TicketFootprint& footprint);
    dvx::String Describe(const ChunkRow& row, const RowProblem& problem) const;
    void ReportProblems() const;
    void PlaceTicketRows(SQLiteTickets& db);
    bool HoldsExactly(SQLiteTickets& db, const RowCounts& expected) const;
    // Whether the footprints of this download tell its every ticket's rows, so that the same
    // answer again can be passed over whole.
    bool FootprintsComplete() const;

    XMLMgr& mgr_;
    SyncStatus& status_;
    const dvx::Event* cancel_;
    XMLEventSink* sink_;
    dvx::String databasePath_;
    dvx::XMLParser parser_;
    std::string clean_;
    // The ticket being imported: its rows as read, views into its document or into joined_.
    std::string_view ticketid_;
    std::string_view displayid_;
    std::vector<SQLValue> rowValues_;
    std::vector<ChunkRow> rows_;
    std::deque<std::string> joined_;  // values of this ticket written as several sections
    std::vector<dvx::String> problems_;  // why rows of this ticket were not written
    std::vector<TicketFootprint> footprints_;  // of this download, in its order
    std::size_t conflicting_ = 0;
    bool attachmentsSeen_ = false;  // attachment files are written afresh whenever they come
    int attachments_ = 0;  // of the ticket being imported
    // The tickets whose rows a differential import wrote or removed; unknown once one of them
    // had no id.
    std::vector<std::int64_t> touched_;
    bool touchedKnown_ = true;
    void Touch(const TicketFootprint& ticket) {
        if (ticket.ticketid) touched_.push_back(*ticket.ticketid);
        else touchedKnown_ = false;
    }
};

bool TicketImport::FootprintsComplete() const {
    return !attachmentsSeen_ &&
           std::all_of(footprints_.begin(), footprints_.end(), [](const TicketFootprint& t) { return t.digest.has_value(); });
}

void TicketImport::FailUnreadable(const AnswerText& answer) {
    dvx::String detail;
    if (answer.PassedCeiling())
        detail.Format(u"The ticket answer inflates to more than %I64u bytes, the most this download accepts.",
                      answer.Ceiling());
    else
        detail = u"The ticket answer could not be read whole: its compressed data is damaged or cut short.";
    Fail(__LINE__, dvx::E_FAIL, u"An error occurred while decompressing zlib-compressed data.", detail);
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
    if (text.Failed()) FailUnreadable(text);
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

void TicketImport::AddRow(int table, const dvx::XMLNode& record, std::span<const Form> forms) {
    ChunkRow row{table, rowValues_.size(), 0, {}};
    const bool child = table != TABLE_TICKETS;
    if (child) rowValues_.push_back(SQLValue::Number(ticketid_));
    BuildRow(record, forms, rowValues_, joined_, row.id, child ? nullptr : &displayid_);
    if (!child) {
        ticketid_ = row.id;
        rowValues_.push_back(SQLValue::Integer(0));  // wantatt: the download answers any request for attachments
    }
    row.count = rowValues_.size() - row.first;
    rows_.push_back(row);
}

// Parses the ticket's chunk into its rows and writes its attachments, which happens once for
// the chunk whatever becomes of its rows.
void TicketImport::ReadTicket(std::string_view chunk) {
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

    ticketid_ = displayid_ = {};
    rowValues_.clear();
    rows_.clear();
    joined_.clear();
    AddRow(TABLE_TICKETS, ticket, kTicketForms);

    const auto forEach = [&](std::string_view name, bool testCancel, auto&& handle) {
        dvx::XMLNode child;
        for (int at = ticket.FindChild(name, dvx::kXMLElement, kElementByName, child, 0); at >= 0;
             at = ticket.FindChild(name, dvx::kXMLElement, kElementByName, child, at + 1)) {
            if (testCancel) CheckCancel();
            handle(child);
        }
    };
    const dvx::String display = dvx::String::FromUtf8(displayid_);
    attachments_ = 0;
    forEach("attachment", true, [&](const dvx::XMLNode& element) {
        ++attachments_;
        tagATTACHMENT fields;
        dvx::XMLNode contents;
        dvx::String value;
        ReadChild(element, "filename", fields.filename);
        ReadChild(element, "md5", fields.md5);
        if (ReadChild(element, "filesize", value)) fields.filesize = ReadInteger(value.View());
        FindElement(element, "contents", contents);
        mgr_.DownloadAttachment(display, fields, contents);
    });
    forEach("post", false, [&](const dvx::XMLNode& record) { AddRow(TABLE_TICKETPOSTS, record, kPostForms); });
    forEach("note", true, [&](const dvx::XMLNode& record) { AddRow(TABLE_NOTES, record, kNoteForms); });
    forEach("billing", true, [&](const dvx::XMLNode& record) { AddRow(TABLE_BILLING, record, kBillingForms); });
}

// Writes the rows ReadTicket read, noting in the footprint where they went and in problems_ why
// any was left out.
void TicketImport::WriteRows(SQLScheduler& scheduler, SQLiteTickets& db, PreviousDownload* previous,
                             TicketFootprint& footprint) {
    problems_.clear();
    std::int64_t id = 0;
    if (ParseInteger(ticketid_, id)) footprint.ticketid = id;
    if (previous) Touch(footprint);
    if (previous && footprint.ticketid) {
        // The ticket's rows from the last download make way for the new ones.
        const TicketFootprint* old = previous->ClaimReplaced(id);
        if (old) Touch(*old);
        if (old && !DeleteTicketRows(db, *old))
            FailDatabase(__LINE__, u"Couldn't write the tickets to the database file '%s'. SQL Error #%d: '%s'", db);
    }
    for (const ChunkRow& row : rows_) {
        if (!scheduler.AddRow(row.table, std::span<const SQLValue>(rowValues_.data() + row.first, row.count))) {
            if (scheduler.Failed()) return;
            problems_.push_back(Describe(row, scheduler.LastProblem()));
            continue;
        }
        const std::int64_t rowid = scheduler.LastRowId();
        switch (row.table) {
            case TABLE_TICKETS: footprint.ticketRow = rowid; break;
            case TABLE_TICKETPOSTS: footprint.posts.Add(rowid); break;
            case TABLE_NOTES: footprint.notes.Add(rowid); break;
            default: footprint.billing.Add(rowid); break;
        }
    }
}

// What the error list says of a row left out: which row, and why.
dvx::String TicketImport::Describe(const ChunkRow& row, const RowProblem& problem) const {
    static constexpr const char16_t* kNouns[] = {u"ticket", u"post", u"note", u"billing entry"};
    const char16_t* noun = kNouns[row.table];
    const TableInfo& table = *FindTable(row.table);
    dvx::String which;
    if (row.id.empty()) which.Format(u"A %s", noun);
    else which.Format(u"The %s %s", noun, dvx::String::FromUtf8(row.id));
    dvx::String text;
    switch (problem.kind) {
        case RowProblem::Kind::NotANumber:
            text.Format(u"%s was not stored: its %s '%s' is not a number.", which, table.columns[problem.column],
                        dvx::String::FromUtf8(rowValues_[row.first + problem.column].text8()));
            break;
        case RowProblem::Kind::WrongCount:
            // One value of every row comes from elsewhere: a post's, note's or billing entry's
            // ticket id, a ticket's attachment wish.
            text.Format(u"%s was not stored: it has %d of its %d entries.", which, static_cast<int>(problem.values) - 1,
                        static_cast<int>(table.columns.size()) - 1);
            break;
        case RowProblem::Kind::Refused: text.Format(u"%s was not stored: %s", which, problem.text); break;
        case RowProblem::Kind::None: text.Format(u"%s was not stored.", which); break;
    }
    return text;
}

void TicketImport::ReportProblems() const {
    if (problems_.empty()) return;
    const dvx::String display = displayid_.empty() ? dvx::String(u"n/a") : dvx::String::FromUtf8(displayid_);
    for (const dvx::String& problem : problems_) AddSyncError(display, problem, kResultOther);
}

bool TicketImport::HoldsExactly(SQLiteTickets& db, const RowCounts& expected) const {
    RowCounts counted{};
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
    SQLScheduler scheduler(db);
    const auto failWrite = [&] {
        FailDatabase(__LINE__, u"Couldn't write the tickets to the database file '%s'. SQL Error #%d: '%s'", db);
    };
    const auto dropUnclaimed = [&] {
        previous->ForEachUnclaimed([&](const TicketFootprint& gone) {
            Touch(gone);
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
            if (text.Failed()) FailUnreadable(text);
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
        // A ticket that carried attachments keeps no digest (below), so the same text again is
        // read again and its files written afresh; a ticket that matches carried none.
        if (previous) {
            if (const TicketFootprint* same = previous->ClaimUnchanged(digest)) {
                footprints_.push_back(*same);
                continue;
            }
        }
        TicketFootprint& footprint = footprints_.emplace_back();
        footprint.digest = digest;
        ReadTicket(chunk);
        WriteRows(scheduler, db, previous, footprint);
        if (scheduler.Failed()) break;
        if (previous && scheduler.RowsConflicting() > 0) {
            // A row whose key a row kept from the last download holds: which of the two a full
            // rewrite keeps depends on the order of writing. From here on the download is written
            // as a full rewrite would be: the tickets before this one are already as it has them,
            // and every row of the last download not yet met goes.
            if (!DeleteTicketRows(db, footprint)) failWrite();
            dropUnclaimed();
            previous = nullptr;
            touchedKnown_ = false;  // the rest is written without telling which tickets it changes
            conflictsBefore = scheduler.RowsConflicting();
            footprint = TicketFootprint();
            footprint.digest = digest;
            // The rows already read go again; the attachments were written the first time.
            WriteRows(scheduler, db, nullptr, footprint);
            if (scheduler.Failed()) break;
        }
        ReportProblems();
        // A ticket with rows left out is read again by the next download, which says so again.
        if (!problems_.empty() || attachments_ > 0) footprint.digest.reset();
        attachmentsSeen_ = attachmentsSeen_ || attachments_ > 0;
    }
    if (text.Failed()) FailUnreadable(text);
    if (previous && !scheduler.Failed()) dropUnclaimed();
    if (scheduler.Failed()) {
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

    // Into a database without downloaded rows the pages go straight into the file.
    DirectFirstWrite direct(db, "main", HoldsNoDownload(db));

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
    // The answer the tables already hold, as the last import left them: nothing to read or write,
    // and what is derived from them stays valid with the generation.
    const std::string answerDigest = answer.BodyDigest();
    RowCounts lastRows{};
    if (IsLastAnswer(databasePath_, generation, answerDigest, lastRows) && HoldsExactly(db, lastRows)) return true;
    // Its body went by as the tables' own, which they no longer are: there is nothing to read.
    if (answer.PassedOver()) return false;
    KnownTickets known;
    const bool differential = generation > 0 && LoadTicketDigests(databasePath_, generation, known) &&
                              HoldsExactly(db, RowsOf(known.tickets));
    PreviousDownload previous(std::move(known));
    if (!differential && !ClearDownloadedTables(db))
        FailDatabase(__LINE__, u"Couldn't flush the database file '%s'. SQL Error #%d: '%s'", db);
    const std::int64_t rowsWrittenBefore = db.RowsWritten();

    StatusText(u"Parsing Tickets...");
    const std::int32_t count = ReadTicketCount(answer);
    CheckCancel();
    ImportAll(answer, count, db, differential ? &previous : nullptr);
    // Nothing unverified is committed: a text cut short or changed on the way rolls it all back.
    if (!answer.Verified()) FailUnreadable(answer);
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
    const ImportDelta delta{generation, std::move(touched_)};
    const bool deltaKnown = differential && touchedKnown_ && nextGeneration != generation;
    if (conflicting_ == 0)
        SaveTicketDigests(databasePath_, nextGeneration, footprints_, previous.ForgetMark(),
                          FootprintsComplete() ? answerDigest : std::string(), deltaKnown ? &delta : nullptr);
    return true;
}

}  // namespace

namespace {

bool Import(XMLMgr& mgr, AnswerStream& answer, SyncStatus& status, const dvx::Event* cancel, XMLEventSink* sink) {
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

bool XMLMgr::ImportTickets(AnswerStream& answer, SyncStatus& status, const dvx::Event* cancel, XMLEventSink* sink) {
    return Import(*this, answer, status, cancel, sink);
}

}  // namespace DorvexMobile
