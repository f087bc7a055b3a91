/*
 * Wraps pugixml nodes behind a DOM-style interface, mapping node kinds to DOM type numbers.
 * FindChild walks children by position and remembers, in the searched node, the child it found
 * last, so successive calls with a growing start resume there. The CDATA readers return a value's
 * first CDATA child, or that section joined with the CDATA siblings directly after it.
 */
#include "exchange/XMLNode.h"

namespace dvx {

int DomNodeType(pugi::xml_node_type type) noexcept {
    switch (type) {
        case pugi::node_element: return kXMLElement;
        case pugi::node_pcdata: return kXMLText;
        case pugi::node_cdata: return kXMLCDATA;
        case pugi::node_pi: return kXMLProcessingInstruction;
        case pugi::node_comment: return kXMLComment;
        default: return 0;
    }
}

int XMLNode::FindChild(std::string_view name, int type, int flags, XMLNode& out, int start) const {
    if (!node_ || start < 0) return -1;
    const bool matchType = (flags & kXMLMatchType) != 0;
    // A name is only ever compared once the type has matched; a name-only search finds nothing.
    const bool matchName = (flags & kXMLMatchName) != 0;
    if (!matchType) return -1;
    int index = 0;
    pugi::xml_node child = node_.first_child();
    // The remembered child is used only when its position is at or before start: a find at 4
    // followed by a search from 5 resumes at index 4 and steps once, rather than walking from the
    // first child.
    if (lastFound_ && lastFoundAt_ <= start) {
        child = lastFound_;
        index = lastFoundAt_;
    }
    for (; child && index < start; child = child.next_sibling()) ++index;
    for (; child; child = child.next_sibling(), ++index) {
        if (DomNodeType(child.type()) != type) continue;
        if (matchName && name != child.name()) continue;
        // Only a successful search moves the remembered child; out receives a fresh node with no
        // remembered child of its own.
        lastFound_ = child;
        lastFoundAt_ = index;
        out = XMLNode(child);
        return index;
    }
    return -1;
}

int XMLNode::FindChild(const String& name, int type, int flags, XMLNode& out, int start) const {
    return FindChild(name.ToUtf8(), type, flags, out, start);
}

namespace {

pugi::xml_node FirstCDATA(pugi::xml_node node) noexcept {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_cdata) return child;
    }
    return {};
}

}  // namespace

std::string_view XMLNode::GetFirstCDATAUtf8() const noexcept {
    const pugi::xml_node first = FirstCDATA(node_);
    return first ? std::string_view(first.value()) : std::string_view();
}

std::string_view XMLNode::GetCDATAUtf8(std::string& joined) const {
    const pugi::xml_node first = FirstCDATA(node_);
    if (!first) return {};
    pugi::xml_node next = first.next_sibling();
    // A single section is returned as a view into the document, leaving joined untouched.
    if (!next || next.type() != pugi::node_cdata) return first.value();
    joined = first.value();
    // Joining stops at the first sibling that is not CDATA, so sections "a]]" and ">b" give
    // "a]]>b".
    for (; next && next.type() == pugi::node_cdata; next = next.next_sibling()) joined += next.value();
    return joined;
}

String XMLNode::GetCDATAText() const {
    std::string joined;
    const std::string_view utf8 = GetCDATAUtf8(joined);
    return utf8.empty() ? String() : String::FromUtf8(utf8);
}

String XMLNode::GetName() const { return node_ ? String::FromUtf8(node_.name()) : String(); }

}  // namespace dvx
