#include "app/QueueDatabase.h"

#include <filesystem>

#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"
#include "store/TicketQueries.h"

namespace DorvexMobile {
namespace {

// Earlier versions left an empty file behind when a command opened a missing database. It holds
// nothing.
bool IsEmptyFile(const dvx::String& path) {
    std::error_code error;
    const std::string name = path.ToUtf8();
    return std::filesystem::is_regular_file(name, error) && std::filesystem::file_size(name, error) == 0 && !error &&
           !std::filesystem::exists(name + "-wal", error);
}

}  // namespace

QueueDatabase::QueueDatabase() : connection_(std::make_unique<SQLiteTickets>()) {}

QueueDatabase::~QueueDatabase() = default;

bool QueueDatabase::Open(dvx::Host& host) { return OpenConfigured(*connection_, host); }

CommandDatabase QueueDatabase::OpenForCommand(dvx::Host& host, dvx::String& path) {
    if (!ReadConfiguredPath(path)) {
        path = DefaultDatabasePath();
        return CommandDatabase::NotConfigured;
    }
    if (!DatabaseExists(path)) return CommandDatabase::Missing;
    if (IsEmptyFile(path)) return CommandDatabase::EmptyFile;
    return Open(host) ? CommandDatabase::Open : CommandDatabase::CannotOpen;
}

bool QueueDatabase::AdoptDefault(dvx::String& path) {
    dvx::String configured;
    if (ReadConfiguredPath(configured)) return false;
    const dvx::String fallback = DefaultDatabasePath();
    if (!DatabaseExists(fallback) || !WriteConfiguredPath(fallback)) return false;
    path = fallback;
    return true;
}

bool QueueDatabase::FindTicket(const dvx::String& typed, TicketRecord& ticket) {
    return FindTicketByTypedId(*connection_, typed, ticket);
}

dvx::SQLite& QueueDatabase::Connection() { return *connection_; }

}  // namespace DorvexMobile
