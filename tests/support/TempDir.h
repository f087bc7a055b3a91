#pragma once
#include <filesystem>
#include <string>

namespace dvx::test {

// A fresh directory below the system's temporary folder, removed with everything in it when the
// object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points XDG_CONFIG_HOME and XDG_DATA_HOME at a private directory for the lifetime of the object,
// so tests never touch the user's settings or data.
class IsolatedProfile {
public:
    IsolatedProfile();
    ~IsolatedProfile();
    const std::filesystem::path& Root() const { return dir_.Path(); }

private:
    TempDir dir_;
    std::string oldConfig_, oldData_;
    bool hadConfig_ = false, hadData_ = false;
};

}  // namespace dvx::test
