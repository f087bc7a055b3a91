#pragma once
#include <cstdint>
#include <vector>

#include "core/ChangeRecords.h"
#include "core/String.h"

namespace DorvexMobile {

// What is known of one change an upload carried.
enum class OutboxState : char {
    Sent = 'S',      // it went out and no verdict came back: the server may or may not hold it
    Accepted = 'A',  // the server holds it (its verdict, or the download shows it): it leaves the queue
    Settled = 'D',   // nothing more to do: it left the queue, or it stays queued as any change does
};

struct OutboxEntry {
    PendingChange change;     // the row exactly as the upload carried it
    std::int64_t sentAt = 0;  // seconds since 1970, when its upload began
    dvx::String displayId;    // a deletion's ticket, whose attachment folder goes with it
    // The downloaded rows that already looked like the change when it was sent (ids of posts,
    // notes or billing entries): they cannot be what the server made of it.
    std::vector<std::int64_t> lookAlikes;
    OutboxState state = OutboxState::Sent;
};

// The record of the changes uploads carried, in a file of its own beside the database
// ("<database>.outbox", the database's real path after symbolic links, mode 0600). It is written
// whole, and on the disk, before an upload's body goes out, so that a cut connection, a kill or a
// power loss at any later point leaves it behind; it exists only while some change is not
// settled. Each entry's state is one byte at a fixed place: the verdicts are written over those
// bytes, which needs no space the file does not already have. Only the holder of the database's
// synchronisation lock writes it.
class OutboxFile {
public:
    enum class Loaded {
        None,     // no record: nothing is in doubt
        Read,     // entries hold it
        Damaged,  // a file is there but cannot be read as a record; Modified() says when it was written
        Failed,   // the file could not be read at all; Error() says why
    };

    explicit OutboxFile(const dvx::String& databasePath);

    Loaded Load(std::vector<OutboxEntry>& entries);
    // Replaces the record with entries, synced with its folder before it returns; no entries
    // removes the file. False (Error() says why) when it could not be written; the record on
    // the disk is then the one before.
    bool Save(const std::vector<OutboxEntry>& entries);
    // Writes the states of entries, the list last saved or loaded, over those in the file.
    bool MarkStates(const std::vector<OutboxEntry>& entries);
    bool Remove();

    const dvx::String& Path() const noexcept { return path_; }
    int Error() const noexcept { return error_; }
    std::int64_t Modified() const noexcept { return modified_; }

private:
    dvx::String path_;
    std::size_t count_ = 0;  // entries in the file as last saved or loaded
    int error_ = 0;
    std::int64_t modified_ = 0;
};

// The record's path for the database at databasePath.
dvx::String OutboxPath(const dvx::String& databasePath);

}  // namespace DorvexMobile
