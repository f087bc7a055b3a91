#pragma once
#include <cstddef>
#include <string_view>

#include <pugixml.hpp>

#include "core/String.h"
#include "exchange/XMLError.h"
#include "exchange/XMLNode.h"

namespace dvx {

// One parsed document. Kept nodes: elements, non-blank text, CDATA sections, comments and
// processing instructions (whitespace-only text between elements is dropped, as in a DOM),
// so child positions count exactly those.
class XMLParser {
public:
    XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;
    virtual ~XMLParser();

    // Nothing to start on this platform; kept so that readers follow one sequence everywhere.
    bool Initialize() noexcept { return true; }

    bool LoadXML(std::u16string_view text);
    bool LoadXML(const char16_t* text) { return LoadXML(std::u16string_view(text ? text : u"")); }
    bool LoadXML(const String& text) { return LoadXML(text.View()); }
    // UTF-8 text; the parser keeps its own copy.
    bool LoadXMLUtf8(std::string_view text);

    bool GetParseError(XMLError& error) const;
    bool GetRootElement(XMLElement& root) const;

private:
    pugi::xml_document document_;
    XMLError error_;
    bool failed_ = false;
};

}  // namespace dvx
