// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

namespace OrvTest {

// Memory and processor use of a process, read from /proc and getrusage.
namespace ProcessStats {

// Resident set size and its peak since the last resetPeak(), in bytes (0 when unknown).
long long residentBytes();
long long peakResidentBytes();
// Lowers the recorded peak to the present size, so a later peak belongs to what follows.
bool resetPeak();

// User plus system processor time of this process so far, in seconds.
double cpuSeconds();
// The same for another process, from /proc/<pid>/stat (negative when it cannot be read).
double cpuSeconds(pid_t pid);

// Seconds of a monotonic clock.
double now();

} // namespace ProcessStats
} // namespace OrvTest
