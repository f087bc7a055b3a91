/*
 * Checks that free memory is read from a meminfo-style file's MemAvailable line and scaled from kB
 * to bytes. A missing line, an empty file or a missing file each give 0, which means unknown.
 */
#include <gtest/gtest.h>

#include "FileContents.h"
#include "TempDir.h"
#include "core/AvailableMemory.h"

namespace dvx {
namespace {

struct MeminfoCase {
    const char* name;
    const char* text;
    std::uint64_t bytes;
};

class AvailableMemoryFrom : public ::testing::TestWithParam<MeminfoCase> {};

TEST_P(AvailableMemoryFrom, ReadsMemAvailableAlone) {
    test::TempDir dir;
    test::WriteWhole(dir / "meminfo", GetParam().text);
    EXPECT_EQ(AvailableMemoryIn((dir / "meminfo").string()), GetParam().bytes);
}

// The lambda turns each case's name into the test's suffix; 67108864 kB times 1024 is 68719476736
// bytes, which needs the 64-bit result.
INSTANTIATE_TEST_SUITE_P(
    Meminfo, AvailableMemoryFrom,
    ::testing::Values(
        MeminfoCase{"AmongTheOthers", "MemTotal:       16318440 kB\nMemFree:          512000 kB\n"
                                      "MemAvailable:    8000000 kB\nBuffers:          100000 kB\n",
                    8000000ull * 1024},
        MeminfoCase{"BeyondFourGigabytes", "MemAvailable:   67108864 kB\n", 67108864ull * 1024},
        // Kernels before 3.14 do not have the line: unknown, not "nothing free".
        MeminfoCase{"OlderKernelWithoutTheLine", "MemTotal:       16318440 kB\nMemFree:  512000 kB\n", 0},
        MeminfoCase{"Empty", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvailableMemory, MissingFileIsUnknownAndTheSystemsFileIsRead) {
    test::TempDir dir;
    EXPECT_EQ(AvailableMemoryIn((dir / "none").string()), 0u);
    // For the system's own file this only asserts a count above zero.
    EXPECT_GT(AvailableMemory(), 0u);
}

}  // namespace
}  // namespace dvx
