#pragma once
#include <cstddef>
#include <string>

namespace plain {

// Seconds each step of the plain import took.
struct Phases {
    double inflate = 0;  // digest check, buffer sized from the header, one inflate
    double rows = 0;     // cutting, parsing and inserting
    double commit = 0;
    long rowsWritten = 0;
};

// The download done plainly, as a careful programmer would without this project's design:
// the answer's header read, the compressed body's MD5 checked, the body inflated at once into a
// buffer of the size the header gives, cut into tickets, each ticket parsed by pugixml over
// UTF-8, its rows inserted through prepared statements with bound values into a fresh database
// file with SQLite's defaults (rollback journal, default page size), in one transaction.
// Throws std::runtime_error when anything fails.
Phases Import(const unsigned char* framed, std::size_t size, const std::string& freshDatabasePath);

}  // namespace plain
