#pragma once
#include <cstdint>

#include "core/String.h"

namespace dvx {

// The parse error of a document's last load.
class XMLError {
public:
    virtual ~XMLError() = default;

    std::uint32_t code = 0;  // the parser's own status code
    std::int32_t line = 0;   // 1-based line of the error
    std::int32_t column = 0; // 1-based character position in that line
    String reason;           // the parser's description
    String source;           // the text of the offending line
};

// "XML Error #%08X: '%s' at line %d, column %d."
String FormatXMLError(const XMLError& error);
// The same with " Source = '%s'" added, for readers that want the offending text.
String FormatXMLErrorWithSource(const XMLError& error);

}  // namespace dvx
