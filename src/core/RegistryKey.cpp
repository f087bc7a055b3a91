#include "core/RegistryKey.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "core/Paths.h"
#include "core/RegistryText.h"

namespace dvx {
namespace {

// Far above any real settings file; a bigger one is damage and is neither parsed nor replaced.
constexpr off_t kMaxFileBytes = 1 << 20;
// A writer that holds the file lock longer than this is taken as hung; the write then fails.
constexpr auto kLockPatience = std::chrono::seconds(10);

// Serialises writers within the process; the file lock does it between processes.
std::mutex& WriterMutex() {
    static std::mutex mutex;
    return mutex;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

void CreateFolders(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string prefix = dir.substr(0, slash);
        if (!prefix.empty()) mkdir(prefix.c_str(), 0700);
        if (slash == std::string::npos) return;
    }
}

enum class Content { Missing, Read, Damaged };

// Reads the whole file. Only a regular file is read, and without blocking: a pipe or device
// put in its place counts as damage.
Content ReadFile(const std::string& path, std::string& text) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) return errno == ENOENT ? Content::Missing : Content::Damaged;
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) return Content::Damaged;
    text.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Content::Damaged;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) return Content::Damaged;
    }
    return Content::Read;
}

std::optional<RegistryValue> ReadValue(const std::string& path, const char16_t* name) {
    if (path.empty() || !name) return std::nullopt;
    std::string text;
    if (ReadFile(path, text) != Content::Read) return std::nullopt;
    return RegistryText::Parse(text).Find(name);
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool LockWithPatience(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

// Reads the file, lets change edit it and puts the result in place of the file: a temporary
// file beside it, flushed, then renamed over it, so a reader sees the old or the new file whole.
bool Rewrite(const std::string& path, const std::function<void(RegistryText&)>& change) {
    if (path.empty()) return false;
    std::lock_guard processLock(WriterMutex());
    const std::string dir = ParentOf(path);
    CreateFolders(dir);
    // The lock lives in its own file: the settings file itself is replaced by every write.
    Descriptor lockFile(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (lockFile.Get() < 0 || !LockWithPatience(lockFile.Get())) return false;

    std::string text;
    const Content content = ReadFile(path, text);
    if (content == Content::Damaged) {
        // Not a file we can read (too big, not a regular file): set it aside rather than
        // overwrite it, so the user can still save settings and nothing in it is destroyed.
        if (rename(path.c_str(), (path + ".damaged").c_str()) != 0) return false;
        text.clear();
    }
    RegistryText document = RegistryText::Parse(text);
    change(document);
    const std::string updated = document.Serialize();

    std::string temp = path + ".XXXXXX";
    Descriptor out(mkostemp(temp.data(), O_CLOEXEC));
    if (out.Get() < 0) return false;
    const bool written = fchmod(out.Get(), 0600) == 0 && WriteAll(out.Get(), updated) && fdatasync(out.Get()) == 0;
    const bool closed = ::close(out.Release()) == 0;
    if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

RegistryKey::~RegistryKey() { Close(); }

bool RegistryKey::Open() { return Open(SettingsFilePath().ToUtf8()); }

bool RegistryKey::Open(const std::string& utf8FilePath) {
    Close();
    if (utf8FilePath.empty()) return false;
    CreateFolders(ParentOf(utf8FilePath));
    path_ = utf8FilePath;
    return true;
}

bool RegistryKey::OpenExisting() { return OpenExisting(SettingsFilePath().ToUtf8()); }

bool RegistryKey::OpenExisting(const std::string& utf8FilePath) {
    Close();
    struct stat st{};
    if (utf8FilePath.empty() || stat(utf8FilePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    path_ = utf8FilePath;
    return true;
}

void RegistryKey::Close() noexcept { path_.clear(); }

std::uint32_t RegistryKey::ReadNumber(const char16_t* name, std::uint32_t defaultValue) const {
    try {
        const std::optional<RegistryValue> value = ReadValue(path_, name);
        if (!value || value->data.size() > 4) return defaultValue;
        std::uint32_t number = 0;
        for (std::size_t i = 0; i < value->data.size(); ++i) number |= std::uint32_t{value->data[i]} << (8 * i);
        return number;
    } catch (...) {
        return defaultValue;
    }
}

bool RegistryKey::ReadString(const char16_t* name, String& target) const {
    try {
        const std::optional<RegistryValue> value = ReadValue(path_, name);
        if (!value) return false;
        std::u16string text;
        for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
            const auto ch = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
            if (ch == u'\0') break;  // a stored terminator ends the text
            text.push_back(ch);
        }
        target.Assign(std::u16string_view(text));
        return true;
    } catch (...) {
        return false;
    }
}

bool RegistryKey::ReadBytes(const char16_t* name, std::vector<std::uint8_t>& target) const {
    try {
        std::optional<RegistryValue> value = ReadValue(path_, name);
        if (!value) return false;
        target = std::move(value->data);
        return true;
    } catch (...) {
        return false;
    }
}

bool RegistryKey::WriteNumber(const char16_t* name, std::uint32_t value) {
    std::vector<std::uint8_t> data;
    for (int k = 0; k < 4; ++k) data.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    return Store(name, RegistryValue::Type::Number, std::move(data));
}

bool RegistryKey::WriteString(const char16_t* name, const String& value) {
    std::vector<std::uint8_t> data;
    for (char16_t ch : value.View()) {
        data.push_back(static_cast<std::uint8_t>(ch & 0xFF));
        data.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
    return Store(name, RegistryValue::Type::String, std::move(data));
}

bool RegistryKey::WriteBytes(const char16_t* name, std::span<const std::uint8_t> bytes) {
    return Store(name, RegistryValue::Type::Bytes, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool RegistryKey::Store(const char16_t* name, RegistryValue::Type type, std::vector<std::uint8_t> data) {
    if (!name || !*name) return false;
    RegistryValue value;
    value.type = type;
    value.data = std::move(data);
    try {
        return Rewrite(path_, [&](RegistryText& t) { t.Set(name, value); });
    } catch (...) {
        return false;  // memory: the write did not happen
    }
}

bool RegistryKey::DeleteValue(const char16_t* name) {
    if (!name || !*name) return false;
    try {
        bool removed = false;
        return Rewrite(path_, [&](RegistryText& t) { removed = t.Remove(name); }) && removed;
    } catch (...) {
        return false;
    }
}

}  // namespace dvx
