#pragma once
#include <set>
#include <string>

#include "core/SyncRecords.h"

namespace DorvexMobile {

// Attachments kept after failing their checksum: the download keeps the file and lists the
// problem once, in the sync's error list. Each such file is noted beside it, in the ticket's
// folder, so that a listing of the ticket can still tell it apart from a good one later. A note
// holds the file's size and time: a later download that replaces the file leaves it behind.
void NoteDamagedAttachments(const SyncReport& report);

// The names of the files in a ticket's folder that were noted as damaged and are still the files
// that were noted; the note is read once for the whole folder.
std::set<std::string> NotedDamagedFiles(const std::string& folder);

// The name of the note in a ticket's folder; a listing of the folder leaves it out.
inline constexpr const char* kDamagedNoteName = ".damaged";

}  // namespace DorvexMobile
