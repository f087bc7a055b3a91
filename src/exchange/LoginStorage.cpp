#include "exchange/LoginStorage.h"

#include <sys/stat.h>

#include "core/Host.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "exchange/XMLMgr.h"
#include "sync/SyncStatus.h"

namespace DorvexMobile {

dvx::String LoginXMLPath() {
    dvx::String path = dvx::DataDirectory();
    path.Append(u"Login.XML");
    return path;
}

bool SaveLoginXML(std::u16string_view answer) {
    dvx::TextFile file;
    // It names the staff member's session: readable by its owner only.
    if (!file.Open(LoginXMLPath(), dvx::FileAccess::Write, dvx::FileDisposition::CreateAlways, 0600)) return false;
    return file.WriteText(answer.data(), answer.size());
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
