#pragma once
#include "store/SQLite.h"

namespace DorvexMobile {

// A connection to the ticket database. Every operation on tickets opens one, works and closes it.
class SQLiteTickets : public dvx::SQLite {
public:
    ~SQLiteTickets() override;
};

}  // namespace DorvexMobile
