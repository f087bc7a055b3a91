#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ChangeRecords.h"
#include "core/CriticalSection.h"
#include "core/String.h"
#include "core/LoginRecords.h"
#include "exchange/LoginTree.h"
#include "transport/AnswerStream.h"
#include "transport/RequestBody.h"

namespace dvx {
class Event;
class Host;
class XMLNode;
}  // namespace dvx

namespace DorvexMobile {

class DepartmentTree;
class XMLEventSink;
struct SyncStatus;

// The fields of a downloaded "attachment" element; "contents" is decoded only when written.
struct tagATTACHMENT {
    dvx::String filename;
    dvx::String md5;
    std::int32_t filesize = 0;
};

// The login store (session, identity, reference lists) and the documents exchanged with the
// server. One for the process, reached only through XMLMgrLock; every operation below expects
// that lock to be held. A cancel event may be null; it is only polled, never waited on.
class XMLMgr {
public:
    XMLMgr(const XMLMgr&) = delete;
    XMLMgr& operator=(const XMLMgr&) = delete;
    virtual ~XMLMgr();

    const dvx::String& SessionId() const noexcept { return sessionid_; }
    const dvx::String& Version() const noexcept { return version_; }
    std::int32_t StaffId() const noexcept { return staffid_; }
    const std::vector<tagDEPARTMENT>& Departments() const noexcept { return departments_; }
    const std::vector<tagSTATUS>& Statuses() const noexcept { return statuses_; }
    const std::vector<tagPRIORITY>& Priorities() const noexcept { return priorities_; }
    const std::vector<tagSTAFFMEMBER>& StaffMembers() const noexcept { return staff_; }

    // Empties the store: no session, staff id -1, the four lists cleared.
    void Clear();

    // The tree that ParseLogin rebuilds: by default the store's own, which goes into the published
    // snapshot; null restores the default (tests watch the rebuild through their own).
    void SetDepartmentTree(DepartmentTree* tree) noexcept { tree_ = tree ? tree : &ownTree_; }

    // Reads a login answer into the store and rebuilds the tree. True when finished (outcome
    // success) or canceled (outcome canceled); false with the status filled after a failure.
    // A login read whole is published as the snapshot the front ends show (LoginPublication.h).
    bool ParseLogin(std::u16string_view text, SyncStatus& status, const dvx::Event* cancel);

    // Replaces the downloaded tickets with those of the answer, read as it is inflated, in one
    // transaction: a failure or a cancellation leaves the tickets the device had, and nothing is
    // committed unless the whole text arrived. Writes requested attachments. The answer stays in
    // the server's UTF-8: characters XML forbids are replaced ticket by ticket. A row that cannot
    // be stored goes to the PushResults error list with its ticket and the reason. An answer whose
    // body went by unkept (AnswerStream::PassedOver) is imported only when it is the one the
    // tables hold already, which costs nothing; otherwise the result is false with status
    // untouched, and the answer must be fetched again, kept.
    bool ImportTickets(AnswerStream& answer, SyncStatus& status, const dvx::Event* cancel, XMLEventSink* sink);

    // The form-encoded push document of every pending change, in the bytes that are sent, but for
    // the rows that hold exactly a withheld change. The outcome is in the status; file problems of
    // reply attachments go to the PushResults error list.
    void BuildPushDocument(dvx::RequestBody& document, SyncStatus& status, XMLEventSink* sink,
                           const dvx::Event* cancel, dvx::Host& host,
                           const std::vector<PendingChange>& withheld = {});
    // Appends the form-encoded fetch document (largest attachment, tickets wanting attachments).
    void BuildFetchDocument(dvx::String& document, SyncStatus& status, dvx::Host& host);

    // Reads the server's verdicts into PushResults (taking its lock).
    bool ParsePushResults(std::u16string_view text, SyncStatus& status, const dvx::Event* cancel);

    // Appends the "attachment" element of one file to a push document being built.
    void WriteAttachment(dvx::RequestBody& document, const dvx::String& path, XMLEventSink* sink,
                         const dvx::Event* cancel);
    // Writes one downloaded attachment into the ticket's folder; problems go to the error list.
    void DownloadAttachment(const dvx::String& displayid, const tagATTACHMENT& fields,
                            const dvx::XMLNode& contents);

private:
    friend class XMLMgrLock;
    XMLMgr();
    static XMLMgr& Instance();
    static dvx::CriticalSection& Lock();

    dvx::String sessionid_;
    dvx::String version_;
    std::int32_t staffid_ = -1;
    std::vector<tagSTAFFMEMBER> staff_;
    std::vector<tagDEPARTMENT> departments_;
    std::vector<tagSTATUS> statuses_;
    std::vector<tagPRIORITY> priorities_;
    LoginTree ownTree_;
    DepartmentTree* tree_ = &ownTree_;

    void PublishSnapshot();
};

// The process's XMLMgr with its (recursive) lock held for the lifetime of this object.
class XMLMgrLock {
public:
    XMLMgrLock();
    XMLMgrLock(const XMLMgrLock&) = delete;
    XMLMgrLock& operator=(const XMLMgrLock&) = delete;
    ~XMLMgrLock();

    XMLMgr& operator*() const noexcept { return mgr_; }
    XMLMgr* operator->() const noexcept { return &mgr_; }

private:
    XMLMgr& mgr_;
};

}  // namespace DorvexMobile
