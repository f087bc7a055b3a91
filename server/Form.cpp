/*
 * Decodes form-encoded request bodies. ParseForm cuts the body at each "&" and splits each part at
 * its first "=". It then passes both halves through FormDecode, which turns "+" into a space and a
 * valid "%XY" into one byte.
 */
#include "server/Form.h"

namespace dvx::server {
namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string FormDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::map<std::string, std::string> ParseForm(std::string_view body) {
    std::map<std::string, std::string> fields;
    size_t pos = 0;
    // Using "<=" lets the loop visit an empty last part, which is then skipped. For "a=1&", the
    // second pass starts at pos 4, equal to the size, and then pos 5 ends the loop. An empty body
    // takes one pass and yields no fields.
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string_view::npos) end = body.size();
        std::string_view part = body.substr(pos, end - pos);
        if (!part.empty()) {
            size_t eq = part.find('=');
            std::string name = FormDecode(part.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : FormDecode(part.substr(eq + 1));
            // emplace leaves an existing key untouched, which is how the first value of a repeated
            // name wins.
            fields.emplace(std::move(name), std::move(value));
        }
        pos = end + 1;
    }
    return fields;
}

}  // namespace dvx::server
