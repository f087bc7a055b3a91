/*
 * Keeps the upload outbox as one binary file beside the database. Serialise and Parse turn the
 * entry list into and out of a header, one state byte per entry and a checksummed body, which
 * Writer writes and Reader reads back. Save writes the whole file through a replacement file and
 * then syncs its folder. MarkStates later overwrites only the state bytes in place, which is why
 * it needs the same entry count as the last Save or Load (count_). Load tells apart no file, a
 * record read, a damaged file and a failed read, and keeps errno in error_.
 */
#include "store/OutboxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/ReplacementFile.h"

namespace DorvexMobile {
namespace {

// "DVXOUTBOX", a version byte, the entry count (32 bits), a checksum of the entries (64 bits),
// one state byte per entry, then the entries. Numbers are little-endian.
constexpr std::string_view kMagic{"DVXOUTBOX\x01", 10};
// The magic is 10 bytes, so the count sits at offset 10, the checksum at 14 and the states at 22;
// entry i's state byte is at 22 + i.
constexpr std::size_t kCountAt = kMagic.size();
constexpr std::size_t kChecksumAt = kCountAt + 4;
constexpr std::size_t kStatesAt = kChecksumAt + 8;
// Far more than any queue; a larger file is not a record.
constexpr std::size_t kLargestFile = std::size_t{256} << 20;

std::uint64_t Checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

class Writer {
public:
    // Appends the low bytes of value, least significant first: Number(0x1234, 2) appends 0x34 and
    // then 0x12.
    void Number(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
    void I32(std::int32_t value) { Number(static_cast<std::uint32_t>(value), 4); }
    void I64(std::int64_t value) { Number(static_cast<std::uint64_t>(value), 8); }
    // A text is a 32-bit byte count followed by its UTF-8 bytes, with no terminator.
    void Text(const dvx::String& text) {
        const std::string utf8 = text.ToUtf8();
        Number(utf8.size(), 4);
        out += utf8;
    }

    // Each operator writes one kind's fields in a fixed order that the matching Reader::Read must
    // follow field for field; Serialise writes the kind byte before them.
    void operator()(const tagREPLY& r) {
        I32(r.ticketid);
        Text(r.contents);
        Text(r.filename);
        Text(r.hw_filename);
    }
    void operator()(const tagNEWNOTE& r) {
        I32(r.ticketid);
        Text(r.contents);
        I32(r.type);
    }
    void operator()(const tagBILLABLE& r) {
        I32(r.ticketid);
        I32(r.billingid);
        I32(r.workerid);
        I32(r.timespent);
        I32(r.timebillable);
        Text(r.notes);
    }
    void operator()(const tagPROPCHANGE& r) {
        I32(r.ticketid);
        I32(r.data);
        I32(r.type);
    }
    void operator()(const tagFORWARD& r) {
        I32(r.ticketid);
        Text(r.fwdto);
        Text(r.contents);
        Number(r.quote ? 1 : 0, 1);
    }
    void operator()(const tagDELETE& r) { I32(r.ticketid); }

    std::string out;
};

// Reads what Writer wrote; any read past the end or a value out of place marks it bad.
class Reader {
public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}

    std::uint64_t Number(int bytes) {
        // Comparing the bytes that are left, rather than at_ plus bytes, cannot overflow; a short
        // read returns 0, leaves the position where it was and sets bad.
        if (in_.size() - at_ < static_cast<std::size_t>(bytes)) {
            bad = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(in_[at_ + i])} << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return value;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Number(4))); }
    std::int64_t I64() { return static_cast<std::int64_t>(Number(8)); }
    dvx::String Text() {
        const std::uint64_t size = Number(4);
        // A length whose own read already failed stops here too, so a truncated length never reads
        // any text.
        if (bad || in_.size() - at_ < size) {
            bad = true;
            return dvx::String();
        }
        const std::string_view utf8 = in_.substr(at_, size);
        at_ += size;
        return dvx::String::FromUtf8(utf8);
    }
    bool AtEnd() const noexcept { return at_ == in_.size(); }

    void Read(tagREPLY& r) {
        r.ticketid = I32();
        r.contents = Text();
        r.filename = Text();
        r.hw_filename = Text();
    }
    void Read(tagNEWNOTE& r) {
        r.ticketid = I32();
        r.contents = Text();
        r.type = I32();
    }
    void Read(tagBILLABLE& r) {
        r.ticketid = I32();
        r.billingid = I32();
        r.workerid = I32();
        r.timespent = I32();
        r.timebillable = I32();
        r.notes = Text();
    }
    void Read(tagPROPCHANGE& r) {
        r.ticketid = I32();
        r.data = I32();
        r.type = I32();
    }
    void Read(tagFORWARD& r) {
        r.ticketid = I32();
        r.fwdto = Text();
        r.contents = Text();
        // Any nonzero byte reads as true.
        r.quote = Number(1) != 0;
    }
    void Read(tagDELETE& r) { r.ticketid = I32(); }

