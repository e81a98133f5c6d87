// SPDX-License-Identifier: GPL-3.0-or-later
// The LED detection on arbitrary small frames (any size, one to four channels, other depths) with
// arbitrary calibration values, webcam and screen sizes: it never fails, and what it hands to the
// controller is at most three points, each on the screen.
//
// Input: six int32 colour bounds, six int32 calibrated centres, four uint16 (webcam width and
// height, each taken modulo 129, screen width and height), three bytes (frame width, height, kind),
// then the pixel bytes, repeated to fill the frame.

#include "AAC/Analyzer.h"
#include "Orv/Tools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <unistd.h>

namespace {

class Input {
public:
    Input(const uint8_t* d, size_t n) : data(d), size(n) {}

    template <typename T> T take()
    {
        T v{};
        const size_t n = pos + sizeof(T) <= size ? sizeof(T) : size - pos;
        std::memcpy(&v, data + pos, n);
        pos += n;
        return v;
    }
    const uint8_t* rest() const { return data + pos; }
    size_t restSize() const { return size - pos; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// update() prints its four lines for every input; they are of no interest here.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "analyzer: %s\n", what);
    std::abort();
}

void writeLine(const QString& path, const int32_t (&v)[6])
{
    QByteArray line;
    for (int i = 0; i < 6; ++i) {
        line += QByteArray::number(v[i]);
        line += i < 5 ? ' ' : '\n';
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(line) != line.size())
        fail("cannot write a calibration file");
}

const int kinds[] = {CV_8UC3, CV_8UC1, CV_8UC4, CV_8UC2, CV_16UC3, CV_32FC3, CV_8SC3};

cv::Mat frameFrom(Input& in, int width, int height, int kind)
{
    cv::Mat frame(height, width, kind);
    uchar* bytes = frame.ptr();
    const size_t total = frame.total() * frame.elemSize();
    const size_t n = in.restSize();
    for (size_t i = 0; i < total; ++i)
        bytes[i] = n ? in.rest()[i % n] : 0;
    return frame;
}

void check(AAC::Analyzer& analyzer, int screenWidth, int screenHeight)
{
    const int n = analyzer.getPoints();
    const QVector<cv::Point> points = analyzer.getListePoints();
    if (n < 0 || n > 3 || points.size() != n)
        fail("the controller would see more than three points, or a count unlike the list");
    for (const cv::Point& p : points) {
        if (p.x < 0 || p.x > screenWidth || p.y < 0 || p.y > screenHeight)
            fail("a point lies off the screen");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Discard discard;
    std::cout.rdbuf(&discard);
    char dir[] = "/tmp/orvane-fuzz-analyzer-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0 || !QDir().mkdir(Orv::Tools::Fichiers::dossierCalibrage()))
        fail("cannot make a working directory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    int32_t colours[6];
    int32_t centres[6];
    for (int32_t& v : colours)
        v = in.take<int32_t>();
    for (int32_t& v : centres)
        v = in.take<int32_t>();
    // The webcam size is that of the run's first frame: small, like the frames here, or 0.
    const int webcamWidth = in.take<uint16_t>() % 129;
    const int webcamHeight = in.take<uint16_t>() % 129;
    const int screenWidth = in.take<uint16_t>();
    const int screenHeight = in.take<uint16_t>();
    const int width = 1 + in.take<uint8_t>() % 64;
    const int height = 1 + in.take<uint8_t>() % 64;
    const int kind = kinds[in.take<uint8_t>() % (sizeof kinds / sizeof kinds[0])];

    writeLine(Orv::Tools::Fichiers::couleurs(), colours);
    writeLine(Orv::Tools::Fichiers::mouvement(), centres);

    // Files that do not hold what the wizard writes are refused, and only those: worked out
    // here from the numbers written, not by asking the reader the analyzer itself asks. Each
    // colour interval in order, its ends within the channel's 0..255 or the two steps beyond
    // that the colour search may leave; the three centres at least 4 pixels apart two by two,
    // and their mean distance to their centroid (truncated mean) under half of the wizard's
    // 640x480 picture on each axis.
    bool valides = true;
    for (int k = 0; k < 6; k += 2)
        valides = valides && colours[k] <= colours[k + 1] && colours[k] >= -2 &&
                  colours[k + 1] <= 257;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const long double dx = (long double)centres[2 * i] - centres[2 * j];
        const long double dy = (long double)centres[2 * i + 1] - centres[2 * j + 1];
        valides = valides && dx * dx + dy * dy >= 16;
    }
    const int64_t cx = (int64_t(centres[0]) + centres[2] + centres[4]) / 3;
    const int64_t cy = (int64_t(centres[1]) + centres[3] + centres[5]) / 3;
    int64_t ex = 0;
    int64_t ey = 0;
    for (int i = 0; i < 3; ++i) {
        ex += std::llabs(centres[2 * i] - cx);
        ey += std::llabs(centres[2 * i + 1] - cy);
    }
    // Twice the mean, that is 2 * e / 3, at or past the picture's side.
    valides = valides && 2 * ex < 3 * 640 && 2 * ey < 3 * 480;
    AAC::Analyzer analyzer;
    analyzer.setScreenSize(QPoint(screenWidth, screenHeight));
    const bool accepte = analyzer.update(QPoint(webcamWidth, webcamHeight));
    if (accepte != valides)
        fail(valides ? "valid calibration files were refused"
                     : "damaged calibration files were taken");
    if (!accepte)
        return 0;
    const QVector<double> radii = analyzer.getRayonC();
    if (radii.size() != 3)
        fail("the radii are not three");

    const cv::Mat frame = frameFrom(in, width, height, kind);
    analyzer.analyze(frame);
    check(analyzer, screenWidth, screenHeight);

    // The same work buffers on a frame of another size.
    analyzer.analyze(frame.t());
    check(analyzer, screenWidth, screenHeight);
    return 0;
}
