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

bool NamesCurl(const std::vector<std::string>& libraries) {
    for (const std::string& library : libraries) {
        if (library.rfind("libcurl", 0) == 0) return true;
    }
    return false;
}

// Loading libcurl and the libraries behind it costs every start of `dorvex` more than listing a
// large desk adds; only the companion that synchronises may name it.
TEST(Program, OnlyTheSynchronisingCompanionLoadsTheNetworkLibrary) {
    const std::vector<std::string> dorvex = NeededLibraries(DORVEX_PATH);
    const std::vector<std::string> companion = NeededLibraries(DORVEX_SYNC_PATH);
    ASSERT_FALSE(dorvex.empty()) << "no dynamic section read from " << DORVEX_PATH;
    EXPECT_FALSE(NamesCurl(dorvex));
    EXPECT_TRUE(NamesCurl(companion));
}

}  // namespace
