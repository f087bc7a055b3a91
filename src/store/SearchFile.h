#pragma once
#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// The search index lives in a file of its own beside the database, not in the side file: a
// rebuild holds its file's write lock for seconds on a large desk, and the side file's writers (a
// property change forgetting a ticket's digest, a seen mark) must never wait that long. Only
// rebuilds write the search file, so its lock makes a rebuild wait for another rebuild alone.
// Like the side file it holds derived data only, and a damaged one is created anew.

// The database path followed by ".search".
dvx::String SearchFilePath(const dvx::String& databasePath);

// The search file attached, while this object lives, to a connection of the side file as the
// schema "search", creating the file when missing. Attached rather than opened on its own, so that
// the caller's connection and its settings, its wait for locks among them, serve both files.
//
// BEGIN IMMEDIATE on side locks every attached file, so a writer of the search file begins a
// deferred transaction and writes to "search" first. Search tables an earlier version left in the
// side file itself are dropped on the way in.
class AttachedSearchFile {
public:
    // side must be open and outside a transaction; Attached() tells whether it worked, ErrorCode
    // and ErrorText why not.
    AttachedSearchFile(const dvx::String& databasePath, dvx::SQLite& side);
    ~AttachedSearchFile();
    AttachedSearchFile(const AttachedSearchFile&) = delete;
    AttachedSearchFile& operator=(const AttachedSearchFile&) = delete;

    bool Attached() const noexcept { return attached_; }
    // Replaces a file found damaged by an empty one; false when it could not be attached again.
    // No statement on "search" may be left, and side must be outside a transaction.
    bool Recreate();
    int ErrorCode() const noexcept { return errorCode_; }
    const dvx::String& ErrorText() const noexcept { return errorText_; }

private:
    bool Attach(const dvx::String& path);
    void Detach() noexcept;
    void KeepError();

    dvx::SQLite& side_;
    dvx::String path_;
    bool attached_ = false;
    int errorCode_ = 0;
    dvx::String errorText_;
};

}  // namespace DorvexMobile
