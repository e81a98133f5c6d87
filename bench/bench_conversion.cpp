// SPDX-License-Identifier: GPL-3.0-or-later
// A camera frame made into a picture for the calibration displays, both turns, against the
// same conversion written pixel by pixel.
#include "support/BenchMain.h"
#include "support/Scenes.h"

#include "Kep/Display.h"

#include <cstring>
#include <memory>

namespace {

using Kep::Tools::TYPE_CONVERSION;

const cv::Mat& frame()
{
    // Built on the first call and kept, so that both converters and both turns work on the same
    // pixels.
    static const cv::Mat f = OrvTest::ledScene(640, 480, 5).frame;
    return f;
}

template <QImage* (*convert)(const cv::Mat&, const TYPE_CONVERSION&)>
void conversion(benchmark::State& state)
{
    const TYPE_CONVERSION kind = state.range(0) ? Kep::Tools::ROTATION : Kep::Tools::NORMALE;
    for (auto _ : state) {
        // The converter hands over a new picture; freeing it here puts its allocation and release
        // inside each measured iteration.
        std::unique_ptr<QImage> picture(convert(frame(), kind));
        benchmark::DoNotOptimize(picture->constBits());
    }
    // Made again after the timed loop, whichever converter was measured, so every row of results
    // carries the check.
    std::unique_ptr<QImage> ours(Kep::Tools::Divers::convertionIplImageQImage(frame(), kind));
    std::unique_ptr<QImage> plain(Kep::Tools::convertionParPixel(frame(), kind));
    // Size and format come first: the loop below reads both pictures with the width and height of
    // ours, and does not run if they differ.
    bool same = ours->size() == plain->size() && ours->format() == plain->format();
    // Row by row at four bytes a pixel, 2560 for 640 pixels, which leaves out any padding.
    for (int y = 0; same && y < ours->height(); ++y)
        same = std::memcmp(ours->constScanLine(y), plain->constScanLine(y),
                           size_t(ours->width()) * 4) == 0;
    state.counters["identical"] = same ? 1 : 0;
}

} // namespace

BENCHMARK_TEMPLATE(conversion, Kep::Tools::Divers::convertionIplImageQImage)
    ->Name("conversion/program/640x480")
    ->ArgName("rotation")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(conversion, Kep::Tools::convertionParPixel)
    ->Name("conversion/reference/640x480")
    ->ArgName("rotation")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

ORVANE_BENCH_MAIN()
