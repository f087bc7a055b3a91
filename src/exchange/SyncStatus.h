#pragma once
#include <cstdint>
#include <cstring>

#include "core/Exception.h"
#include "core/String.h"

namespace DorvexMobile {

// How a synchronisation step ended. 3 is the ticket import's way of saying "failed"; read it like 1.
enum SyncOutcome : std::int32_t {
    kSyncSucceeded = 0,
    kSyncFailed = 1,
    kSyncImportFailed = 3,
    kSyncCanceled = 4,
};

// The outcome of one document step of a synchronisation. Header-only so that the document layer
// can fill it without linking the stages.
struct SyncStatus {
    static constexpr std::size_t kSourceBytes = 260;

    std::uint32_t code = 0;
    std::int32_t line = 0;
    char source[kSourceBytes] = {};
    dvx::String title;
    dvx::String detail;
    std::int32_t outcome = kSyncSucceeded;

    bool Failed() const noexcept { return outcome != kSyncSucceeded; }
    bool Canceled() const noexcept { return outcome == kSyncCanceled; }

    void SetSource(const char* name) noexcept {
        std::memset(source, 0, sizeof source);
        if (name) std::strncpy(source, name, sizeof source - 1);
    }

    void SetCanceled() {
        code = 0;
        line = 0;
        SetSource(nullptr);
        title = u"The operation was canceled.";
        detail = u"";
        outcome = kSyncCanceled;
    }

    void SetFailed(const char* sourceName, std::int32_t sourceLine, std::uint32_t errorCode,
                   const dvx::String& summary, const dvx::String& why, std::int32_t how = kSyncFailed) {
        code = errorCode;
        line = sourceLine;
        SetSource(sourceName);
        title = summary;
        detail = why;
        outcome = how;
    }

    // The text of the "Error" box that shows a failed step.
    dvx::String Describe() const {
        dvx::String text;
        text.Format(u"%s\nError: %s", title.c_str(), detail.c_str());
        return text;
    }
};

}  // namespace DorvexMobile
