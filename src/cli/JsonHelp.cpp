#include <ostream>

#include "cli/Command.h"

namespace dvx::cli {

extern const char* const kJsonSchemaText;

void PrintJsonHelp(std::ostream& out) {
    out << "The --json options of sync, tickets, show, pending and lists print one JSON document on\n"
           "standard output (UTF-8, one line). Field names are the database's column names where a\n"
           "field is a column; every time is given twice, NAME in seconds since 1970 and NAME_iso as\n"
           "ISO 8601 text in UTC (0 and null when there is none). The JSON Schema below describes each\n"
           "command's document; it is installed as dorvex-json.schema.json beside json.md.\n\n"
        << kJsonSchemaText;
}

}  // namespace dvx::cli
