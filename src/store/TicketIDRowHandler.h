#pragma once
#include "core/String.h"
#include "store/SQLiteRowHandler.h"

namespace DorvexMobile {

// Assigns column 0 of each row to the target, so after Exec it holds the last row's value.
class TicketIDRowHandler final : public SQLiteRowHandler {
public:
    explicit TicketIDRowHandler(dvx::String* target) noexcept : target_(target) {}
    void OnRow(dvx::SQLiteStatement& statement) override;

private:
    dvx::String* target_;
};

}  // namespace DorvexMobile
