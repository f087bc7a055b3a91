#pragma once
#include <string_view>

#include <pugixml.hpp>

#include "core/String.h"

namespace dvx {

// Node types as a DOM numbers them; FindChild compares against these.
enum XMLNodeType : int {
    kXMLElement = 1,
    kXMLText = 3,
    kXMLCDATA = 4,
    kXMLProcessingInstruction = 7,
    kXMLComment = 8,
};

// FindChild match flags.
enum XMLMatch : int {
    kXMLMatchName = 1,  // only honoured together with kXMLMatchType
    kXMLMatchType = 2,
};

// A reference to one node of a parsed document. It does not own the document: it is valid
// while the XMLParser that produced it is alive and has not loaded another text.
class XMLNode {
public:
    XMLNode() noexcept = default;
    explicit XMLNode(pugi::xml_node node) noexcept : node_(node) {}
    XMLNode(const XMLNode&) noexcept = default;
    XMLNode& operator=(const XMLNode&) noexcept = default;
    virtual ~XMLNode() = default;

    bool IsEmpty() const noexcept { return !node_; }

    // Searches the children from position `start` for the first one passing the requested tests
    // and stores it into `out`. Returns its position among all children the document keeps, or
    // -1 (leaving `out` unchanged). Readers walk all occurrences by passing the result plus one;
    // such a walk continues from the child found last, so it takes linear time, not quadratic.
    int FindChild(std::string_view name, int type, int flags, XMLNode& out, int start) const;
    int FindChild(const String& name, int type, int flags, XMLNode& out, int start) const;

    // A value element's text: its first CDATA section child joined with the CDATA sections that
    // follow it directly (a writer splits a "]]>" in the value across two sections). Empty when
    // there is none.
    String GetCDATAText() const;
    // The same without conversion, in UTF-8: a view into the document (valid as long as the node
    // is) when the value is one section, else into joined, which then holds the joined sections.
    std::string_view GetCDATAUtf8(std::string& joined) const;
    // The first CDATA section alone, for values that cannot hold "]]>" (Base64, numbers).
    std::string_view GetFirstCDATAUtf8() const noexcept;

    String GetName() const;

    pugi::xml_node Raw() const noexcept { return node_; }

private:
    pugi::xml_node node_;
    // The child the last search found and its position: where the next search may start.
    mutable pugi::xml_node lastFound_;
    mutable int lastFoundAt_ = -1;
};

// An element; a parser hands out its document element as one.
class XMLElement : public XMLNode {
public:
    using XMLNode::XMLNode;
    XMLElement() noexcept = default;
};

// Maps a pugixml node type to the DOM's numbering (0 for kinds a DOM reader never sees).
int DomNodeType(pugi::xml_node_type type) noexcept;

}  // namespace dvx
