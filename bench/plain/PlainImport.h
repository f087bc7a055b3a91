#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace plain {

// What a search looks at of one ticket.
struct Texts {
    long long id = 0;
    std::string subject, displayid, names, emails, body;
};

// The texts in a bare FTS5 table of a fresh file at path, in one transaction.
void BareIndex(const std::vector<Texts>& texts, const std::string& freshPath);

// Seconds each step of the plain import took.
struct Phases {
    double inflate = 0;  // digest check, buffer sized from the header, one inflate
    double rows = 0;     // cutting, parsing and inserting
    double commit = 0;
    double index = 0;    // the bare full-text index, when asked for
    long rowsWritten = 0;
};

// The download done plainly, as a careful programmer would without this project's design:
// the answer's header read, the compressed body's MD5 checked, the body inflated at once into a
// buffer of the size the header gives, cut into tickets, each ticket parsed by pugixml over
// UTF-8, its rows inserted through prepared statements with bound values into a fresh database
// file laid out as the project lays out its own (UTF-8, 16 KiB pages; SQLite's default rollback
// journal), in one transaction. With an index path, the texts a search looks at (per ticket: its
// subject, display id, names, addresses and the contents of its posts and notes) then go into a
// bare FTS5 table in a fresh file of that name, in one transaction.
// Throws std::runtime_error when anything fails.
Phases Import(const unsigned char* framed, std::size_t size, const std::string& freshDatabasePath,
              const std::string& freshIndexPath = {});

}  // namespace plain
