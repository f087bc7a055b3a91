#include <ostream>
#include <string_view>

#include "cli/Command.h"

namespace dvx::cli {

extern const char* const kJsonSchemaText;

// The schema alone, so that "dorvex help json > schema.json" is the file a validator takes; what
// the documents mean is told in the overview and in json.md.
void PrintJsonHelp(std::ostream& out) {
    const std::string_view schema = kJsonSchemaText;
    out << schema;
    if (schema.empty() || schema.back() != '\n') out << '\n';
}

}  // namespace dvx::cli
