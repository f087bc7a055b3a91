#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the server tests need of a client: form-encode like the device, post over HTTP/1.0 with
// libcurl, and take an answer's frame apart. Written for these tests alone, so that the server is
// checked against an independent reading of the exchange.
namespace dvx::server::test {

// Every byte but letters and digits as "%XY", a space as "+".
std::string FormEncode(std::string_view text);

struct Frame {
    bool compressed = false;
    std::string sentDigest;
    std::string plainDigest;
    uint64_t sentLength = 0;
    uint64_t plainLength = 0;
    std::string payload;  // the bytes after the fifth ";"
};

std::optional<Frame> SplitFrame(const std::string& raw);
// The plain body of a well-formed frame (inflated when compressed).
std::string BodyOf(const std::string& raw);

struct HttpAnswer {
    int curlCode = 0;  // CURLE_OK is 0
    long status = 0;
    std::string body;
};

HttpAnswer Post(const std::string& url, const std::string& body, const std::string& caFile = "");
// The same, hanging up once more than mostBytes of the answer arrived.
HttpAnswer PostUpTo(const std::string& url, const std::string& body, size_t mostBytes);
HttpAnswer Get(const std::string& url);

// The request body of the log-in command, as the device writes it.
std::string LoginBody(const std::string& user, const std::string& password);

}  // namespace dvx::server::test
