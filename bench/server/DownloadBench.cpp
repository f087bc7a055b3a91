// The large download the client benchmarks lean on: 5,000 generated tickets in one answer.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>

#include "server/Codec.h"
#include "server/Framing.h"
#include "server/HelpDeskServer.h"
#include "server/Seed.h"
#include "server/TicketDocument.h"

namespace {

using namespace dvx::server;

// The same ticket count seeds the in-process desk and the HTTP server, so the render, framing and
// HTTP benchmarks all handle a download of equal size.
constexpr int kTickets = 5000;

const Desk& GeneratedDesk() {
    // A function-local static is built once, on first use, so seeding 5,000 tickets happens before
    // any timed loop and is never repeated.
    static const Desk desk = [] {
        Desk d;
        SeedGenerated(d, kTickets);
        return d;
    }();
    return desk;
}

void BM_RenderDownload(benchmark::State& state) {
    // The ticket list is gathered once, outside the loop, so only RenderDownload is timed.
    std::vector<const Ticket*> tickets = GeneratedDesk().TicketsFor(1);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string body = RenderDownload(tickets, {});
        bytes = body.size();
        // Keeping the body observable stops the compiler from dropping the render as unused work.
        benchmark::DoNotOptimize(body.data());
    }
    // bytes holds the last iteration's size; a body of 12,500,000 bytes shows as MB 12.5.
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_RenderDownload)->Unit(benchmark::kMillisecond);

void BM_FrameDownload(benchmark::State& state) {
    // The body is rendered once, so the loop times framing alone; sentMB can then be compared with
    // the render benchmark's MB.
    std::string body = RenderDownload(GeneratedDesk().TicketsFor(1), {});
    size_t bytes = 0;
    for (auto _ : state) {
        std::string framed = FrameAnswer(body, true);
        bytes = framed.size();
        benchmark::DoNotOptimize(framed.data());
    }
    state.counters["sentMB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_FrameDownload)->Unit(benchmark::kMillisecond);

// This is a libcurl write callback that counts bytes without keeping them. It must return size *
// count, because libcurl treats any other return as a write error and aborts the transfer.
size_t Discard(char*, size_t size, size_t count, void* total) {
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

// The session id out of a framed log-in answer.
std::string BodyOfLogin(const std::string& framed) {
    // The framed answer starts with five fields, each ending in ';', and the body is everything
    // after the fifth. If fewer than five are found, the result is an empty id. For
    // "compressed;a;b;c;d;<xml>", fields[0] is "compressed", so the rest is inflated.
    size_t pos = 0;
    std::string fields[5];
    for (std::string& field : fields) {
        size_t end = framed.find(';', pos);
        if (end == std::string::npos) return "";
        field = framed.substr(pos, end - pos);
        pos = end + 1;
    }
    std::string body = fields[0] == "compressed" ? Inflate(framed.substr(pos)) : framed.substr(pos);
    const std::string open = "<sessionid><![CDATA[";
    size_t from = body.find(open);
    if (from == std::string::npos) return "";
    from += open.size();
    // When "]]>" is missing, substr clamps the length and returns the rest of the body.
    return body.substr(from, body.find("]]>", from) - from);
}

// Log in and fetch over loopback, as the client's download stage does; `fresh` makes the server
// build the answer anew each time instead of reusing the last one.
void HttpDownload(benchmark::State& state, bool fresh) {
    HelpDeskServer server;
    server.SeedGenerated(kTickets);
    server.Start();
    std::string url = server.Url() + "mobile/index.php";
    // The same easy handle serves the log-in and every fetch, and curl_easy_cleanup frees it on
    // every way out of the function.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string login, body = "_ca=login&username=demo&password=" + Md5Hex(kDemoPassword);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    // The unary + turns the captureless lambda into a plain function pointer. curl_easy_setopt is
    // variadic and must be given a C function pointer.
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
        static_cast<std::string*>(out)->append(d, s * n);
        return s * n;
    });
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &login);
    curl_easy_perform(curl.get());
    // If the log-in answer cannot be parsed, the fetch goes out with an empty sessionid.
    std::string text = BodyOfLogin(login);
    std::string fetch = "_m=tickets&_a=syncfetch&sessionid=" + text + "&xml=";
    // libcurl does not copy CURLOPT_POSTFIELDS, so fetch must stay alive through every perform
    // below.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, fetch.c_str());
    size_t total = 0;
    // From here on, the 5,000-ticket answers are only counted, never stored.
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &total);
    curl_easy_perform(curl.get());  // warm: the cached case starts from a built answer
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            // This no-op WithDesk call is the only difference between the fresh and cached cases.
            // It is excluded from timing, so only the download is measured.
            server.WithDesk([](Desk&) {});
            state.ResumeTiming();
        }
        // total is reset each round, so sentMB reports one download rather than the sum of all of
        // them.
        total = 0;
        if (curl_easy_perform(curl.get()) != CURLE_OK) state.SkipWithError("download failed");
    }
    state.counters["sentMB"] = static_cast<double>(total) / 1e6;
}
// Wall time is used because the benchmark thread mostly waits on the loopback transfer.
BENCHMARK_CAPTURE(HttpDownload, fresh, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HttpDownload, cached, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
