#pragma once
#include <cstdint>
#include <string_view>

#include "core/String.h"
#include "core/Event.h"
#include "exchange/XMLNode.h"
#include "exchange/XMLParser.h"

namespace DorvexMobile {
struct SyncStatus;
}

namespace DorvexMobile {

// Readers of the values of received documents. Every value sits in a CDATA section; an element
// written as plain text reads as empty.

// The usual decimal reading of a leading integer: blanks, a sign, digits; no digits give 0.
// Values beyond 32 bits are clamped.
std::int32_t ReadInteger(std::u16string_view text) noexcept;
std::int32_t ReadInteger(std::string_view utf8) noexcept;
// True exactly when the text is "1".
inline bool ReadFlag(std::u16string_view text) noexcept { return text == u"1"; }
// "#RRGGBB" as red | green << 8 | blue << 16; a pair that is not hexadecimal gives the value of
// its leading hexadecimal digits; missing characters read as 0.
std::uint32_t ReadColour(std::u16string_view text) noexcept;

// The first child element of that name; false when there is none.
bool FindElement(const dvx::XMLNode& parent, std::string_view name, dvx::XMLNode& out);
// The CDATA value of the first child element of that name; false when there is no such child.
bool ReadChild(const dvx::XMLNode& parent, std::string_view name, dvx::String& value);

// Calls visit(child) for every child element of that name, in document order, testing the cancel
// event (when given) before each; false when the cancel event stopped the walk.
template <typename Visit>
bool ForEachChildElement(const dvx::XMLNode& parent, std::string_view name, const dvx::Event* cancel, Visit visit) {
    constexpr int kByName = dvx::kXMLMatchType | dvx::kXMLMatchName;
    dvx::XMLNode child;
    for (int at = parent.FindChild(name, dvx::kXMLElement, kByName, child, 0); at >= 0;
         at = parent.FindChild(name, dvx::kXMLElement, kByName, child, at + 1)) {
        if (cancel && cancel->IsSet()) return false;
        visit(child);
    }
    return true;
}

// How the readers of whole answers begin: load the text, then test the cancel event.
enum class AnswerLoad { Loaded, Failed, Canceled };
// On failure the status holds "Failed to parse XML" and the formatted parse error; on a cancel,
// the cancellation.
AnswerLoad LoadAnswer(dvx::XMLParser& parser, std::u16string_view text, SyncStatus& status,
                      const dvx::Event* cancel);

}  // namespace DorvexMobile
