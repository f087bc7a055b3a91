#pragma once
#include <QString>
#include <cstdint>

// Times as the ticket list shows them.
namespace DorvexMobile::TimeText {

// Seconds since 1970, rounded down to 100 seconds as the program's clock counts.
std::int64_t Now();
// The date of a time, "2 Jan 2007".
QString Date(std::int64_t seconds);
// The time from one moment to a later one, "1d2h" (with seconds "1h2m5s"); negative parts
// count as 0.
QString Since(std::int64_t from, std::int64_t to, bool withSeconds);

}  // namespace DorvexMobile::TimeText
