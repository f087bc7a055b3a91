// The ticket download's import into a real database file: the answer cut into tickets, each
// parsed and written row by row, requested attachments written to their folders.
// Input: the answer (UTF-8 bytes as the server sends them, or UTF-16LE behind a byte order mark
// for the UTF-16 form of the import).
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "FuzzSupport.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"
#include "sync/SyncStatus.h"

namespace {

using namespace DorvexMobile;

// The profile of the whole run: a configured, empty database and an attachment folder of its own.
struct Desk {
    Desk() {
        dvx::String database = dvx::DataDirectory();
        database.Append(u"dm.db");
        DVX_FUZZ_CHECK(CreateSchema(database));
        DVX_FUZZ_CHECK(WriteConfiguredPath(database));
        attachments = profile.Root() / "attachments";
        DVX_FUZZ_CHECK(dvx::Settings::WriteString(dvx::Settings::kAttachmentPath,
                                                  dvx::String::FromUtf8(attachments.string() + "/")));
        std::filesystem::create_directories(attachments);
    }

    // What one input wrote must not pile up over millions of runs.
    void Tidy() {
        std::error_code ec;
        if (!std::filesystem::is_empty(attachments, ec)) {
            std::filesystem::remove_all(attachments, ec);
            std::filesystem::create_directories(attachments, ec);
        }
        PushResultsLock results;
        results->Clear();
    }

    dvx::fuzz::Profile profile;
    std::filesystem::path attachments;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Desk desk;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SyncStatus status;
    bool finished = false;
    {
        XMLMgrLock mgr;
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE) {
            finished = mgr->ImportTickets(std::u16string_view(dvx::fuzz::DocumentText(bytes)), status, nullptr, nullptr);
        } else {
            finished = mgr->ImportTickets(bytes, status, nullptr, nullptr);
        }
    }
    DVX_FUZZ_CHECK(finished == !status.Failed());
    if (!finished) DVX_FUZZ_CHECK(status.outcome == kSyncImportFailed && !(status.title.IsEmpty() && status.detail.IsEmpty()));
    desk.Tidy();
    return 0;
}
