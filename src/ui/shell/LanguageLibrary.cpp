/*
 * Loads the language shared library from the program's directory with dlopen. It calls the
 * library's entry function with an attach code before keeping the handle, and with a detach code
 * before closing it. Strings are looked up through the library's exported string function on each
 * Text call. LoadOrExplain turns the two failure outcomes into error messages for the user.
 */
#include "shell/LanguageLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace DorvexMobile {
namespace {
using EntryFunction = int (*)(int);
using StringFunction = const char* (*)(unsigned);
constexpr int kProcessAttach = 1;
constexpr int kProcessDetach = 0;
}  // namespace

LanguageLibrary::~LanguageLibrary() {
    if (!handle_) return;
    if (auto entry = reinterpret_cast<EntryFunction>(dlsym(handle_, "DorvexMobileLangEntry"))) entry(kProcessDetach);
    dlclose(handle_);
}

LanguageLibrary::Outcome LanguageLibrary::Load(const QString& programDirectory) {
    const QByteArray path = (programDirectory + kFileName).toLocal8Bit();
    struct stat info {};
    // A file that cannot be stat'ed is reported as Missing, which is distinct from a file that
    // exists but fails to load or initialise.
    if (stat(path.constData(), &info) != 0) return Outcome::Missing;
    // A bare name would make the loader search the system's paths; the library is looked up
    // only beside the program.
    const QByteArray loadPath = path.contains('/') ? path : "./" + path;
    void* handle = dlopen(loadPath.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return Outcome::NotLoadable;
    auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, "DorvexMobileLangEntry"));
    // The library counts as loaded only if it exports the entry function and that function returns
    // nonzero for attach. Otherwise the handle is closed at once, so the destructor never detaches
    // a library that was not attached.
    if (!entry || !entry(kProcessAttach)) {
        dlclose(handle);
        return Outcome::NotLoadable;
    }
    handle_ = handle;
    return Outcome::Loaded;
}

bool LanguageLibrary::LoadOrExplain(const QString& programDirectory, dvx::Host& host) {
    switch (Load(programDirectory)) {
        case Outcome::Loaded: return true;
        case Outcome::Missing:
            dvx::ShowError(host, u"DorvexMobile was unable to locate the language resource file.  You may need "
                                 u"to re-install DorvexMobile.");
            return false;
        case Outcome::NotLoadable:
            dvx::ShowError(host, u"DorvexMobile was unable to load the language resource file.  You may need to "
                                 u"re-install DorvexMobile.");
            return false;
    }
    return false;
}

QString LanguageLibrary::Text(unsigned id) const {
    if (!handle_) return {};
    auto text = reinterpret_cast<StringFunction>(dlsym(handle_, "DorvexMobileLangString"));
    const char* value = text ? text(id) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

}  // namespace DorvexMobile
