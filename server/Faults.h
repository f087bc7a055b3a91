#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dvx::server {

// Ways to misbehave on purpose, for tests of the client's error paths.
enum class FaultKind {
    WrongDigest,       // "wrong-digest": the answer's digest does not match its body
    Truncate,          // "truncate": only half the framed body follows the header
    Drop,              // "drop": the connection is closed halfway through the answer (an upload is applied)
    Stall,             // "stall=SECONDS": the request is carried out, then nothing is sent for SECONDS
                       // and the connection is closed without the answer
    Slow,              // "slow=BYTES_PER_SECOND": the answer trickles out
    Expire,            // "expire": the answer is "-1" (once unless a count is given)
    MalformedXml,      // "malformed-xml": the document in the answer is not well formed
    BadAttachmentMd5,  // "bad-attachment-md5": downloaded attachments carry a wrong digest
    Endless,           // "endless": the answer goes on without end (filler after the framed answer)
    AttachmentSize,    // "attachment-size=BYTES": every downloaded attachment claims this size
};

struct Fault {
    FaultKind kind = FaultKind::WrongDigest;
    int64_t value = 0;     // bytes per second for Slow, seconds for Stall, the claimed size for AttachmentSize
    std::string command;   // "login", "push", "fetch", "logout"; empty: every request
    int remaining = -1;    // requests still to be hit; -1: without end
};

// What one request suffers.
struct ActiveFaults {
    bool wrongDigest = false;
    bool truncate = false;
    bool drop = false;
    int64_t stallSeconds = 0;
    int64_t slowBytesPerSecond = 0;
    bool expire = false;
    bool malformedXml = false;
    bool badAttachmentMd5 = false;
    bool endless = false;
    int64_t attachmentSize = 0;  // 0: each attachment's true size
};

// A list of faults written "name[=value][@command][*count]", separated by commas, for example
// "slow=4096@fetch, expire@push, drop*2, stall=130@push, attachment-size=10@fetch". An empty text
// is no fault.
class FaultPlan {
public:
    // Throws std::invalid_argument naming the part it cannot read.
    static FaultPlan Parse(std::string_view text);

    bool Empty() const { return faults_.empty(); }
    const std::vector<Fault>& Faults() const { return faults_; }
    void Add(Fault fault) { faults_.push_back(std::move(fault)); }

    // The faults that hit one request of the given command, each counted down once; spent faults
    // leave the plan.
    ActiveFaults Take(const std::string& command);

private:
    std::vector<Fault> faults_;
};

}  // namespace dvx::server
