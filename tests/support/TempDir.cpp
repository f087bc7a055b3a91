/*
 * Makes and removes the temporary directory, and for IsolatedProfile saves, redirects and restores
 * the two XDG variables around a private profile.
 */
#include "TempDir.h"

#include <cstdlib>
#include <stdexcept>

namespace dvx::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must live in a writable
    // string; a failure throws, so no TempDir is left with an empty path.
    std::string pattern = (std::filesystem::temp_directory_path() / "dvx-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the directory is already
    // gone.
    std::filesystem::remove_all(path_, ec);
}

namespace {
// An unset variable leaves value and had untouched, so had keeps its false initializer.
void Remember(const char* name, std::string& value, bool& had) {
    if (const char* v = std::getenv(name)) {
        value = v;
        had = true;
    }
}
void Restore(const char* name, const std::string& value, bool had) {
    // A variable that was unset before is removed again rather than left set to an empty value.
    if (had) setenv(name, value.c_str(), 1);
    else unsetenv(name);
}
}  // namespace

// dir_ is built before this body runs, so the config and data folders are made inside the fresh
// directory.
IsolatedProfile::IsolatedProfile() {
    Remember("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
    Remember("XDG_DATA_HOME", oldData_, hadData_);
    std::filesystem::create_directories(dir_.Path() / "config");
    std::filesystem::create_directories(dir_.Path() / "data");
    setenv("XDG_CONFIG_HOME", (dir_.Path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_.Path() / "data").c_str(), 1);
}

IsolatedProfile::~IsolatedProfile() {
    Restore("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
    Restore("XDG_DATA_HOME", oldData_, hadData_);
}

}  // namespace dvx::test
