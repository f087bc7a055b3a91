// dorvex-server: the reference help-desk server as a program, for ./run.sh, manual tests and
// end-to-end tests that want a separate process.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "server/HelpDeskServer.h"
#include "server/Seed.h"

namespace {

#ifndef DVX_VERSION
// Appears only in the --version output when the build defines no version.
#define DVX_VERSION "unknown"
#endif

const char* const kUsage =
    "usage: dorvex-server [--seed demo | --tickets N] [--port P] [--host ADDRESS]\n"
    "                     [--tls-cert FILE --tls-key FILE] [--compression auto|always|never]\n"
    "                     [--faults LIST]\n"
    "       dorvex-server --version | --help\n"
    "  --port 0 (the default) picks a free port, at most 65535; the first line printed names it.\n"
    "  --faults takes name[=value][@command][*count], comma-separated: wrong-digest, truncate,\n"
    "  drop, stall=SECONDS, slow=BYTES_PER_SECOND, expire, malformed-xml, bad-attachment-md5,\n"
    "  endless, attachment-size=BYTES; commands are login, push, fetch, logout.\n";

// Prints the message and the usage to standard error and exits with status 2, which keeps a bad
// command line apart from a failure to start (status 1).
[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "dorvex-server: " << message << "\n" << kUsage;
    std::exit(2);
}

// Accepts only a whole decimal text from 0 to max: "80x" fails because not every character was
// used, and out-of-range or non-numeric text makes stoi throw and so falls through to Fail.
int Number(const std::string& text, const char* option, int max = INT32_MAX) {
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        if (used == text.size() && value >= 0 && value <= max) return value;
    } catch (const std::exception&) {
    }
    Fail(std::string("bad number for ") + option + " (0 to " + std::to_string(max) + "): " + text);
}

}  // namespace

int main(int argc, char** argv) {
    dvx::server::ServerOptions options;
    std::string seed = "demo";
    int tickets = 0;
    dvx::server::FaultPlan faults;
    // Every option except --help and --version takes its value from the next argument; a repeated
    // option keeps the last value given.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "dorvex-server " << DVX_VERSION << "\n";
            return 0;
        }
        // An option given last without a value fails here before its name is checked, so "--bogus"
        // alone reports a missing value.
        if (i + 1 >= argc) Fail("missing value for " + arg);
        std::string value = argv[++i];
        if (arg == "--seed") {
            if (value != "demo") Fail("unknown seed: " + value);
            seed = value;
        } else if (arg == "--tickets") {
            // Clearing seed selects generated tickets, and a later --seed demo sets it back, so
            // whichever of the two comes last wins.
            tickets = Number(value, "--tickets");
            seed.clear();
        } else if (arg == "--port") {
            // Port 0 is allowed and asks for a free port; the chosen port is read back from
            // server.Port() after Start.
            options.port = Number(value, "--port", 65535);
        } else if (arg == "--host") {
            options.host = value;
        } else if (arg == "--tls-cert") {
            options.tlsCert = value;
        } else if (arg == "--tls-key") {
            options.tlsKey = value;
        } else if (arg == "--compression") {
            if (value == "auto") options.compression = dvx::server::Compression::Auto;
            else if (value == "always") options.compression = dvx::server::Compression::Always;
            else if (value == "never") options.compression = dvx::server::Compression::Never;
            else Fail("unknown compression: " + value);
        } else if (arg == "--faults") {
            try {
                // A malformed list throws invalid_argument, and its text becomes the error
                // message.
                faults = dvx::server::FaultPlan::Parse(value);
            } catch (const std::invalid_argument& e) {
                Fail(e.what());
            }
        } else {
            Fail("unknown option: " + arg);
        }
    }

    // Signals are taken by sigwait below, never by a handler in some serving thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created after this call inherit the blocked mask, so SIGINT and SIGTERM reach only
    // the sigwait at the end.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a closed connection fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);

    std::mutex out;
    // The same mutex guards main's own output below, so log lines and those messages do not
    // interleave.
    options.log = [&out](const std::string& line) {
        std::lock_guard lock(out);
        std::cout << line << std::endl;
    };
    dvx::server::HelpDeskServer server(options);
    // Any seed other than "demo" can only be the empty one set by --tickets, so the generated desk
    // uses tickets.
    if (seed == "demo") server.SeedDemo();
    else server.SeedGenerated(tickets);
    server.SetFaults(faults);
    try {
        // A failure to start ends the program with status 1 and a message on standard error.
        server.Start();
    } catch (const std::exception& e) {
        std::cerr << "dorvex-server: " << e.what() << "\n";
        return 1;
    }
    {
        std::lock_guard lock(out);
        // Names the port actually bound, which differs from options.port when 0 asked for a free
        // one.
        std::cout << "listening on " << options.host << ":" << server.Port() << std::endl
                  << "server address: " << server.Url() << std::endl
                  << "user name: " << dvx::server::kDemoUser << std::endl
                  << "password: " << dvx::server::kDemoPassword << std::endl;
    }
    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; received tells which one.
    sigwait(&stopSignals, &received);
    {
        std::lock_guard lock(out);
        // Any signal other than SIGINT is reported as SIGTERM, which holds because only those two
        // are waited for.
        std::cout << "stopping (" << (received == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
    }
    server.Stop();
    return 0;
}
