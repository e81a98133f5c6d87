// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ProcessStats.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace OrvTest {
namespace ProcessStats {

namespace {

// Measures memory and processor time through Linux's /proc files and the system clocks. Both
// memory figures come from this lookup, which rereads the status file at each call, turns kB into
// bytes and gives 0 when the field is not found. To get the peak of one stretch of work, call
// resetPeak() before it and peakResidentBytes() after.
long long statusField(const char* name)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(name);
    while (std::getline(in, line)) {
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') {
            std::istringstream values(line.substr(n + 1));
            long long kb = 0;
            values >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

} // namespace

long long residentBytes()
{
    return statusField("VmRSS");
}

long long peakResidentBytes()
{
    return statusField("VmHWM");
}

bool resetPeak()
{
    // Writing 5 to clear_refs resets the peak resident size (Linux 4.0 and later).
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    // The write is buffered, so a refusal by the kernel may show only when fclose() flushes it.
    // Calling fclose() first in the condition closes the file even if fputs() failed.
    return std::fclose(f) == 0 && ok;
}

double cpuSeconds()
{
    rusage u{};
    // RUSAGE_SELF counts all threads of this process but not its children.
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec) +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-6;
}

double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses; the fields follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    // Skips the parenthesis and the space after it, so the first word read is field 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // -1 marks a field that was never reached, so a short line is reported as unreadable.
    long long utime = -1, stime = -1;
    // Fields 3.. of stat; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        else if (i == 15)
            stime = std::stoll(field);
    }
    if (utime < 0 || stime < 0)
        return -1.0;
    // The kernel counts in clock ticks: 250 ticks at 100 per second are 2.5 seconds.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace ProcessStats
} // namespace OrvTest
