#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/String.h"

namespace dvx::cli {

// A JSON string literal of UTF-8 text, with the escapes JSON requires.
std::string JsonString(std::string_view utf8);
inline std::string JsonString(const String& text) { return JsonString(text.ToUtf8()); }

// A time as ISO 8601 text in UTC ("2024-03-01T09:30:00Z"); empty for 0, which means none.
std::string IsoTime(std::int64_t seconds);

// Writes one JSON object member by member: Field("id", 3).Field("name", text).
class JsonObject {
public:
    explicit JsonObject(std::ostream& out) : out_(out) { out_ << '{'; }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    ~JsonObject() { out_ << '}'; }

    JsonObject& Field(std::string_view name, std::int64_t value) {
        Key(name);
        out_ << value;
        return *this;
    }
    JsonObject& Field(std::string_view name, const String& value) {
        Key(name);
        out_ << JsonString(value);
        return *this;
    }
    JsonObject& Field(std::string_view name, const char* value) {
        Key(name);
        out_ << JsonString(value);
        return *this;
    }
    JsonObject& Text(std::string_view name, std::string_view utf8) {
        Key(name);
        out_ << JsonString(utf8);
        return *this;
    }
    JsonObject& Null(std::string_view name) {
        Key(name);
        out_ << "null";
        return *this;
    }
    // A time twice: "name" in seconds since 1970 and "name_iso" as ISO 8601 text (UTC); a time of
    // 0 means none: 0 and null.
    JsonObject& Time(std::string_view name, std::int64_t seconds) {
        Field(name, seconds);
        const std::string iso = IsoTime(seconds);
        Key(std::string(name) + "_iso");
        out_ << (iso.empty() ? std::string("null") : JsonString(iso));
        return *this;
    }
    JsonObject& Bool(std::string_view name, bool value) {
        Key(name);
        out_ << (value ? "true" : "false");
        return *this;
    }
    // The member's name; the caller writes its value (an array or an object) next.
    std::ostream& Key(std::string_view name) {
        if (!first_) out_ << ',';
        first_ = false;
        out_ << JsonString(name) << ':';
        return out_;
    }

private:
    std::ostream& out_;
    bool first_ = true;
};

}  // namespace dvx::cli
