/*
 * JsonReader turns the text into a tree of Json values by recursive descent from Value, throwing
 * at the first fault. SchemaCheck walks a value and a schema node together in Visit, following
 * $ref into the schema's $defs and descending through object members and array elements. It
 * appends each mismatch with its path instead of stopping. The reader references its text only
 * during Read; the checker references the schema Json, which must outlive it.
 */
#pragma once
// A small JSON reader and a checker for the part of JSON Schema that dorvex's schema uses:
// $ref into $defs, type, enum, const, required, properties, additionalProperties false, items
// and oneOf. For tests only.
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dvx::test {

// One node of any kind; only the fields for its kind are filled.
struct Json {
    enum class Kind { Null, Bool, Integer, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    // Integers and fractions are both held as double; kind Integer only records that the literal
    // had no '.', 'e', 'E', '+' or inner '-'.
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;  // in document order

    // Linear search returning the first match, so with duplicate keys the earlier one wins;
    // returns nullptr when the name is absent or this is not an object.
    const Json* Member(const std::string& name) const {
        for (const auto& [key, value] : members) {
            if (key == name) return &value;
        }
        return nullptr;
    }
};

class JsonReader {
public:
    // Throws std::runtime_error naming the offset of the first fault; the whole text must be one value.
    static Json Read(const std::string& text) {
        JsonReader reader(text);
        Json value = reader.Value();
        reader.Blank();
        // Trailing whitespace is skipped first, so "1 " reads, but "1 2" fails with text after the
        // value at offset 2.
        if (reader.at_ != text.size()) reader.Fail("text after the value");
        return value;
    }

private:
    // Keeps a reference to the text; Read's text outlives the reader.
    explicit JsonReader(const std::string& text) : s_(text) {}

    [[noreturn]] void Fail(const std::string& what) const {
        // The offset counts bytes from the start of the text, up to where the fault was found.
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
    }
    void Blank() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    // Skips whitespace before looking; on a mismatch the whitespace stays consumed but the
    // character does not.
    bool Take(char c) {
        Blank();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(std::string("'") + c + "' expected");
    }
    // Unlike Take, does not skip whitespace; Value calls Blank before trying words.
    bool Word(const char* word) {
        const std::string w(word);
        if (s_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    // Encodes a code point as UTF-8; for example, 0xE9 becomes 0xC3 0xA9.
    static void Append(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    std::uint32_t Hex4() {
        if (at_ + 4 > s_.size()) Fail("short \\u escape");
        // Reads exactly the next four characters as hexadecimal.
        const std::uint32_t value = static_cast<std::uint32_t>(std::stoul(s_.substr(at_, 4), nullptr, 16));
        at_ += 4;
        return value;
    }
    // Starts at the opening quote, after any whitespace, and leaves at_ just past the closing
    // quote.
    std::string String() {
        Expect('"');
        std::string out;
        while (true) {
            if (at_ >= s_.size()) Fail("unterminated string");
            const char c = s_[at_++];
            if (c == '"') return out;
            // Raw control characters must be escaped inside JSON strings, so a literal tab is
            // rejected while \t is accepted.
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) Fail("unterminated escape");
            const char e = s_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = Hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && Word("\\u")) cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
                    Append(out, cp);
                    break;
                }
                default: Fail("bad escape");
            }
        }
    }
    Json Value() {
        Blank();
        Json v;
        if (at_ >= s_.size()) Fail("value expected");
        const char c = s_[at_];
        if (c == '{') {
            ++at_;
            v.kind = Json::Kind::Object;
            // An empty object returns at once. Otherwise members are read while a comma follows,
            // so a trailing comma makes the next String fail.
            if (Take('}')) return v;
            do {
                Blank();
                std::string key = String();
                Expect(':');
                v.members.emplace_back(std::move(key), Value());
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            ++at_;
            v.kind = Json::Kind::Array;
            if (Take(']')) return v;
            // Each element goes through Value, so "[1,]" fails with value expected at the ']'.
            do v.items.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = String();
        } else if (Word("true") || Word("false")) {
            v.kind = Json::Kind::Bool;
            // After Word, the last two characters tell the words apart: "true" ends in "ue",
            // "false" in "se".
            v.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
        } else if (Word("null")) {
            v.kind = Json::Kind::Null;
        } else {
            // Anything else is read as a number: an optional '-', then any run of digits, '.',
            // 'e', 'E', '+' and '-', handed to std::stod.
            const std::size_t start = at_;
            if (s_[at_] == '-') ++at_;
            bool fraction = false;
            while (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '.' ||
                                       s_[at_] == 'e' || s_[at_] == 'E' || s_[at_] == '+' || s_[at_] == '-')) {
                // Any non-digit after the sign makes it a Number, so "-12" is an Integer but "1.0"
                // and "1e3" are Numbers.
                fraction = fraction || !std::isdigit(static_cast<unsigned char>(s_[at_]));
                ++at_;
            }
            // An empty run or a lone '-' means no value starts here, as at a stray letter.
            if (at_ == start || (at_ == start + 1 && s_[start] == '-')) Fail("value expected");
            v.kind = fraction ? Json::Kind::Number : Json::Kind::Integer;
            v.number = std::stod(s_.substr(start, at_ - start));
        }
        return v;
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

// Checks a document against a definition of a schema; returns what does not fit, each with the
// path of the value ("$.ticket.owner: ..."). Empty when it fits.
class SchemaCheck {
public:
    // Holds a reference, so the schema Json must outlive the checker.
    explicit SchemaCheck(const Json& schema) : schema_(schema) {}

    // definition is a node of the schema, such as one returned by Definition; faults accumulate
    // across the whole walk.
    std::vector<std::string> Check(const Json& value, const Json& definition) const {
        std::vector<std::string> faults;
        Visit(value, definition, "$", faults);
        return faults;
    }
    // Looks up name in the top-level $defs; returns nullptr when either is missing.
    const Json* Definition(const std::string& name) const {
        const Json* defs = schema_.Member("$defs");
        return defs ? defs->Member(name) : nullptr;
    }

private:
    static bool HasType(const Json& value, const std::string& type) {
        switch (value.kind) {
            case Json::Kind::Null: return type == "null";
            case Json::Kind::Bool: return type == "boolean";
            // An Integer also counts as a number, but a Number such as 1.0 is not an integer.
            case Json::Kind::Integer: return type == "integer" || type == "number";
            case Json::Kind::Number: return type == "number";
            case Json::Kind::String: return type == "string";
            case Json::Kind::Array: return type == "array";
            case Json::Kind::Object: return type == "object";
        }
        return false;
    }
    // Values of different kinds never match, so Integer 1 and Number 1.0 differ; only scalars are
    // compared, so arrays and objects match nothing.
    static bool Same(const Json& a, const Json& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Json::Kind::String) return a.text == b.text;
        if (a.kind == Json::Kind::Integer || a.kind == Json::Kind::Number) return a.number == b.number;
        if (a.kind == Json::Kind::Bool) return a.boolean == b.boolean;
        return a.kind == Json::Kind::Null;
    }

    void Visit(const Json& value, const Json& schema, const std::string& path, std::vector<std::string>& faults) const {
        // Only references of the form #/$defs/name resolve. The target is checked first, and this
        // node's own keywords still apply afterwards.
        if (const Json* ref = schema.Member("$ref")) {
            const std::string prefix = "#/$defs/";
            const Json* target = ref->text.rfind(prefix, 0) == 0 ? Definition(ref->text.substr(prefix.size())) : nullptr;
            if (!target) {
                faults.push_back(path + ": unknown $ref " + ref->text);
                return;
            }
            Visit(value, *target, path, faults);
        }
        if (const Json* type = schema.Member("type")) {
            bool fits = false;
            if (type->kind == Json::Kind::String) fits = HasType(value, type->text);
            for (const Json& t : type->items) fits = fits || HasType(value, t.text);
            // A type mismatch ends the visit of this node, so a wrong-typed value gets one fault
            // and nothing from its members.
            if (!fits) {
                faults.push_back(path + ": wrong type");
                return;
            }
        }
        if (const Json* constant = schema.Member("const"); constant && !Same(value, *constant)) {
            faults.push_back(path + ": not the constant " + constant->text);
        }
        if (const Json* choices = schema.Member("enum")) {
            bool found = false;
            for (const Json& c : choices->items) found = found || Same(value, c);
            if (!found) faults.push_back(path + ": '" + value.text + "' is not one of the enum's values");
        }
        // Each alternative is checked into its own list, which is then discarded; exactly one must
        // give no faults, so a value fitting two gives "fits 2 alternatives of oneOf".
        if (const Json* oneOf = schema.Member("oneOf")) {
            int fitting = 0;
            for (const Json& alternative : oneOf->items) {
                std::vector<std::string> inner;
                Visit(value, alternative, path, inner);
                fitting += inner.empty() ? 1 : 0;
            }
            if (fitting != 1) faults.push_back(path + ": fits " + std::to_string(fitting) + " alternatives of oneOf");
        }
        if (value.kind == Json::Kind::Object) {
            const Json* properties = schema.Member("properties");
            // required is checked against the members present, whether or not properties lists
            // them.
            if (const Json* required = schema.Member("required")) {
                for (const Json& name : required->items) {
                    if (!value.Member(name.text)) faults.push_back(path + ": '" + name.text + "' is missing");
                }
            }
            // Only a literal false in additionalProperties rejects unknown members; when it is
            // absent or any other value, they pass unchecked.
            const Json* additional = schema.Member("additionalProperties");
            for (const auto& [key, member] : value.members) {
                const Json* property = properties ? properties->Member(key) : nullptr;
                // Known members are visited with the key appended to the path, as $.ticket becomes
                // $.ticket.owner.
                if (property) Visit(member, *property, path + "." + key, faults);
                else if (additional && additional->kind == Json::Kind::Bool && !additional->boolean)
                    faults.push_back(path + ": '" + key + "' is not in the schema");
            }
        }
        if (value.kind == Json::Kind::Array) {
            // items is one schema applied to every element, with the index in the path, as in
            // $.list[2].
            if (const Json* items = schema.Member("items")) {
                for (std::size_t i = 0; i < value.items.size(); ++i) {
                    Visit(value.items[i], *items, path + "[" + std::to_string(i) + "]", faults);
                }
            }
        }
    }

    const Json& schema_;
};

}  // namespace dvx::test
