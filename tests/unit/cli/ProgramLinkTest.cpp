#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The shared libraries a program names for the loader (its DT_NEEDED entries).
std::vector<std::string> NeededLibraries(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> needed;
    Elf64_Ehdr header;
    if (file.size() < sizeof header) return needed;
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return needed;
    const auto section = [&](std::size_t index) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + index * sizeof s, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (std::size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, file.data() + at, sizeof entry);
            if (entry.d_tag == DT_NEEDED) needed.emplace_back(file.data() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

bool Names(const std::vector<std::string>& libraries, const std::string& prefix) {
    for (const std::string& library : libraries) {
        if (library.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Every library a program maps costs each start; `dorvex` maps only what its commands use.
TEST(Program, EachProgramMapsOnlyTheLibrariesItNeeds) {
    const std::vector<std::string> dorvex = NeededLibraries(DORVEX_PATH);
    const std::vector<std::string> companion = NeededLibraries(DORVEX_SYNC_PATH);
    ASSERT_FALSE(dorvex.empty()) << "no dynamic section read from " << DORVEX_PATH;
    const struct {
        const char* why;
        const std::vector<std::string>& program;
        const char* library;
        bool named;
    } cases[] = {
        // libcurl and the thirty libraries behind it: only the companion that synchronises.
        {"dorvex, network", dorvex, "libcurl.", false},
        {"companion, network", companion, "libcurl.", true},
        // MD5 is the client's own.
        {"dorvex, cryptography", dorvex, "libcrypto.", false},
#if DVX_STATIC_DORVEX
        // Carried inside dorvex; a shared copy beside the archive's would mean two SQLites, whose
        // file locks do not see each other's.
        {"dorvex, SQLite", dorvex, "libsqlite3.", false},
        {"dorvex, C++ library", dorvex, "libstdc++.", false},
        {"dorvex, XML", dorvex, "libpugixml.", false},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(Names(c.program, c.library), c.named) << c.why;
}

}  // namespace
