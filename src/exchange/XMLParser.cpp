/*
 * Loads text into a pugixml document that keeps comments and processing instructions, and turns a
 * failure into an XMLError with code, reason, line, column and line text. UTF-16 input is first
 * converted to UTF-8, so error positions are located in that UTF-8 text. A load that parses but
 * yields no element also counts as failed. GetRootElement refuses after a failed load, and
 * GetParseError copies the last load's error and always returns true.
 */
#include "exchange/XMLParser.h"

namespace dvx {
namespace {

// What a DOM keeps: CDATA, comments and processing instructions; blank text is dropped.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Line, column and line text of a byte offset, counted in characters as a reader sees them.
void LocateError(std::string_view text, std::size_t offset, XMLError& error) {
    // The offset is clamped, so an offset past the end locates the end of the text.
    if (offset > text.size()) offset = text.size();
    std::size_t lineStart = 0;
    std::int32_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    std::int32_t column = 1;
    for (std::size_t i = lineStart; i < offset; ++i) {
        // Continuation bytes are skipped so each UTF-8 character counts once: in the line bytes C3
        // A9 3C, the "<" at byte 2 is column 2.
        if (!IsContinuationByte(text[i])) ++column;
    }
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view lineText = text.substr(lineStart, lineEnd - lineStart);
    // The carriage return of a CRLF line is left out of the source text.
    if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
    error.line = line;
    error.column = column;
    error.source = String::FromUtf8(lineText);
}

}  // namespace

XMLParser::XMLParser() = default;
XMLParser::~XMLParser() = default;

bool XMLParser::LoadXML(std::u16string_view text) {
    const std::string utf8 = ToUtf8(text);
    return LoadXMLUtf8(utf8);
}

bool XMLParser::LoadXMLUtf8(std::string_view text) {
    // Resetting first keeps an old error from surviving a later successful load.
    error_ = XMLError();
    const pugi::xml_parse_result result =
        document_.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    // A text without any element is not a document, whatever the parser thinks of it.
    failed_ = !result || !document_.document_element();
    if (failed_) {
        error_.code = static_cast<std::uint32_t>(result ? pugi::status_no_document_element : result.status);
        error_.reason = String::FromUtf8(result ? "No document element found" : result.description());
        // With no element the position reported is the end of the text, so the error points at its
        // last line.
        LocateError(text, result ? text.size() : static_cast<std::size_t>(result.offset), error_);
    }
    return !failed_;
}

bool XMLParser::GetParseError(XMLError& error) const {
    error.code = error_.code;
    error.line = error_.line;
    error.column = error_.column;
    error.reason = error_.reason;
    error.source = error_.source;
    return true;
}

bool XMLParser::GetRootElement(XMLElement& root) const {
    if (failed_) return false;
    const pugi::xml_node element = document_.document_element();
    if (!element) return false;
    root = XMLElement(element);
    return true;
}

String FormatXMLError(const XMLError& error) {
    String text;
    text.Format(u"XML Error #%08X: '%s' at line %d, column %d.", error.code, error.reason, error.line,
                error.column);
    return text;
}

String FormatXMLErrorWithSource(const XMLError& error) {
    String text;
    text.Format(u"XML Error #%08X: '%s' at line %d, column %d. Source = '%s'", error.code, error.reason,
                error.line, error.column, error.source);
    return text;
}

}  // namespace dvx
