#pragma once
// A plain libcurl client for the baselines: posts a form and reads the answer as bytes.
#include <curl/curl.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace bench {

inline size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One plain POST; the answer's bytes as received.
inline std::string Post(CURL* curl, const std::string& url, const std::string& body) {
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    if (curl_easy_perform(curl) != CURLE_OK) answer.clear();
    return answer;
}

// The session id of a framed login answer, inflated when it came compressed.
inline std::string SessionId(const std::string& framed) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t end = framed.find(';', at);
        if (end == std::string::npos) return {};
        fields.push_back(framed.substr(at, end - at));
        at = end + 1;
    }
    std::string body = framed.substr(at);
    if (fields[0] == "compressed") {
        std::string plain(std::stoul(fields[4]), '\0');
        uLongf size = plain.size();
        if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                       static_cast<uLong>(body.size())) != Z_OK) {
            return {};
        }
        body = std::move(plain);
    }
    const std::size_t open = body.find("<![CDATA[", body.find("<sessionid>"));
    const std::size_t close = body.find("]]>", open);
    return open == std::string::npos || close == std::string::npos ? std::string() : body.substr(open + 9, close - open - 9);
}

}  // namespace bench
