/*
 * Remembers which downloaded attachments failed their checksum by keeping a note file in each
 * ticket's attachment folder. NoteDamagedAttachments picks the checksum failures out of a sync
 * report by their message text and stamps each file with its size and write time. It then merges
 * them into the folder's existing note and rewrites it. NotedDamagedFiles later trusts a noted
 * name only while the file's stamp still matches.
 */
#include "app/DamagedAttachments.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "exchange/AttachmentFolder.h"

namespace DorvexMobile {
namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kBefore = u"The contents of file '";
constexpr std::u16string_view kAfter = u"' were corrupted in transfer; MD5 checksum failed!";

// The file a "corrupted in transfer" problem names; empty for any other problem.
std::string DamagedFileName(const tagSYNCERROR& error) {
    const std::u16string_view text = error.message.View();
    // The message must be longer than its two fixed parts together, so one with an empty file name
    // is ignored; "The contents of file 'a.pdf' were corrupted in transfer; MD5 checksum failed!"
    // gives "a.pdf".
    if (error.type != kResultAttachment || text.size() <= kBefore.size() + kAfter.size() ||
        text.substr(0, kBefore.size()) != kBefore || text.substr(text.size() - kAfter.size()) != kAfter) {
        return {};
    }
    return dvx::String(text.substr(kBefore.size(), text.size() - kBefore.size() - kAfter.size())).ToUtf8();
}

// "size time" of a file as it is now; empty when it is not there.
std::string Stamp(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error) return {};
    const auto time = fs::last_write_time(file, error);
    if (error) return {};
    // Both parts are exact numbers, so any change in size or write time makes the stamp differ.
    return std::to_string(size) + " " + std::to_string(time.time_since_epoch().count());
}

// The note's lines: file name, a tab, its stamp.
std::map<std::string, std::string> ReadNote(const fs::path& note) {
    std::map<std::string, std::string> noted;
    std::ifstream in(note);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        // Lines without a tab are skipped, and a name repeated in the note keeps its last stamp; a
        // missing note gives an empty map.
        if (tab != std::string::npos) noted[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return noted;
}

}  // namespace

void NoteDamagedAttachments(const SyncReport& report) {
    std::map<std::string, std::map<std::string, std::string>> byFolder;
    for (const tagSYNCERROR& error : report.errorList) {
        const std::string name = DamagedFileName(error);
        dvx::String folder;
        if (name.empty() || !TicketAttachmentFolder(error.ticketdisplayid, false, folder)) continue;
        const fs::path dir = folder.ToUtf8();
        const std::string stamp = Stamp(dir / name);
        // A file that is no longer on disk is not noted.
        if (stamp.empty()) continue;
        auto [it, fresh] = byFolder.try_emplace(dir.string());
        // Each folder's note is read once, at its first failure, so entries from earlier syncs are
        // kept and merged with the new ones.
        if (fresh) it->second = ReadNote(dir / kDamagedNoteName);
        it->second[name] = stamp;
    }
    for (const auto& [dir, noted] : byFolder) {
        // The note is rewritten whole, one line per name in name order; stale entries stay and are
        // filtered out by the stamp check when read.
        std::ofstream out(fs::path(dir) / kDamagedNoteName, std::ios::trunc);
        for (const auto& [name, stamp] : noted) out << name << '\t' << stamp << '\n';
    }
}

std::set<std::string> NotedDamagedFiles(const std::string& folder) {
    std::set<std::string> damaged;
    const fs::path dir(folder);
    for (const auto& [name, stamp] : ReadNote(dir / kDamagedNoteName))
        if (stamp == Stamp(dir / name)) damaged.insert(name);
    return damaged;
}

}  // namespace DorvexMobile
