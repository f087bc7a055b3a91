#pragma once
// The reference server's demo account as the benchmarks reach it: the settings that point the
// engine at a server, and the plain client's side of a sync.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "PlainClient.h"
#include "core/Host.h"
#include "core/MD5.h"
#include "core/Settings.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "server/Seed.h"

namespace bench {

// The demo password as it is stored and sent: its digest.
inline std::string DemoPasswordDigest() {
    dvx::String digest;
    dvx::MD5::Digest(std::string(dvx::server::kDemoPassword), digest);
    return digest.ToUtf8();
}

// The engine's settings for the demo account on the server at url.
inline void PointSettingsAt(const std::string& url) {
    dvx::Settings::WriteString(dvx::Settings::kServerUrl, dvx::String::FromUtf8(url));
    dvx::Settings::WriteString(dvx::Settings::kUserName, dvx::String::FromUtf8(dvx::server::kDemoUser));
    dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, dvx::String::FromUtf8(DemoPasswordDigest()));
}

// The fetch document the engine sends for the configured database, so that the server answers
// the plain client as it answers the engine (from its cache while the desk is unchanged).
inline std::string EngineFetchDocument() {
    dvx::SilentHost host;
    DorvexMobile::SyncStatus status;
    dvx::String fetch;
    DorvexMobile::XMLMgrLock mgr;
    mgr->BuildFetchDocument(fetch, status, host);
    return fetch.ToUtf8();
}

using CurlHandle = std::unique_ptr<CURL, void (*)(CURL*)>;

// An easy handle speaking HTTP/1.0, as the engine does.
inline CurlHandle PlainCurl() {
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    return curl;
}

// An upload document with nothing in it, form-encoded.
inline constexpr const char* kEmptyUpload = "%3Cmobile%3E%3C%2Fmobile%3E";

struct PlainExchange {
    std::string session;   // empty when the login failed
    std::string verdicts;  // the upload's answer
    std::string desk;      // the download's answer, framed
};

// The four requests of a sync, plainly: log in, post the upload document (form-encoded), fetch
// with the fetch document, log out.
inline PlainExchange PlainSync(CURL* curl, const std::string& endpoint, const std::string& upload,
                               const std::string& fetch) {
    const std::string credentials =
        "username=" + std::string(dvx::server::kDemoUser) + "&password=" + DemoPasswordDigest();
    PlainExchange exchange;
    exchange.session = SessionId(Post(curl, endpoint, "_ca=login&" + credentials));
    const std::string fields = "_m=tickets&sessionid=" + exchange.session;
    exchange.verdicts = Post(curl, endpoint, fields + "&_a=mobilepush&xml=" + upload);
    exchange.desk = Post(curl, endpoint, fields + "&_a=syncfetch&xml=" + fetch);
    Post(curl, endpoint, "_ca=logout&" + credentials + "&sessionid=" + exchange.session);
    return exchange;
}

}  // namespace bench
