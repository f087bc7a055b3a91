#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace dvx::server {

// Appends markup to a string; every document the server writes goes through it. Every value goes
// into a CDATA section, as the client reads values from CDATA only; a "]]>" inside a value is
// split across two sections ("]]]]><![CDATA[>") so the document stays well formed.
class XmlWriter {
public:
    explicit XmlWriter(std::string& out) : out_(out) {}

    // The XML declaration that starts every document.
    void Declaration();
    void Open(std::string_view name);
    void Close(std::string_view name);
    void Value(std::string_view name, std::string_view text);
    void Value(std::string_view name, int64_t number);
    void Flag(std::string_view name, bool flag) { Value(name, flag ? "1" : "0"); }

private:
    std::string& out_;
};

}  // namespace dvx::server
