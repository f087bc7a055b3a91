// Saves the ticket answer exactly as the server sends it to the configured profile, for the
// plain import to read: desk_answer URL OUT. The four requests of a sync are made plainly; the
// fetch document is the one the engine would send for the configured database.
#include <cstdio>
#include <fstream>

#include "DemoExchange.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desk_answer URL OUT\n");
        return 2;
    }
    const std::string url = argv[1];
    bench::PointSettingsAt(url);
    const bench::CurlHandle curl = bench::PlainCurl();
    const bench::PlainExchange exchange =
        bench::PlainSync(curl.get(), url + "mobile/index.php", bench::kEmptyUpload, bench::EngineFetchDocument());
    if (exchange.session.empty() || exchange.desk.empty()) {
        std::fprintf(stderr, "desk_answer: no answer from %s\n", argv[1]);
        return 1;
    }
    std::ofstream(argv[2], std::ios::binary) << exchange.desk;
    return 0;
}
