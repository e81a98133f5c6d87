// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// std::cout is the console of the program: while a Silence lives its lines go where a terminal
// would take them, here to /dev/null, so that the cost of writing them stays in a measure.

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace OrvTest {

class Silence {
public:
    Silence()
    {
        std::cout.flush();
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Silence()
    {
        std::cout.flush();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

private:
    int saved;
};

} // namespace OrvTest
