// Replays a fuzz target's kept inputs (its seed corpus and every input that ever crashed it)
// through the same entry point the fuzzer calls. Built with the normal compiler, so the plain and
// sanitizer test runs check them; a broken property or a sanitizer report fails the test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> folders;
    for (int i = 1; i < argc; ++i) folders.emplace_back(argv[i]);
    if (folders.empty()) {
        // Compiled once for every target: the program's name (fuzz_replay_<target>) says whose
        // inputs it replays.
        const std::string program = std::filesystem::path(argv[0]).filename().string();
        const std::string prefix = "fuzz_replay_";
        if (program.rfind(prefix, 0) != 0) {
            std::fprintf(stderr, "%s: name the folders to replay\n", program.c_str());
            return 1;
        }
        const std::filesystem::path root = DVX_FUZZ_ROOT;
        const std::string target = program.substr(prefix.size());
        folders = {root / "corpus" / target, root / "regressions" / target};
    }

    std::size_t replayed = 0;
    for (const auto& folder : folders) {
        for (const auto& file : FilesIn(folder)) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.eof() && in.fail()) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            std::printf("%s\n", file.c_str());
            std::fflush(stdout);
            // An exact copy: a read past the input is a read past the allocation.
            std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
            LLVMFuzzerTestOneInput(exact.data(), exact.size());
            ++replayed;
        }
    }
    // A corpus that is not found would otherwise pass by replaying nothing.
    if (replayed == 0) {
        std::fprintf(stderr, "no inputs found in %s\n", folders.front().c_str());
        return 1;
    }
    std::printf("%zu inputs replayed\n", replayed);
    return 0;
}
