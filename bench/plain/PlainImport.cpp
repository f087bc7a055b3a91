/*
 * Reads a framed answer, checks the digest of its compressed body, inflates it, and cuts it into
 * <ticket> elements. Each element is parsed with pugixml, and its ticket, post, note and billing
 * rows go into a fresh SQLite file through four prepared statements, all in one transaction, with
 * each phase timed. A form string maps a record's entry children, in order, to bound parameters,
 * and Row walks the string and the entries together. When an index path is given, the searchable
 * texts of each ticket are gathered during the same pass and then handed to BareIndex, which fills
 * a bare FTS5 table in a second fresh file. SQLite failures go through Check and come out as
 * std::runtime_error.
 */
#include "PlainImport.h"

#include <openssl/evp.h>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plain {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds elapsed since start on the steady clock, as a double; 1500 ms gives 1.5.
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// SQLITE_DONE and SQLITE_ROW are accepted besides SQLITE_OK, so the result of sqlite3_step can be
// passed straight in. Any other code throws with the connection's message, or with "sqlite" when
// there is no connection.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(db ? sqlite3_errmsg(db) : "sqlite");
}

// 'n' binds a number, 't' a text, 'T' the ticket creator, 'P' the post creator.
constexpr const char* kTicketForms = "ntnnnnnnnttttntnnnnnntnnnnnnnTnnnnt";
// Each form string holds one letter per value its statement binds from the record. The ticket form
// has 35 letters for the 35 placeholders before the literal 0. The post, note and billing forms
// have 13, 5 and 6 letters and leave one placeholder for the ticket id that Row binds first.
constexpr const char* kPostForms = "nntttnnnnPnnt";
constexpr const char* kNoteForms = "nnttt";
constexpr const char* kBillingForms = "nntnnt";

// For tickets, "staff" gives 0, "client" 1 and anything else 2. Posts also know "thirdparty" (2)
// and "recipient" (3), and any other word gives 4, so an unknown post creator never shares a
// number with a known one.
long long Creator(const char* text, bool post) {
    if (!std::strcmp(text, "staff")) return 0;
    if (!std::strcmp(text, "client")) return 1;
    if (!post) return 2;
    if (!std::strcmp(text, "thirdparty")) return 2;
    if (!std::strcmp(text, "recipient")) return 3;
    return 4;
}

// The value of a record's entry at position at, or "".
const char* EntryAt(pugi::xml_node record, int at) {
    // Counts at down over entry children only, passing over other child elements, so 0 returns the
    // first entry. A negative or too large position runs off the end and yields "".
    for (pugi::xml_node entry = record.child("entry"); entry; entry = entry.next_sibling("entry"))
        if (at-- == 0) return entry.child_value();
    return "";
}

// The old file is removed first because SQLite applies encoding and page_size only to a database
// that has no content yet.
void Open(const std::string& path, sqlite3*& db) {
    std::remove(path.c_str());
    Check(sqlite3_open(path.c_str(), &db), db);
    Check(sqlite3_exec(db, "PRAGMA encoding = 'UTF-8'; PRAGMA page_size = 16384", nullptr, nullptr, nullptr), db);
}

// The optional ticketid goes to parameter 1 and the entries follow it. 'n' entries go through
// strtoll, so non-numeric text becomes 0. Returns false without stepping when the record has fewer
// entries than forms has letters; surplus entries are ignored. For example, a note with entries 7,
// 1700000000, Ann, hello, internal binds the ticket id and then 7, 1700000000 and three texts into
// parameters 2 to 6.
bool Row(sqlite3_stmt* insert, sqlite3* db, pugi::xml_node record, const char* forms, const char* ticketid) {
    // Reset readies the statement for another step. Bindings from the previous row stay until each
    // parameter is rebound below.
    sqlite3_reset(insert);
    int parameter = 1;
    if (ticketid) sqlite3_bind_int64(insert, parameter++, std::strtoll(ticketid, nullptr, 10));
    const std::size_t columns = std::strlen(forms);
    std::size_t at = 0;
    for (pugi::xml_node entry = record.child("entry"); entry && at < columns; entry = entry.next_sibling("entry"), ++at) {
        const char* value = entry.child_value();
        switch (forms[at]) {
            case 'n': sqlite3_bind_int64(insert, parameter++, std::strtoll(value, nullptr, 10)); break;
            // SQLITE_STATIC holds because the text lives in the pugixml tree, which is not
            // reloaded until this row has been stepped.
            case 't': sqlite3_bind_text(insert, parameter++, value, -1, SQLITE_STATIC); break;
            case 'T': sqlite3_bind_int64(insert, parameter++, Creator(value, false)); break;
            case 'P': sqlite3_bind_int64(insert, parameter++, Creator(value, true)); break;
        }
    }
    // Stepping here would insert the previous row's leftover bindings in the places this record
    // did not reach.
    if (at < columns) return false;
    Check(sqlite3_step(insert), db);
    return true;
}

