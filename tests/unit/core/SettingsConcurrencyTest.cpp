#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FileContents.h"
#include "TempDir.h"
#include "core/RegistryKey.h"
#include "core/RegistryText.h"

namespace dvx {
namespace {

using test::ReadWhole;

constexpr int kThreads = 3;
constexpr int kWritesPerThread = 500;

std::u16string ValueName(int process, int thread) {
    return u"w" + std::u16string(1, static_cast<char16_t>(u'0' + process)) +
           std::u16string(1, static_cast<char16_t>(u'0' + thread));
}

// Each thread writes its own value with a rising count, and a shared value that everyone fights
// over.
bool RunWriters(const std::string& path, int process) {
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            RegistryKey key;
            if (!key.Open(path)) ok = false;
            const std::u16string name = ValueName(process, t);
            for (int i = 1; i <= kWritesPerThread; ++i) {
                if (!key.WriteNumber(name.c_str(), static_cast<std::uint32_t>(i))) ok = false;
                if (i % 50 == 0 && !key.WriteString(u"shared", String(std::u16string_view(name)))) ok = false;
            }
        });
    }
    for (auto& t : threads) t.join();
    return ok;
}

// A private folder in memory when the system has one: every write flushes the file to disk,
// and thousands of disk flushes would take this test well past a few seconds.
class MemoryDir {
public:
    MemoryDir() {
        std::string pattern = "/dev/shm/dvx-settings-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        else path_ = fallback_.Path();
    }
    ~MemoryDir() {
        std::error_code ec;
        if (path_ != fallback_.Path()) std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    test::TempDir fallback_;
    std::filesystem::path path_;
};

TEST(SettingsConcurrency, EveryLastWriteSurvivesTwoProcessesAndTheirThreads) {
    MemoryDir dir;
    const std::string path = (dir / "Dorvex" / "DorvexMobile.reg").string();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(RunWriters(path, 1) ? 0 : 1);

    // While everybody writes, a reader checks that the file always parses whole and that no
    // count ever goes back (which a lost update would show).
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0}, regressed{0}, reads{0};
    std::thread reader([&] {
        std::vector<std::uint32_t> last(2 * kThreads, 0);
        while (writing) {
            const std::string text = ReadWhole(path);
            if (text.empty()) continue;  // not written yet
            ++reads;
            if (!text.starts_with("Windows Registry Editor Version 5.00\n") || !text.ends_with("\n")) ++torn;
            const RegistryText doc = RegistryText::Parse(text);
            for (int p = 0; p < 2; ++p) {
                for (int t = 0; t < kThreads; ++t) {
                    const auto v = doc.Find(ValueName(p, t));
                    if (!v) continue;
                    if (v->data.size() != 4) { ++torn; continue; }
                    const std::uint32_t n = v->data[0] | (v->data[1] << 8);
                    if (n < last[p * kThreads + t]) ++regressed;
                    last[p * kThreads + t] = n;
                }
            }
        }
    });
    const bool parentOk = RunWriters(path, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    writing = false;
    reader.join();

    EXPECT_TRUE(parentOk);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(regressed, 0);
    EXPECT_GT(reads, 0);
    RegistryKey key;
    ASSERT_TRUE(key.OpenExisting(path));
    for (int p = 0; p < 2; ++p) {
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(key.ReadNumber(ValueName(p, t).c_str(), 0), static_cast<std::uint32_t>(kWritesPerThread));
        }
    }
    String shared;
    ASSERT_TRUE(key.ReadString(u"shared", shared));
    EXPECT_TRUE(shared.View().starts_with(u"w"));
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "Dorvex")) {
        ++files;
        EXPECT_TRUE(entry.path().filename() == "DorvexMobile.reg" || entry.path().filename() == "DorvexMobile.reg.lock")
            << entry.path();
    }
    EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace dvx
