#include "core/ReplacementFile.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace dvx {
namespace {

constexpr int kNameAttempts = 64;
constexpr std::size_t kSuffixLength = 7;  // "." and six random characters

// Six characters no other writer is likely to pick; O_EXCL settles the rare clash.
std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kSuffixLength - 1] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source: the process id and a counter still differ between writers.
        static unsigned counter = 0;
        const unsigned long seed = static_cast<unsigned long>(getpid()) * 7919u + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string suffix = ".";
    for (unsigned char b : bytes) suffix += kAlphabet[b % (sizeof kAlphabet - 1)];
    return suffix;
}

// A hidden name beside the final one, after it when that still fits in a name.
std::string TemporaryPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string stem = 1 + name.size() + kSuffixLength <= NAME_MAX ? name : std::string("part");
    return folder + "." + stem + RandomSuffix();
}

}  // namespace

bool ReplacementFile::Open(const String& path, mode_t mode) {
    Discard();
    error_ = 0;
    final_ = path.ToUtf8();
    if (final_.empty() || final_.back() == '/') {
        error_ = EINVAL;
        return false;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = TemporaryPath(final_);
        if (file_.Open(candidate, FileAccess::Write, FileDisposition::CreateNew, mode)) {
            temporary_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
    return false;
}

bool ReplacementFile::Write(const std::uint8_t* data, std::size_t count) {
    if (!file_.IsOpen()) {
        error_ = EBADF;
        return false;
    }
    if (count == 0) return true;
    errno = 0;
    if (file_.Write(data, count)) return true;
    return Fail();
}

bool ReplacementFile::Commit() {
    if (!file_.IsOpen()) {
        error_ = EBADF;
        return false;
    }
    // On the disk before the name moves: a crash right after the rename must not leave an
    // empty or short file under the final name.
    if (fdatasync(file_.Descriptor()) != 0) return Fail();
    file_.Close();
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) return Fail();
    temporary_.clear();
    return true;
}

void ReplacementFile::Discard() noexcept {
    file_.Close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool ReplacementFile::Fail() noexcept {
    error_ = errno != 0 ? errno : EIO;
    Discard();
    return false;
}

}  // namespace dvx
