#include "core/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace dvx {
namespace {

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// The XDG rule: a relative value is invalid and falls back to the default.
std::string XdgDirectory(const char* variable, const char* fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return HomeDirectory() + "/" + fallbackBelowHome;
}

void CreateDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

}  // namespace

String DataDirectory() {
    std::string dir = XdgDirectory("XDG_DATA_HOME", ".local/share") + "/DorvexMobile/";
    CreateDirectories(dir.substr(0, dir.size() - 1));
    return String::FromUtf8(dir);
}

String ExecutableDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return String(u"./");
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    return String::FromUtf8(path);
}

String SettingsFilePath() {
    // Another settings file for one run or one shell, as a test, a second desk or a script chooses.
    if (const char* chosen = std::getenv("DORVEX_CONFIG"); chosen && *chosen) return String::FromUtf8(chosen);
    return String::FromUtf8(XdgDirectory("XDG_CONFIG_HOME", ".config") + "/Dorvex/DorvexMobile.reg");
}

}  // namespace dvx
