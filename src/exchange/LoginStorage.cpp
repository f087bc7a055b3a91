#include "exchange/LoginStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/Host.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "exchange/XMLMgr.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile {

dvx::String LoginXMLPath() {
    dvx::String path = dvx::DataDirectory();
    path.Append(u"Login.XML");
    return path;
}

bool SaveLoginXML(std::u16string_view answer) {
    // Written beside the old file and moved over it only when whole: a full disk must not cost
    // the stored login the next start rebuilds from.
    const dvx::String path = LoginXMLPath();
    dvx::String fresh = path;
    fresh.Append(u".new");
    const std::string freshPath = fresh.ToUtf8();
    std::remove(freshPath.c_str());  // a leftover keeps its mode; a new file gets the one below
    bool written = false;
    {
        dvx::TextFile file;
        // It names the staff member's session: readable by its owner only.
        written = file.Open(fresh, dvx::FileAccess::Write, dvx::FileDisposition::CreateAlways, 0600) &&
                  file.WriteText(answer.data(), answer.size()) && ::fsync(file.Descriptor()) == 0;
    }
    if (written && std::rename(freshPath.c_str(), path.ToUtf8().c_str()) == 0) return true;
    std::remove(freshPath.c_str());
    return false;
}

void RebuildLoginFromStorage(dvx::Host& host) {
    const dvx::String path = LoginXMLPath();
    struct stat info;
    if (::stat(path.ToUtf8().c_str(), &info) != 0) return;  // no login yet: the store stays empty

    dvx::String text;
    dvx::TextFile file;
    if (!file.Open(path, dvx::FileAccess::Read, dvx::FileDisposition::OpenExisting) || !file.ReadAll(text)) {
        dvx::ShowError(host, u"An error occurred while trying to read XML from storage!");
        return;
    }
    file.Close();

    SyncStatus status;
    bool parsed = false;
    {
        XMLMgrLock mgr;
        parsed = mgr->ParseLogin(text.View(), status, nullptr);
    }
    if (!parsed) dvx::ShowError(host, status.Describe());
}

}  // namespace DorvexMobile
