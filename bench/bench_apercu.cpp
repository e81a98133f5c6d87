// SPDX-License-Identifier: GPL-3.0-or-later
// What the live view costs a tracking run: the capture loop's analysis of a 640x480 frame with
// the view's hook, the view closed and open, against the same analysis with no hook at all;
// and the drawing of one frame with its marks, on the GUI thread, while the view is open.
#include "support/AllocationCounter.h"
#include "support/BenchMain.h"
#include "support/Scenes.h"
#include "support/SyntheticCamera.h"

#include "AAC/Analyzer.h"
#include "AAC/Observation.h"
#include "Orv/ApercuSuivi.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

const std::vector<cv::Mat>& frames()
{
    static std::vector<cv::Mat> f;
    if (f.empty())
        for (int k = 0; k < 4; ++k)
            f.push_back(
                OrvTest::ledScene(640, 480, unsigned(k + 1), cv::Point(9 * k, 5 * k)).frame);
    return f;
}

std::unique_ptr<AAC::Analyzer> analyzer()
{
    OrvTest::CalibrationDir dir;
    dir.writeColours("200 255\n20 90\n20 90\n");
    dir.writeMovement("300 200\n330 210\n315 240\n");
    auto a = std::make_unique<AAC::Analyzer>();
    a->setScreenSize(QPoint(1280, 800));
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    a->update(QPoint(640, 480));
    std::cout.rdbuf(out);
    return a;
}

// One frame of the capture loop as it runs: the analysis, then the hook, as in Acquisition.
void boucle(benchmark::State& state, bool crochet, bool ouverte)
{
    const std::vector<cv::Mat>& f = frames();
    auto a = analyzer();
    AAC::Observation& o = AAC::Observation::instance();
    if (ouverte)
        o.observe(true);
    // Warmed up: the detector's buffers and, open, the view's copy of the frame.
    for (const cv::Mat& frame : f) {
        a->analyze(frame);
        if (crochet && AAC::Observation::active())
            o.publie(frame, *a, 0);
    }
    size_t i = 0;
    long allocations = 0;
    {
        OrvTest::AllocationCounter::Scope scope;
        for (auto _ : state) {
            const cv::Mat& frame = f[i++ % f.size()];
            a->analyze(frame);
            if (crochet && AAC::Observation::active())
                o.publie(frame, *a, 0);
        }
        allocations = scope.count();
    }
    if (ouverte)
        o.observe(false);
    state.counters["allocs_per_frame"] =
        double(allocations) / double(std::max<int64_t>(1, state.iterations()));
}

void fermee(benchmark::State& state)
{
    boucle(state, true, false);
}

void ouverte(benchmark::State& state)
{
    boucle(state, true, true);
}

void sansCrochet(benchmark::State& state)
{
    boucle(state, false, false);
}

void dessin(benchmark::State& state)
{
    const std::vector<cv::Mat>& f = frames();
    auto a = analyzer();
    AAC::Observation& o = AAC::Observation::instance();
    o.observe(true);
    a->analyze(f[0]);
    o.publie(f[0], *a, 0);
    AAC::Vue vue;
    const bool vu = o.derniere(vue);
    o.observe(false);
    if (!vu) {
        state.SkipWithError("no frame published");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Orv::ApercuSuivi::dessine(vue));
}

} // namespace

BENCHMARK(fermee)->Name("live view/program/closed")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ouverte)->Name("live view/program/open")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(sansCrochet)->Name("live view/reference")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(dessin)->Name("live view/drawing")->Unit(benchmark::kMicrosecond)->UseRealTime();

ORVANE_BENCH_MAIN()
