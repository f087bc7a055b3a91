#pragma once
#include <string>

#include "core/SyncRecords.h"

namespace DorvexMobile {

// Attachments kept after failing their checksum: the download keeps the file and lists the
// problem once, in the sync's error list. Each such file is noted beside it, in the ticket's
// folder, so that a listing of the ticket can still tell it apart from a good one later. A note
// holds the file's size and time: a later download that replaces the file leaves it behind.
void NoteDamagedAttachments(const SyncReport& report);

// Whether the file at path was noted as damaged and is still the file that was noted.
bool IsNotedDamaged(const std::string& path);

// The name of the note in a ticket's folder; a listing of the folder leaves it out.
inline constexpr const char* kDamagedNoteName = ".damaged";

}  // namespace DorvexMobile
