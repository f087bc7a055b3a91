#pragma once
// Shared by the fuzz targets: how a target states a property of its decoder, how it takes
// structured choices from the input, and a private profile for targets that touch files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/String.h"

// A property the decoder must keep for every input; a breach aborts, so the fuzzer keeps the
// input and the replay fails.
#define DVX_FUZZ_CHECK(condition)                                                             \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)

namespace dvx::fuzz {

// Takes choices from the front of the input and leaves the rest as the bytes under test; an
// exhausted input answers 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::string_view Rest() const { return {reinterpret_cast<const char*>(data_), size_}; }
    // The bytes up to the next separator (or the end), which is consumed.
    std::string_view Until(char separator) {
        const std::string_view rest = Rest();
        const std::size_t at = rest.find(separator);
        const std::size_t taken = at == std::string_view::npos ? rest.size() : at + 1;
        data_ += taken;
        size_ -= taken;
        return rest.substr(0, at == std::string_view::npos ? rest.size() : at);
    }
    bool Empty() const { return size_ == 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Settings and data folders of a fresh temporary directory for the whole run, so a target never
// touches the user's files; removed at exit. TMPDIR chooses where (a memory file system keeps
// database commits cheap).
class Profile {
public:
    Profile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dvx-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        std::filesystem::create_directories(root_ / "config");
        std::filesystem::create_directories(root_ / "data");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    ~Profile() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace dvx::fuzz

namespace dvx::fuzz {

// A received document as the decoder hands it on: the UTF-8 bytes, or, behind a UTF-16LE byte
// order mark, UTF-16 units as they stand (so unpaired surrogates reach the readers too).
inline std::u16string DocumentText(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units((bytes.size() - 2) / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                             static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        }
        return units;
    }
    return dvx::FromUtf8(bytes);
}

}  // namespace dvx::fuzz
