// The baseline of `dorvex tickets`: a plain program that runs the same list query with SQLite,
// reads every value of every row as text and prints the five listed fields, tab-separated.
// usage: bare_list_query DATABASE SQL
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, argv[2], -1, &statement, nullptr) != SQLITE_OK) return 1;
    const int columns = sqlite3_column_count(statement);
    std::vector<int> shown;
    for (const char* name : {"ticketdisplayid", "ticketstatusid", "priorityid", "ownerstaffid", "subject"}) {
        for (int c = 0; c < columns; ++c) {
            if (std::strcmp(sqlite3_column_name(statement, c), name) == 0) shown.push_back(c);
        }
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::size_t bytes = 0;
        for (int c = 0; c < columns; ++c) {
            sqlite3_column_text(statement, c);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto* text = sqlite3_column_text(statement, shown[i]);
            std::fputs(text ? reinterpret_cast<const char*>(text) : "", stdout);
            std::fputc(i + 1 < shown.size() ? '\t' : '\n', stdout);
        }
        if (bytes == static_cast<std::size_t>(-1)) return 3;  // keeps the reads
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rc == SQLITE_DONE ? 0 : 1;
}
