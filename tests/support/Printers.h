#pragma once
#include <ostream>

#include "core/Exception.h"
#include "core/String.h"

// GoogleTest printers for the project's types, so failures show readable text.
namespace dvx {
inline void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
inline void PrintTo(const Exception& e, std::ostream* os) {
    *os << "Exception{" << ToUtf8(e.GetSource()) << ':' << e.GetLine() << " \"" << ToUtf8(e.GetMessage())
        << "\" 0x" << std::hex << e.GetCode() << std::dec << '}';
}
}  // namespace dvx
