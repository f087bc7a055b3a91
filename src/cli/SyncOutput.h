#pragma once
#include <iosfwd>
#include <string>

#include "core/SyncRecords.h"

namespace dvx::cli {

// Why a synchronisation failed, in one line a person can act on.
struct SyncFailure {
    int stage = 0;  // 0: before any stage started
    std::string message;
    std::string next;
};

// The stage's name ("log in"); empty for no stage.
const char* SyncStageName(int stage);

// "failed at stage 3/4 (synchronize tickets): cause. Next: step".
std::string SyncFailureLine(const SyncFailure& failure);

// What a synchronisation left on standard output: the server's verdicts (none with quiet), or
// with json the one document a script reads, with the failure when there is one.
void PrintSyncReport(std::ostream& out, const DorvexMobile::SyncReport& report, DorvexMobile::SyncEnd end,
                     bool json, bool quiet, const SyncFailure* failure);

// A synchronisation that could not start: the document with its failure (json) and one line on
// standard error. Returns the exit status, 1.
struct Context;
int SyncFailedBeforeStart(Context& context, bool json, const SyncFailure& failure);

}  // namespace dvx::cli