    bool bad = false;

private:
    std::string_view in_;
    std::size_t at_ = 0;
};

// Only the three OutboxState letters are accepted; any other byte makes the whole record damaged.
bool KnownState(char c) {
    return c == static_cast<char>(OutboxState::Sent) || c == static_cast<char>(OutboxState::Accepted) ||
           c == static_cast<char>(OutboxState::Settled);
}

// Turns a stored kind byte into an empty record of that variant for Reader to fill. Parse checks
// the range first; a kind in the range that no case names becomes a deletion.
PendingChange ChangeOfKind(int kind) {
    switch (kind) {
        case TABLE_REPLIES: return tagREPLY{};
        case TABLE_NEWNOTES: return tagNEWNOTE{};
        case TABLE_BILLABLE: return tagBILLABLE{};
        case TABLE_PROPCHANGES: return tagPROPCHANGE{};
        case TABLE_FORWARD: return tagFORWARD{};
        default: return tagDELETE{};
    }
}

// False when bytes are not a whole record.
bool Parse(std::string_view bytes, std::vector<OutboxEntry>& entries) {
    // A file shorter than the header, or one whose magic (version byte included) differs, is not a
    // record.
    if (bytes.size() < kStatesAt || bytes.substr(0, kMagic.size()) != kMagic) return false;
    Reader head(bytes.substr(kCountAt, kStatesAt - kCountAt));
    const std::uint64_t count = head.Number(4);
    const std::uint64_t checksum = head.Number(8);
    // The count must fit in the bytes after the header, one state byte each, before the states are
    // cut out; with a count of 0 the body must be empty for AtEnd to pass.
    if (count > bytes.size() - kStatesAt) return false;
    const std::string_view states = bytes.substr(kStatesAt, count);
    const std::string_view body = bytes.substr(kStatesAt + count);
    // The checksum covers only the body, so states that MarkStates rewrites never break it.
    if (Checksum(body) != checksum) return false;

    Reader in(body);
    entries.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!KnownState(states[i])) return false;
        const int kind = static_cast<int>(in.Number(1));
        if (kind < TABLE_REPLIES || kind > TABLE_DELETES) return false;
        OutboxEntry entry;
        entry.state = static_cast<OutboxState>(states[i]);
        entry.change = ChangeOfKind(kind);
        std::visit([&](auto& record) { in.Read(record); }, entry.change);
        entry.sentAt = in.I64();
        entry.displayId = in.Text();
        const std::uint64_t lookAlikes = in.Number(4);
        // The loop stops at the first short read, so a huge stored count cannot push more ids than
        // the body holds.
        for (std::uint64_t n = 0; n < lookAlikes && !in.bad; ++n) entry.lookAlikes.push_back(in.I64());
        if (in.bad) return false;
        entries.push_back(std::move(entry));
    }
    // Bytes left over after the last entry make the record damaged.
    return in.AtEnd();
}

std::string Serialise(const std::vector<OutboxEntry>& entries) {
    Writer body;
    for (const OutboxEntry& entry : entries) {
        // The kind byte comes first, so that Parse can pick the variant before it reads the
        // fields.
        body.Number(static_cast<std::uint64_t>(KindOf(entry.change)), 1);
        std::visit(body, entry.change);
        body.I64(entry.sentAt);
        body.Text(entry.displayId);
        body.Number(entry.lookAlikes.size(), 4);
        for (std::int64_t id : entry.lookAlikes) body.I64(id);
    }
    Writer file;
    // The header is assembled after the body, because the checksum needs the finished body.
    file.out = kMagic;
    file.Number(entries.size(), 4);
    file.Number(Checksum(body.out), 8);
    for (const OutboxEntry& entry : entries) file.out.push_back(static_cast<char>(entry.state));
    file.out += body.out;
    return file.out;
}

// A rename or an unlink is on the disk once its folder is.
bool SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Example: "/data/db.outbox" syncs "/data", "/db.outbox" syncs "/" (the max keeps the root),
    // and a bare name syncs the working folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, std::max<std::size_t>(slash, 1));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

dvx::String OutboxPath(const dvx::String& databasePath) {
    std::string path = databasePath.ToUtf8();
    // Through a symbolic link the record is the one beside the file itself.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    return dvx::String::FromUtf8(path + ".outbox");
}