// The 16-byte MD5 result is spelled as 32 lower-case hex digits, high nibble first, so a byte 0xA5
// becomes "a5". The header digest is compared as text, so it must be lower case too.
std::string Md5Hex(const unsigned char* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) != 1) throw std::runtime_error("md5");
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

}  // namespace

// Inserts every Texts as one row keyed by its id. The BEGIN is sent with the CREATE and the COMMIT
// comes at the end, so all rows share one transaction. A repeated id makes the step fail and
// throw.
void BareIndex(const std::vector<Texts>& texts, const std::string& path) {
    sqlite3* db = nullptr;
    Open(path, db);
    // owner closes the connection on every way out, including a throw from Check.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(db, &sqlite3_close);
    // remove_diacritics 2 folds accented letters to their base letters, so "deja" matches "déjà".
    Check(sqlite3_exec(db, "BEGIN; CREATE VIRTUAL TABLE t USING fts5(subject, displayid, names, emails, body,"
                           " tokenize = 'unicode61 remove_diacritics 2')",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t(rowid, subject, displayid, names, emails, body) VALUES (?,?,?,?,?,?)",
                             -1, &insert, nullptr),
          db);
    for (const Texts& t : texts) {
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, t.id);
        const std::string* fields[] = {&t.subject, &t.displayid, &t.names, &t.emails, &t.body};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_text(insert, i + 2, fields[i]->data(), static_cast<int>(fields[i]->size()), SQLITE_STATIC);
        Check(sqlite3_step(insert), db);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

Phases Import(const unsigned char* framed, std::size_t size, const std::string& freshDatabasePath,
              const std::string& freshIndexPath) {
    Phases phases;
    // The inflate phase also covers header parsing and the digest check.
    auto start = Clock::now();
    // compressed;md5 sent;md5 inflated;length sent;length inflated;body
    std::string_view header(reinterpret_cast<const char*>(framed), size);
    // For example, "compressed;<md5>;<md5>;120;500;" followed by 120 compressed bytes leaves the
    // five values in fields and at on the first body byte.
    std::string_view fields[5];
    std::size_t at = 0;
    for (auto& field : fields) {
        const std::size_t semicolon = header.find(';', at);
        if (semicolon == std::string_view::npos) throw std::runtime_error("header");
        field = header.substr(at, semicolon - at);
        at = semicolon + 1;
    }
    // A missing or non-numeric length becomes 0 through strtoull.
    const std::size_t sent = std::strtoull(std::string(fields[3]).c_str(), nullptr, 10);
    const std::size_t inflated = std::strtoull(std::string(fields[4]).c_str(), nullptr, 10);
    // at + sent must fit within size, so the digest and the inflate never read past the buffer.
    // Bytes after the body are ignored.
    if (fields[0] != "compressed" || at + sent > size) throw std::runtime_error("header");
    // The digest of the sent bytes, fields[1], is checked before any inflating, so a corrupt body
    // is never inflated.
    if (Md5Hex(framed + at, sent) != fields[1]) throw std::runtime_error("digest");
    std::unique_ptr<char[]> text(new char[inflated]);
    // uncompress reads got as the capacity and overwrites it with the count produced. A body
    // larger than the header's length fails with Z_BUF_ERROR and throws.
    uLongf got = static_cast<uLongf>(inflated);
    if (uncompress(reinterpret_cast<Bytef*>(text.get()), &got, framed + at, static_cast<uLong>(sent)) != Z_OK)
        throw std::runtime_error("inflate");
    // answer borrows text's buffer, which lives until Import returns.
    const std::string_view answer(text.get(), got);
    phases.inflate = Since(start);

    start = Clock::now();
    sqlite3* db = nullptr;
    // The CREATE statements run in autocommit. The trailing BEGIN opens the one transaction that
    // holds every insert until the COMMIT below.
    Open(freshDatabasePath, db);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(db, &sqlite3_close);
    Check(sqlite3_exec(db,
                       "CREATE TABLE tickets (ticketid int PRIMARY KEY,ticketdisplayid varchar,isnew int(1),"
                       "departmentid int,ticketstatusid int,priorityid int,emailqueueid int,userid int,ownerstaffid int,"
                       "fullname varchar,email varchar,lastreplier varchar,subject varchar,dateline int,displaydate varchar,"
                       "lastactivity int,laststaffreplytime int,slaplanid int,ticketslaplanid int,duetime int,"
                       "totalreplies int,ipaddress varchar,flagtype int,hasnotes int(1),hasattachments int(1),"
                       "isemailed int(1),edited int(1),editedbystaffid int,editeddateline int,creator int,hasdraft int(1),"
                       "hasbilling int(1),isphonecall int(1),isescalated int(1),phoneno varchar,wantatt int(1));"
                       "CREATE TABLE ticketposts (ticketid int,ticketpostid int PRIMARY KEY,dateline int,displaydate varchar,"
                       "fullname varchar,email varchar,hasattachments int(1),edited int(1),editedbystaffid int,"
                       "editeddateline int,creator int,isemailed int(1),staffid int,contents mediumtext);"
                       "CREATE TABLE notes (ticketid int,ticketnoteid int PRIMARY KEY,dateline int,fullname varchar,"
                       "contents text,type varchar);"
                       "CREATE TABLE billing (ticketid int,timetrackid int,dateline int,creatorname varchar,timespent int,"
                       "timebillable int,notes text);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db);
    // The order matches the forms given to Row below: tickets, posts, notes, billing. The tickets
    // statement fills its last column, wantatt, with a literal 0.
    const char* sql[4] = {
        "INSERT INTO tickets VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)",
        "INSERT INTO ticketposts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", "INSERT INTO notes VALUES (?,?,?,?,?,?)",
        "INSERT INTO billing VALUES (?,?,?,?,?,?,?)"};
    sqlite3_stmt* inserts[4] = {};
    for (int i = 0; i < 4; ++i) Check(sqlite3_prepare_v2(db, sql[i], -1, &inserts[i], nullptr), db);

    std::vector<Texts> texts;
    pugi::xml_document document;
    // Tickets are found by plain text search, so each load_buffer parses one ticket rather than
    // the whole answer. open moves past each closing tag at the end of the loop body.
    for (std::size_t open = answer.find("<ticket>"); open != std::string_view::npos;
         open = answer.find("<ticket>", open)) {
        const std::size_t close = answer.find("</ticket>", open);
        if (close == std::string_view::npos) throw std::runtime_error("unclosed ticket");
        // 9 is the length of "</ticket>", so the slice ends just after the closing tag.
        const std::size_t end = close + 9;
        // Each load replaces the previous tree, and with it every pointer into the last ticket. By
        // then all of that ticket's rows have been stepped.
        if (!document.load_buffer(answer.data() + open, end - open, pugi::parse_default, pugi::encoding_utf8))
            throw std::runtime_error("xml");
        const pugi::xml_node ticket = document.first_child();
        // The first entry is the ticket id. The pointer stays valid while this tree is loaded and
        // is bound into every child row.
        const char* ticketid = ticket.child("entry").child_value();
        // Row's bool adds 1 for an inserted row and 0 for a skipped one.
        phases.rowsWritten += Row(inserts[0], db, ticket, kTicketForms, nullptr);
        for (pugi::xml_node post : ticket.children("post")) phases.rowsWritten += Row(inserts[1], db, post, kPostForms, ticketid);
        for (pugi::xml_node note : ticket.children("note")) phases.rowsWritten += Row(inserts[2], db, note, kNoteForms, ticketid);
        for (pugi::xml_node bill : ticket.children("billing"))
            phases.rowsWritten += Row(inserts[3], db, bill, kBillingForms, ticketid);
        if (!freshIndexPath.empty()) {
            Texts& t = texts.emplace_back();
            t.id = std::strtoll(ticketid, nullptr, 10);
            // Positions follow the tables' columns. For the ticket, 12 is subject, 1 display id, 9
            // and 11 full name and last replier, and 10 email. For a post, 3, 4 and 12 are name,
            // email and contents; for a note, 2 and 3 are name and contents.
            t.subject = EntryAt(ticket, 12);
            t.displayid = EntryAt(ticket, 1);
            t.names = std::string(EntryAt(ticket, 9)) + ' ' + EntryAt(ticket, 11);
            t.emails = EntryAt(ticket, 10);
            for (pugi::xml_node post : ticket.children("post")) {
                (t.names += ' ') += EntryAt(post, 3);
                (t.emails += ' ') += EntryAt(post, 4);
                (t.body += '\n') += EntryAt(post, 12);
            }
            for (pugi::xml_node note : ticket.children("note")) {
                (t.names += ' ') += EntryAt(note, 2);
                // Notes carry no address, yet a space is still added, as the benchmark's TheTexts
                // also does with its empty note address.
                t.emails += ' ';
                (t.body += '\n') += EntryAt(note, 3);
            }
        }
        open = end;
    }
    // The rows phase ends once the statements are finalized; the commit is timed apart.
    for (sqlite3_stmt* insert : inserts) sqlite3_finalize(insert);
    phases.rows = Since(start);

    start = Clock::now();
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    // Closing the connection is counted in the commit phase.
    owner.reset();
    phases.commit = Since(start);
    if (!freshIndexPath.empty()) {
        start = Clock::now();
        // The index is filled only after the database is committed and closed, from the texts held
        // in memory.
        BareIndex(texts, freshIndexPath);
        phases.index = Since(start);
    }
    return phases;
}

}  // namespace plain
