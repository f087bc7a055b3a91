#pragma once
#include <cstdint>

#include "server/Desk.h"

namespace dvx::server {

// The log-in every seeded desk offers; the password travels only as its MD5 digest.
inline constexpr const char* kDemoUser = "demo";
inline constexpr const char* kDemoPassword = "demo";

// Replaces the desk with a small, varied one: four departments, four staff members, about fifty
// tickets around `now` (overdue, due soon, long threads, attachments, non-ASCII names, quotes).
void SeedDemo(Desk& desk, int64_t now);

// Replaces the desk with `count` tickets made deterministically (same count, same desk), each
// with ten posts of about 1 KB, two notes and two time entries, for benchmarks. The demo member
// is assigned to every department, so one download carries them all.
void SeedGenerated(Desk& desk, int count);

}  // namespace dvx::server
