// The colour search, a whole run from start() to its end, against the same run scored by
// four cv::inRange and cv::countNonZero per candidate.
#include "support/BenchMain.h"
#include "support/ProcessStats.h"
#include "support/ReferenceSearch.h"
#include "support/Scenes.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/Seuil.h"

#include <map>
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

// The glove scene; with full set, random noise whose framed range is all of 0..255, the
// case that needs the most memory.
const Picture& picture(int w, int h, bool full = false)
{
    static std::map<std::tuple<int, int, bool>, Picture> cache;
    auto it = cache.find({w, h, full});
    if (it == cache.end()) {
        const OrvTest::LedScene scene =
            full ? OrvTest::fullRangeScene(w, h, 7) : OrvTest::ledScene(w, h, 7);
        Picture p;
        p.image = OrvTest::toImage(scene.frame);
        for (int i = 0; i < 3; ++i)
            p.rects[i] = scene.rects[i];
        it = cache.emplace(std::make_tuple(w, h, full), p).first;
    }
    return it->second;
}

struct Run {
    Individu best;
    QImage threshold;
    int progress = 0;
    double seconds = 0.0;
    long long peakBytes = 0;
};

bool same(const Individu& a, const Individu& b)
{
    return a.rouge == b.rouge && a.vert == b.vert && a.bleu == b.bleu && a.valeur == b.valeur &&
           a.origine == b.origine;
}

// A run of the program's search on a display that holds the picture and its three marks.
Run programRun(const Picture& p)
{
    Kep::DisplayCouleurs zone;
    zone.resize(p.image.size());
    QImage copy = p.image;
    zone.updateQImage(&copy);
    for (int i = 0; i < 3; ++i) {
        zone.rectangles[i]->rectangle() = p.rects[i];
        zone.rectangles[i]->existe() = true;
    }
    Kep::Seuil seuil(&zone, Kep::Tools::LARGE);
    seuil.setGraine(seed);
    Run run;
    QObject::connect(&seuil, &Kep::Seuil::rafraichitProgression, [&run](int) { ++run.progress; });

    const long long before = Stats::residentBytes();
    Stats::resetPeak();
    const double t0 = Stats::now();
    seuil.start();
    seuil.wait();
    run.seconds = Stats::now() - t0;
    run.peakBytes = Stats::peakResidentBytes() - before;
    run.best = *seuil.getIndividu();
    run.threshold = *seuil.getImageSeuil();
    return run;
}

Run referenceRun(const Picture& p)
{
    Run run;
    const long long before = Stats::residentBytes();
    Stats::resetPeak();
    const double t0 = Stats::now();
    const OrvTest::SearchOutcome out =
        OrvTest::referenceSearch(p.image, p.rects, Kep::Tools::LARGE, seed);
    run.seconds = Stats::now() - t0;
    run.peakBytes = Stats::peakResidentBytes() - before;
    run.best = out.best;
    run.threshold = out.picture;
    run.progress = out.progress.size();
    return run;
}

void report(benchmark::State& state, const Run& run)
{
    state.counters["peak_MB"] = double(run.peakBytes) / (1024.0 * 1024.0);
    state.counters["progress_signals"] = run.progress;
}

void searchProgram(benchmark::State& state)
{
    const Picture& p = picture(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    Run run;
    for (auto _ : state) {
        run = programRun(p);
        state.SetIterationTime(run.seconds);
    }
    report(state, run);
}

void searchReference(benchmark::State& state)
{
    const Picture& p = picture(int(state.range(0)), int(state.range(1)));
    Run run;
    for (auto _ : state) {
        run = referenceRun(p);
        state.SetIterationTime(run.seconds);
    }
    report(state, run);
    // Outside the timing: the program's run with the same seed must find the same threshold.
    const Run program = programRun(p);
    state.counters["identical"] =
        same(program.best, run.best) && program.threshold == run.threshold ? 1 : 0;
}

} // namespace

BENCHMARK(searchProgram)
    ->Name("search/program")
    ->Args({640, 480, 0})
    ->Args({1280, 720, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(searchProgram)
    ->Name("search/program/noise")
    ->Args({1280, 720, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(searchReference)
    ->Name("search/reference")
    ->Args({640, 480})
    ->Args({1280, 720})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

ORVANE_BENCH_MAIN()
