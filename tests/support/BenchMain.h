// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Entry point of the benchmark programs: a widget application on the offscreen platform
// around Google Benchmark's own runner. Only the programs under bench/ include this.

#include <QApplication>

#include <benchmark/benchmark.h>

#define ORVANE_BENCH_MAIN()                                                                        \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        benchmark::Initialize(&argc, argv);                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                    \
            return 1;                                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QApplication app(argc, argv);                                                              \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
