// SPDX-License-Identifier: GPL-3.0-or-later
// AAC::Analyzer::analyze on camera-sized frames with three LEDs, against the same detection
// written as the plain OpenCV chain with its work images made for every frame.
#include "support/AllocationCounter.h"
#include "support/BenchMain.h"
#include "support/ProcessStats.h"
#include "support/ReferenceDetection.h"
#include "support/Scenes.h"
#include "support/SyntheticCamera.h"

#include "AAC/Analyzer.h"

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

namespace Stats = OrvTest::ProcessStats;

// The same numbers as the calibration text and screen size in analyzer(). The reference mapping is
// built from these, so a change on one side only makes the two detections differ.
const QVector<QPoint> couleurs = {{200, 255}, {20, 90}, {20, 90}};
const QVector<QPoint> centres = {{300, 200}, {330, 210}, {315, 240}};
const QPoint ecran(1280, 800);

// Frames with the hand in a few places, so that the blobs change from frame to frame.
const std::vector<cv::Mat>& frames(int w, int h)
{
    // One set of frames for each size. A std::map keeps references to its elements valid when
    // others are added, so the reference returned stays good.
    static std::map<std::pair<int, int>, std::vector<cv::Mat>> cache;
    std::vector<cv::Mat>& f = cache[{w, h}];
    if (f.empty())
        for (int k = 0; k < 4; ++k)
            f.push_back(OrvTest::ledScene(w, h, unsigned(k + 1), cv::Point(9 * k, 5 * k)).frame);
    return f;
}

// An analyzer loaded from calibration files, as at the start of a tracking run.
std::unique_ptr<AAC::Analyzer> analyzer(int w, int h)
{
    // A local, gone when the function returns: the calibration must be loaded before that, which
    // update() below does.
    OrvTest::CalibrationDir dir;
    dir.writeColours("200 255\n20 90\n20 90\n");
    dir.writeMovement("300 200\n330 210\n315 240\n");
    auto a = std::make_unique<AAC::Analyzer>();
    a->setScreenSize(ecran);
    std::ostringstream quiet;
    // What update() prints goes to a local buffer. The old one must be put back before quiet is
    // destroyed, or std::cout would keep a dangling pointer.
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    a->update(QPoint(w, h));
    std::cout.rdbuf(out);
    return a;
}

struct Cost {
    // Read as the object is made, so a Cost is declared right before the loop it measures and
    // report() is called right after it. With 2 s used over 1000 iterations the counter reads 2
    // ms.
    double cpu0 = Stats::cpuSeconds();
    void report(benchmark::State& state)
    {
        state.counters["cpu_ms_per_frame"] =
            (Stats::cpuSeconds() - cpu0) * 1e3 / double(std::max<int64_t>(1, state.iterations()));
    }
};

void detectionProgram(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<cv::Mat>& f = frames(w, h);
    auto a = analyzer(w, h);
    // Each frame is analysed once beforehand, so that buffers made on first use stay out of the
    // time and the allocation count.
    for (const cv::Mat& frame : f)
        a->analyze(frame);
    size_t i = 0;
    long allocations = 0;
    Cost cost;
    {
        OrvTest::AllocationCounter::Scope scope;
        for (auto _ : state)
            a->analyze(f[i++ % f.size()]);
        // Read while the scope is still alive, and before report() and the counters allocate
        // anything of their own.
        allocations = scope.count();
    }
    cost.report(state);
    state.counters["allocs_per_frame"] =
        double(allocations) / double(std::max<int64_t>(1, state.iterations()));

    // The points published for each frame, against the plain chain's.
    const OrvTest::Mapping m = OrvTest::referenceMapping(QPoint(w, h), ecran, couleurs, centres);
    bool same = true;
    for (const cv::Mat& frame : f) {
        a->analyze(frame);
        a->getPoints();
        const QVector<cv::Point> expected = OrvTest::referencePoints(frame, m);
        // The size test keeps two empty lists from passing as a match; one frame that differs
        // leaves same false for good.
        same = same && expected.size() == 3 && a->getListePoints() == expected;
    }
    state.counters["identical"] = same ? 1 : 0;
}

void detectionReference(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<cv::Mat>& f = frames(w, h);
    // The mapping is made once, outside the count; only the work of referencePoints on each frame
    // is charged to the reference.
    const OrvTest::Mapping m = OrvTest::referenceMapping(QPoint(w, h), ecran, couleurs, centres);
    size_t i = 0;
    long allocations = 0;
    Cost cost;
    {
        OrvTest::AllocationCounter::Scope scope;
        for (auto _ : state)
            benchmark::DoNotOptimize(OrvTest::referencePoints(f[i++ % f.size()], m));
        allocations = scope.count();
    }
    cost.report(state);
    state.counters["allocs_per_frame"] =
        double(allocations) / double(std::max<int64_t>(1, state.iterations()));
}

} // namespace

BENCHMARK(detectionProgram)
    ->Name("detection/program")
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(detectionReference)
    ->Name("detection/reference")
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

ORVANE_BENCH_MAIN()
