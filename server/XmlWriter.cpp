/*
 * Appends XML text directly to the caller's string: tags are written with their names unescaped,
 * and values go inside CDATA sections.
 */
#include "server/XmlWriter.h"

namespace dvx::server {

void XmlWriter::Declaration() { out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"; }

void XmlWriter::Open(std::string_view name) {
    out_ += '<';
    out_ += name;
    out_ += '>';
}

void XmlWriter::Close(std::string_view name) {
    out_ += "</";
    out_ += name;
    out_ += '>';
}

void XmlWriter::Value(std::string_view name, std::string_view text) {
    Open(name);
    out_ += "<![CDATA[";
    size_t pos = 0;
    // Each "]]>" is cut after its "]]", which closes the current section; a new section opens and
    // begins with the ">". For example, "a]]>b" becomes "a]]" + "]]><![CDATA[" + ">b".
    for (size_t end; (end = text.find("]]>", pos)) != std::string_view::npos; pos = end + 2) {
        out_.append(text.substr(pos, end + 2 - pos));
        out_ += "]]><![CDATA[";
    }
    out_.append(text.substr(pos));
    out_ += "]]>";
    Close(name);
}

void XmlWriter::Value(std::string_view name, int64_t number) {
    Value(name, std::to_string(number));
}

}  // namespace dvx::server
