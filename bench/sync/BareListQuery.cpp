// The baseline of `dorvex tickets`: a plain program that prints the same bytes from the same
// files. It reads the names of statuses, priorities and staff from the stored login answer, runs
// the same list query with SQLite, reads the five listed columns of each row (numbers as numbers,
// texts as UTF-8) and prints them tab-separated, names in place of ids, as a script reads them.
// usage: bare_list_query DATABASE LOGIN_XML SQL
#include <pugixml.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using Names = std::unordered_map<int, std::string>;

// A cell on one line: tabs and line breaks become blanks.
std::string Cell(std::string_view text) {
    std::string cell(text);
    for (char& c : cell) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return cell;
}

Names ReadNames(const pugi::xml_node& login, const char* list, const char* id, const char* name) {
    Names names;
    for (pugi::xml_node entry : login.children(list)) {
        names.emplace(entry.child(id).text().as_int(-1), Cell(entry.child(name).text().get()));
    }
    return names;
}

// The name of an id; an id the login answer does not list shows as its number.
const std::string& NameOf(Names& names, int id) {
    auto found = names.find(id);
    if (found == names.end()) found = names.emplace(id, std::to_string(id)).first;
    return found->second;
}

void PutText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const std::size_t length = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    std::size_t from = 0;
    for (std::size_t at = 0; at < length; ++at) {
        if (text[at] != '\t' && text[at] != '\n' && text[at] != '\r') continue;
        std::fwrite(text + from, 1, at - from, stdout);
        std::fputc(' ', stdout);
        from = at + 1;
    }
    if (length > from) std::fwrite(text + from, 1, length - from, stdout);
}

void PutName(const std::string& name) { std::fwrite(name.data(), 1, name.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    pugi::xml_document login;
    if (!login.load_file(argv[2])) return 1;
    const pugi::xml_node root = login.child("login");
    Names statuses = ReadNames(root, "status", "ticketstatusid", "title");
    Names priorities = ReadNames(root, "priority", "priorityid", "title");
    Names owners = ReadNames(root, "staff", "staffid", "fullname");
    owners[0] = "- Unassigned -";

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, argv[3], -1, &statement, nullptr) != SQLITE_OK) return 1;
    int displayId = -1, status = -1, priority = -1, owner = -1, subject = -1;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const std::string_view name = sqlite3_column_name(statement, c);
        if (name == "ticketdisplayid") displayId = c;
        if (name == "ticketstatusid") status = c;
        if (name == "priorityid") priority = c;
        if (name == "ownerstaffid") owner = c;
        if (name == "subject") subject = c;
    }
    if (displayId < 0 || status < 0 || priority < 0 || owner < 0 || subject < 0) return 1;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        PutText(statement, displayId);
        std::fputc('\t', stdout);
        PutName(NameOf(statuses, sqlite3_column_int(statement, status)));
        std::fputc('\t', stdout);
        PutName(NameOf(priorities, sqlite3_column_int(statement, priority)));
        std::fputc('\t', stdout);
        PutName(NameOf(owners, sqlite3_column_int(statement, owner)));
        std::fputc('\t', stdout);
        PutText(statement, subject);
        std::fputc('\n', stdout);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rc == SQLITE_DONE ? 0 : 1;
}
