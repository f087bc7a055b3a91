/*
 * Client helpers for the server tests: form-encode text, split a framed answer into header fields
 * and payload, and send requests through libcurl over HTTP/1.0. Post, PostUpTo and Get all go
 * through Perform, which fills the returned HttpAnswer through Collect; only PostUpTo caps the
 * bytes kept. BodyOf builds on SplitFrame, and LoginBody builds on FormEncode.
 */
#include "ServerTestSupport.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "server/Codec.h"

namespace dvx::server::test {

// For example "a b/" gives "a+b%2F", since '/' is 0x2F, with high nibble 2 and low nibble 15.
std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Fewer than five ';' or a first field other than the two kinds gives nullopt, and
// "uncompressed;x;y;3;3;abc" yields payload "abc". A non-numeric length field makes std::stoull
// throw instead.
std::optional<Frame> SplitFrame(const std::string& raw) {
    std::string fields[5];
    size_t pos = 0;
    for (std::string& field : fields) {
        size_t end = raw.find(';', pos);
        if (end == std::string::npos) return std::nullopt;
        field = raw.substr(pos, end - pos);
        pos = end + 1;
    }
    if (fields[0] != "compressed" && fields[0] != "uncompressed") return std::nullopt;
    Frame frame;
    frame.compressed = fields[0] == "compressed";
    frame.sentDigest = fields[1];
    frame.plainDigest = fields[2];
    frame.sentLength = std::stoull(fields[3]);
    frame.plainLength = std::stoull(fields[4]);
    frame.payload = raw.substr(pos);
    return frame;
}

std::string BodyOf(const std::string& raw) {
    std::optional<Frame> frame = SplitFrame(raw);
    if (!frame) throw std::runtime_error("not a framed answer: " + raw.substr(0, 80));
    return frame->compressed ? Inflate(frame->payload) : frame->payload;
}

namespace {
struct Collected {
    std::string& body;
    size_t mostBytes;
};

// Hangs up (by taking nothing) once the answer passed mostBytes.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    Collected& collected = *static_cast<Collected*>(target);
    // The cap is checked before appending, so the chunk that crosses it is still kept. Returning 0
    // makes libcurl abort the transfer with a write error.
    if (collected.body.size() >= collected.mostBytes) return 0;
    collected.body.append(data, size * count);
    return size * count;
}

HttpAnswer Perform(const std::string& url, const std::string* body, const std::string& caFile,
                   size_t mostBytes = SIZE_MAX) {
    // collected refers to answer.body, so received bytes land directly in the returned answer.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    HttpAnswer answer;
    Collected collected{answer.body, mostBytes};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    if (body) {
        // libcurl does not copy POSTFIELDS, so body must outlive curl_easy_perform, and the
        // explicit size allows NUL bytes. Without a body the request stays a GET.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    if (!caFile.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caFile.c_str());
    answer.curlCode = curl_easy_perform(curl.get());
    // status stays 0 when no response arrived.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}
}  // namespace

HttpAnswer Post(const std::string& url, const std::string& body, const std::string& caFile) {
    return Perform(url, &body, caFile);
}

HttpAnswer PostUpTo(const std::string& url, const std::string& body, size_t mostBytes) {
    return Perform(url, &body, "", mostBytes);
}

HttpAnswer Get(const std::string& url) { return Perform(url, nullptr, ""); }

std::string LoginBody(const std::string& user, const std::string& password) {
    // The password is sent as Md5Hex of it, not form-encoded.
    return "_randomnumber=1234567&_ca=login&username=" + FormEncode(user) + "&password=" + Md5Hex(password);
}

}  // namespace dvx::server::test
