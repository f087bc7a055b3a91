#include "exchange/AttachmentFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/Settings.h"

namespace DorvexMobile {

bool IsPlainPathComponent(const dvx::String& name) {
    const std::u16string_view text = name.View();
    if (text.empty() || text == u"." || text == u"..") return false;
    // String is zero-terminated, so an embedded NUL would already have cut the view short;
    // testing for it keeps the rule complete for callers with other sources.
    return text.find(u'/') == std::u16string_view::npos && text.find(u'\0') == std::u16string_view::npos;
}

bool TicketAttachmentFolder(const dvx::String& displayid, bool create, dvx::String& folder) {
    if (!IsPlainPathComponent(displayid)) return false;
    dvx::String path = dvx::Settings::ReadAttachmentPath();
    const std::u16string_view base = path.View();
    if (base.empty() || base.back() != u'/') path.AppendChar(u'/');
    path.Append(displayid);
    path.AppendChar(u'/');
    if (create && ::mkdir(path.ToUtf8().c_str(), 0700) != 0 && errno != EEXIST) return false;
    folder = std::move(path);
    return true;
}

bool RemoveTicketAttachmentFolder(const dvx::String& displayid) {
    dvx::String folder;
    if (!TicketAttachmentFolder(displayid, false, folder)) return false;
    const std::filesystem::path path(folder.ToUtf8());
    std::error_code error;
    std::filesystem::directory_iterator entries(path, error);
    if (error) return false;
    bool listed = false;
    bool removed = true;
    for (const auto& entry : entries) {
        listed = true;
        // Files only: a folder someone made inside is left, and so is its parent.
        if (::unlink(entry.path().c_str()) != 0) removed = false;
    }
    if (!listed) return true;
    return ::rmdir(path.c_str()) == 0 && removed;
}

}  // namespace DorvexMobile
