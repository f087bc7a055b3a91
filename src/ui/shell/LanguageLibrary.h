#pragma once
#include <QString>

#include "core/Host.h"

namespace DorvexMobile {

// The language library the program requires beside itself, held loaded for the program's life.
class LanguageLibrary {
public:
    static constexpr const char* kFileName = "DorvexMobileLang.so";

    enum class Outcome { Loaded, Missing, NotLoadable };

    LanguageLibrary() = default;
    ~LanguageLibrary();
    LanguageLibrary(const LanguageLibrary&) = delete;
    LanguageLibrary& operator=(const LanguageLibrary&) = delete;

    // Loads programDirectory + kFileName (the directory ends in "/" or is empty).
    Outcome Load(const QString& programDirectory);
    // Loads and, on failure, shows the refusal the user must see before the program ends.
    bool LoadOrExplain(const QString& programDirectory, dvx::Host& host);
    bool IsLoaded() const { return handle_ != nullptr; }
    // A text of the library's string table, empty when it has none.
    QString Text(unsigned id) const;

private:
    void* handle_ = nullptr;
};

}  // namespace DorvexMobile
