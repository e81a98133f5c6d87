// SPDX-License-Identifier: GPL-3.0-or-later
// The colour search, a whole run from start() to its end, against the same run scored by
// four cv::inRange and cv::countNonZero per candidate, on clean and noisy pictures.
#include "support/BenchMain.h"
#include "support/ProcessStats.h"
#include "support/ReferenceSearch.h"
#include "support/Scenes.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/Seuil.h"

#include <QSize>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace {

using Kep::Tools::Individu;
namespace Stats = OrvTest::ProcessStats;

const unsigned seed = 20240601;

struct Picture {
    QImage image;
    QRect rects[3];
};

// The glove scene with Gaussian sensor noise of the given deviation; with full set, random
// noise whose framed range is all of 0..255, the case that needs the most memory.
const Picture& picture(int w, int h, int sigma, bool full = false)
{
    static std::map<std::tuple<int, int, int, bool>, Picture> cache;
    auto it = cache.find({w, h, sigma, full});
    if (it == cache.end()) {
        const OrvTest::LedScene scene = full ? OrvTest::fullRangeScene(w, h, 7)
                                             : OrvTest::ledScene(w, h, 7, cv::Point(), sigma);
        Picture p;
        p.image = OrvTest::toImage(scene.frame);
        for (int i = 0; i < 3; ++i)
            p.rects[i] = scene.rects[i];
        it = cache.emplace(std::make_tuple(w, h, sigma, full), p).first;
    }
    return it->second;
}

struct Run {
    Individu best;
    QImage threshold;
    int progress = 0;
    double seconds = 0.0;
    double cpuSeconds = 0.0; // of the whole process, which only waits for the search meanwhile
    long long peakBytes = 0;
};

bool same(const Individu& a, const Individu& b)
{
    return a.rouge == b.rouge && a.vert == b.vert && a.bleu == b.bleu && a.valeur == b.valeur &&
           a.origine == b.origine;
}

// A run of the program's search on a display that holds the picture and its three marks.
Run programRun(const Picture& p, Kep::Tools::TYPE_HEURISTIQUE mode)
{
    Kep::DisplayCouleurs zone;
    zone.resize(p.image.size());
    QImage copy = p.image;
    zone.updateQImage(&copy);
    for (int i = 0; i < 3; ++i) {
        zone.rectangles[i]->rectangle() = p.rects[i];
        zone.rectangles[i]->existe() = true;
    }
    Kep::Seuil seuil(&zone, mode);
    seuil.setGraine(seed);
    Run run;
    QObject::connect(&seuil, &Kep::Seuil::rafraichitProgression, [&run](int) { ++run.progress; });

    const long long before = Stats::residentBytes();
    Stats::resetPeak();
    const double c0 = Stats::cpuSeconds();
    const double t0 = Stats::now();
    seuil.start();
    seuil.wait();
    run.seconds = Stats::now() - t0;
    run.cpuSeconds = Stats::cpuSeconds() - c0;
    run.peakBytes = Stats::peakResidentBytes() - before;
    run.best = *seuil.getIndividu();
    run.threshold = *seuil.getImageSeuil();
    return run;
}

Run referenceRun(const Picture& p, Kep::Tools::TYPE_HEURISTIQUE mode)
{
    Run run;
    const double t0 = Stats::now();
    const OrvTest::SearchOutcome out = OrvTest::referenceSearch(p.image, p.rects, mode, seed);
    run.seconds = Stats::now() - t0;
    run.best = out.best;
    run.threshold = out.picture;
    run.progress = out.progress.size();
    return run;
}

struct Cas {
    int w, h, sigma;
    bool full;
    Kep::Tools::TYPE_HEURISTIQUE mode;
};

void searchProgram(benchmark::State& state, Cas c)
{
    const Picture& p = picture(c.w, c.h, c.sigma, c.full);
    Run run;
    long long peak = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        run = programRun(p, c.mode);
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakBytes);
        cpu += run.cpuSeconds;
    }
    // Processor time beside the wall time: on a busy machine the search also waits its turn.
    state.counters["cpu_ms"] =
        1e3 * cpu / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    // The first run maps what later runs find already resident: the largest rise is the one
    // a user meets.
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["progress_signals"] = run.progress;
}

void searchReference(benchmark::State& state, Cas c)
{
    const Picture& p = picture(c.w, c.h, c.sigma, c.full);
    Run run;
    for (auto _ : state) {
        run = referenceRun(p, c.mode);
        state.SetIterationTime(run.seconds);
    }
    state.counters["progress_signals"] = run.progress;
    // Outside the timing: the program's run with the same seed must find the same threshold.
    const Run program = programRun(p, c.mode);
    state.counters["identical"] =
        same(program.best, run.best) && program.threshold == run.threshold ? 1 : 0;
}

// Each picture's program figure, then its reference in the same run of this program, so that
// both meet the same load of the machine:
//   search/{program,reference}/<width>x<height>/noise:<deviation>/{large,fine}
// and the case that needs the most memory, search/program/noise/1280/720.
const bool registered = [] {
    for (const QSize size : {QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)})
        for (int sigma : {0, 2, 5})
            for (const auto mode : {Kep::Tools::LARGE, Kep::Tools::FINE}) {
                const Cas c{size.width(), size.height(), sigma, false, mode};
                const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) +
                                         "/noise:" + std::to_string(sigma) +
                                         (mode == Kep::Tools::LARGE ? "/large" : "/fine");
                benchmark::RegisterBenchmark(("search/program/" + name).c_str(), searchProgram, c)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(1.0);
                benchmark::RegisterBenchmark(("search/reference/" + name).c_str(), searchReference,
                                             c)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
    benchmark::RegisterBenchmark("search/program/noise/1280/720", searchProgram,
                                 Cas{1280, 720, 0, true, Kep::Tools::LARGE})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

} // namespace

ORVANE_BENCH_MAIN()
