#pragma once
#include <array>
#include <string>
#include <string_view>

namespace DorvexMobile {

// The texts one entry of the search index was made from (subject, display id, names, e-mail
// addresses, body), kept compressed beside it: the index holds no texts of its own, yet an entry
// can only be taken out again with the very texts it was made from, and a snippet is cut from them.
constexpr int kEntryTextCount = 5;
using EntryTexts = std::array<std::string, kEntryTextCount>;

// The texts, each of any bytes (a zero byte too), in a compressed form; empty when they could not
// be compressed.
std::string PackEntryTexts(const std::array<std::string_view, kEntryTextCount>& texts);

// The texts PackEntryTexts packed. False when packed is not such a form.
bool UnpackEntryTexts(std::string_view packed, EntryTexts& texts);

}  // namespace DorvexMobile