OutboxFile::OutboxFile(const dvx::String& databasePath) : path_(OutboxPath(databasePath)) {}

OutboxFile::Loaded OutboxFile::Load(std::vector<OutboxEntry>& entries) {
    entries.clear();
    // Resetting count_ means that after a failed or damaged load MarkStates refuses until a Save
    // or a good Load.
    count_ = 0;
    error_ = 0;
    const std::string path = path_.ToUtf8();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        // A missing file is the ordinary no-record case; any other error from open is Failed.
        return error_ == ENOENT ? Loaded::None : Loaded::Failed;
    }
    struct stat info {};
    std::string bytes;
    bool read = ::fstat(fd, &info) == 0;
    // A file over the limit is not read: bytes stay empty, so Parse rejects it and Load reports
    // Damaged, not Failed.
    if (read && static_cast<std::uint64_t>(info.st_size) <= kLargestFile) {
        try {
            bytes.resize(static_cast<std::size_t>(info.st_size));
        } catch (const std::bad_alloc&) {
            read = false;
            // errno is set here so that error_ below picks up the cause.
            errno = ENOMEM;
        }
        for (std::size_t at = 0; read && at < bytes.size();) {
            const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // An end of file before the size stat gave trims bytes to what was read and still
                // counts as read, leaving Parse to judge it; an error from read is Failed.
                read = n == 0;
                bytes.resize(at);
                break;
            }
            at += static_cast<std::size_t>(n);
        }
    }
    if (!read) error_ = errno != 0 ? errno : EIO;
    ::close(fd);
    if (!read) return Loaded::Failed;
    // modified_ is set only once the bytes were read, so Modified() goes with a Damaged result.
    modified_ = static_cast<std::int64_t>(info.st_mtime);
    try {
        if (!Parse(bytes, entries)) {
            entries.clear();
            return Loaded::Damaged;
        }
    } catch (const std::bad_alloc&) {
        entries.clear();
        error_ = ENOMEM;
        return Loaded::Failed;
    }
    count_ = entries.size();
    return Loaded::Read;
}

bool OutboxFile::Save(const std::vector<OutboxEntry>& entries) {
    error_ = 0;
    // An empty list goes to Remove, which also sets count_ to zero.
    if (entries.empty()) return Remove();
    std::string bytes;
    try {
        bytes = Serialise(entries);
    } catch (const std::bad_alloc&) {
        error_ = ENOMEM;
        return false;
    }
    dvx::ReplacementFile file;
    // The file is written with mode 0600 and committed before its folder is synced; on any failure
    // error_ takes the replacement file's error, or EIO when it gives none.
    if (!file.Open(path_, 0600) || !file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) ||
        !file.Commit()) {
        error_ = file.LastError() != 0 ? file.LastError() : EIO;
        return false;
    }
    // Renamed is not yet recorded: a power loss could bring back the file before it.
    if (!SyncFolderOf(path_.ToUtf8())) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    // count_ changes only after the whole write and the folder sync succeeded, so MarkStates
    // always matches what is on the disk.
    count_ = entries.size();
    return true;
}

bool OutboxFile::MarkStates(const std::vector<OutboxEntry>& entries) {
    error_ = 0;
    // Each state is written at kStatesAt plus its index, so the list must have exactly as many
    // entries as the file; a mismatch or an empty list is EINVAL.
    if (entries.size() != count_ || entries.empty()) {
        error_ = EINVAL;
        return false;
    }
    std::string states;
    for (const OutboxEntry& entry : entries) states.push_back(static_cast<char>(entry.state));
    const int fd = ::open(path_.ToUtf8().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    bool written = true;
    for (std::size_t at = 0; at < states.size();) {
        // pwrite writes at a fixed offset and moves no file position; a partial write carries on
        // from where it stopped, and EINTR retries.
        const ssize_t n = ::pwrite(fd, states.data() + at, states.size() - at, static_cast<off_t>(kStatesAt + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        at += static_cast<std::size_t>(n);
    }
    // fdatasync puts the new states on the disk before MarkStates reports success.
    if (written && ::fdatasync(fd) != 0) written = false;
    if (!written) error_ = errno != 0 ? errno : EIO;
    ::close(fd);
    return written;
}

bool OutboxFile::Remove() {
    error_ = 0;
    count_ = 0;
    const std::string path = path_.ToUtf8();
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error_ = errno;
        return false;
    }
    // A failed folder sync is not reported: the unlink has already succeeded.
    SyncFolderOf(path);
    return true;
}

}  // namespace DorvexMobile
