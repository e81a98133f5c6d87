// SPDX-License-Identifier: GPL-3.0-or-later
// A whole tracking run: the capture thread, the controller thread and the events, fed by a
// camera that delivers 640x480 frames at 30 per second. Measured: the processor time of the
// process per second of tracking, the time from a frame's arrival to the first pointer event
// computed from it, and how long the pointer takes to settle after the hand jumps. The
// reference run is the same with the capture loop detecting through the plain OpenCV chain.
// Also the processor time of the program idle in the tray, on Xvfb with trayer.
#include "support/BenchMain.h"
#include "support/ProcessStats.h"
#include "support/RecordingBackend.h"
#include "support/ReferenceDetection.h"
#include "support/Scenes.h"
#include "support/Silence.h"
#include "support/SyntheticCamera.h"
#include "support/XSession.h"

#include "AAC/Acquisition.h"
#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "AAC/EE/Etat.h"
#include "Kep/Device.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace Stats = OrvTest::ProcessStats;

const double PERIODE = 1.0 / 30.0;
// The hand goes to and fro over this many positions, 3 pixels apart, one pixel aside on the way
// back, so that no two of them give the same points.
const int POSITIONS = 50;
const double MESURE = 10.0;

QVector<QPoint> couleurs()
{
    return {{200, 255}, {20, 90}, {20, 90}};
}

// The LED centres of the scene with the hand at rest, as the movement calibration marks them.
QVector<QPoint> centres()
{
    const OrvTest::LedScene s = OrvTest::ledScene(640, 480, 1);
    QVector<QPoint> c;
    for (const cv::Point& p : s.leds)
        c.append(QPoint(p.x, p.y));
    return c;
}

cv::Point centroid(const QVector<cv::Point>& p)
{
    return cv::Point((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3);
}

QPoint screenSize()
{
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    return QPoint(g.width(), g.height());
}

// The frames of the run, and the centroid of the screen points each one gives.
struct Film {
    std::vector<cv::Mat> frames; // POSITIONS moving ones, then the one after the jump
    std::vector<cv::Point> centroids;
};

const Film& film()
{
    static Film f;
    if (f.frames.empty()) {
        const OrvTest::Mapping m =
            OrvTest::referenceMapping(QPoint(640, 480), screenSize(), couleurs(), centres());
        for (int k = 0; k <= POSITIONS; ++k) {
            const int along =
                k >= POSITIONS ? 100 : (k < POSITIONS / 2 ? 3 * k : 3 * (POSITIONS - k) + 1);
            const cv::Point offset(along - 40, k < POSITIONS ? 0 : 30);
            cv::Mat frame = OrvTest::ledScene(640, 480, unsigned(k + 1), offset).frame;
            const QVector<cv::Point> p = OrvTest::referencePoints(frame, m);
            f.frames.push_back(frame);
            f.centroids.push_back(p.size() == 3 ? centroid(p) : cv::Point(-1, -1));
        }
    }
    return f;
}

// A 30 frames per second camera: a read waits for the next frame time and returns that
// frame. Before the jump the hand moves with every frame; after it, it stays.
class Camera {
public:
    static constexpr int MAX = 4096;

    explicit Camera(const Film& f) : film(f) {}

    OrvTest::SyntheticCamera* make()
    {
        return new OrvTest::SyntheticCamera(
            [this](int index, cv::Mat& frame) { return next(index, frame); });
    }

    void jumpSoon() { jumpSlot.store(int(currentSlot.load()) + 3); }

    std::atomic<int> reads{0};
    double arrival[MAX];
    int frameOf[MAX];

private:
    bool next(int index, cv::Mat& frame)
    {
        const double now = Stats::now();
        if (index == 0)
            start = now;
        const long slot =
            std::max(currentSlot.load() + 1, long(std::ceil((now - start) / PERIODE)));
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(start + slot * PERIODE))));
        currentSlot.store(int(slot));
        const int jump = jumpSlot.load();
        const int k = slot >= jump ? POSITIONS : int(slot % POSITIONS);
        frame = film.frames[size_t(k)];
        const int r = reads.load();
        if (r < MAX) {
            arrival[r] = Stats::now();
            frameOf[r] = k;
            reads.store(r + 1);
        }
        return true;
    }

    const Film& film;
    double start = 0.0;
    std::atomic<long> currentSlot{-1};
    std::atomic<int> jumpSlot{1 << 30};
};

// Every pointer event with its time and the centroid of the tick that posted it.
struct Journal {
    static constexpr int MAX = 1 << 16;
    double time[MAX];
    cv::Point centre[MAX];
    cv::Point position[MAX];
    std::atomic<int> count{0};
    OrvTest::RecordingBackend backend;

    Journal()
    {
        backend.setHook([this](int) {
            const int n = count.load();
            if (n >= MAX)
                return;
            time[n] = Stats::now();
            // The tick's own centroid heads the history; moves go to its smoothed position.
            AAC::EE::Etat3* etat = AAC::EE::Etat3::getInstance();
            const QVector<cv::Point> h = etat->getHistorique();
            centre[n] = h.isEmpty() ? cv::Point(-1, -1) : h.front();
            position[n] = etat->getPositionLissee();
            count.store(n + 1);
        });
    }
    ~Journal() { backend.setHook({}); }
};

using OrvTest::Silence;

struct Outcome {
    double cpuPercent = 0.0;
    double framesPerSecond = 0.0;
    double p50 = 0.0, p95 = 0.0;
    double settle = -1.0;
    int latencies = 0;
};

// The measure shared by both runs; start and stop drive the tracking under test.
template <class Start, class Stop>
Outcome measure(Camera& camera, Journal& journal, Start start, Stop stop)
{
    Outcome o;
    const Film& f = film();
    start();
    // The gesture state posts nothing in its first 1.5 s; the camera's first frames warm up.
    QThread::msleep(2500);
    const int read0 = camera.reads.load();
    const int event0 = journal.count.load();
    const double wall0 = Stats::now(), cpu0 = Stats::cpuSeconds();
    QThread::msleep(static_cast<unsigned long>(MESURE * 1000));
    const double wall1 = Stats::now(), cpu1 = Stats::cpuSeconds();
    const int read1 = camera.reads.load();
    o.cpuPercent = 100.0 * (cpu1 - cpu0) / (wall1 - wall0);
    o.framesPerSecond = (read1 - read0) / (wall1 - wall0);

    camera.jumpSoon();
    const cv::Point target = f.centroids[POSITIONS];
    const double deadline = Stats::now() + 5.0;
    bool settled = false;
    while (!settled && Stats::now() < deadline) {
        QThread::msleep(20);
        const int n = journal.count.load();
        for (int i = event0; i < n && !settled; ++i)
            settled = journal.centre[i] == target && journal.position[i] == target;
    }
    stop();

    // Latency: each frame read in the measured window, to the first event of a tick that
    // saw its points.
    const int events = journal.count.load();
    std::vector<double> lat;
    int e = event0;
    for (int r = read0; r < read1; ++r) {
        const cv::Point c = f.centroids[size_t(camera.frameOf[r])];
        const double next = r + 1 < camera.reads.load() ? camera.arrival[r + 1] : 1e300;
        while (e < events && journal.time[e] < camera.arrival[r])
            ++e;
        for (int i = e; i < events && journal.time[i] < next + 1.0; ++i)
            if (journal.centre[i] == c) {
                lat.push_back((journal.time[i] - camera.arrival[r]) * 1e3);
                break;
            }
    }
    std::sort(lat.begin(), lat.end());
    o.latencies = int(lat.size());
    if (!lat.empty()) {
        o.p50 = lat[lat.size() / 2];
        o.p95 = lat[std::min(lat.size() - 1, size_t(double(lat.size()) * 0.95))];
    }

    // Settling: from the arrival of the first frame after the jump to the first event at the
    // hand's new position.
    int firstJump = -1;
    for (int r = read1; r < camera.reads.load() && firstJump < 0; ++r)
        if (camera.frameOf[r] == POSITIONS)
            firstJump = r;
    if (firstJump >= 0)
        for (int i = event0; i < events; ++i)
            if (journal.time[i] >= camera.arrival[firstJump] && journal.position[i] == target) {
                o.settle = (journal.time[i] - camera.arrival[firstJump]) * 1e3;
                break;
            }
    return o;
}

void report(benchmark::State& state, const Outcome& o)
{
    state.counters["cpu_percent"] = o.cpuPercent;
    state.counters["frames_per_s"] = o.framesPerSecond;
    state.counters["latency_p50_ms"] = o.p50;
    state.counters["latency_p95_ms"] = o.p95;
    state.counters["latency_samples"] = o.latencies;
    state.counters["settle_ms"] = o.settle;
}

struct Setup {
    OrvTest::CalibrationDir dir;
    Camera camera{film()};
    Journal journal;
    Setup()
    {
        std::ostringstream movement;
        for (const QPoint& c : centres())
            movement << c.x() << ' ' << c.y() << '\n';
        dir.writeColours("200 255\n20 90\n20 90\n");
        dir.writeMovement(QByteArray::fromStdString(movement.str()));
        Kep::Device::setCaptureFactory([this] { return camera.make(); });
    }
    ~Setup() { Kep::Device::setCaptureFactory({}); }
};

void trackingProgram(benchmark::State& state)
{
    film();
    Outcome o;
    for (auto _ : state) {
        auto setup = std::make_unique<Setup>();
        std::unique_ptr<AAC::Acquisition> acquisition;
        Silence silence;
        o = measure(
            setup->camera, setup->journal,
            [&] {
                acquisition = std::make_unique<AAC::Acquisition>();
                acquisition->start(QThread::InheritPriority);
            },
            [&] {
                acquisition->setState(Kep::Tools::ARRET);
                acquisition->wait();
            });
        state.SetIterationTime(MESURE);
    }
    report(state, o);
}

// The capture loop of a tracking run with the detection as the plain OpenCV chain.
class ReferenceCapture : public QThread {
public:
    ReferenceCapture() : controller(&analyzer)
    {
        analyzer.setScreenSize(screenSize());
        mapping = OrvTest::referenceMapping(QPoint(640, 480), screenSize(), couleurs(), centres());
    }
    void stop() { stopping.store(true); }

protected:
    void run() override
    {
        device.start();
        analyzer.update(device.getResolution());
        controller.setState(Kep::Tools::MARCHE);
        cv::Mat frame;
        while (device.getCapture() && device.getCapture()->read(frame) && !frame.empty()) {
            QVector<cv::Point> points = OrvTest::referencePoints(frame, mapping);
            analyzer.setPoints(points);
            QThread::msleep(40);
            if (stopping.load())
                break;
        }
        controller.setState(Kep::Tools::ARRET);
        controller.wait();
        device.stop();
    }

private:
    Kep::Device device;
    AAC::Analyzer analyzer;
    AAC::Controller controller;
    OrvTest::Mapping mapping;
    std::atomic<bool> stopping{false};
};

void trackingReference(benchmark::State& state)
{
    film();
    Outcome o;
    for (auto _ : state) {
        auto setup = std::make_unique<Setup>();
        std::unique_ptr<ReferenceCapture> capture;
        Silence silence;
        o = measure(
            setup->camera, setup->journal,
            [&] {
                capture = std::make_unique<ReferenceCapture>();
                capture->start(QThread::InheritPriority);
            },
            [&] {
                capture->stop();
                capture->wait();
            });
        state.SetIterationTime(MESURE);
    }
    report(state, o);
}

// Whether a window of the program sits inside another one, as the icon docked in the tray host.
bool docked(const QString& display)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!p.waitForFinished(10000))
        return false;
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n');
    static const QRegularExpression window(QStringLiteral(R"(^(\s*)0x[0-9a-f]+ )"));
    int top = -1;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = window.match(line);
        if (m.hasMatch() && (top < 0 || m.capturedLength(1) < top))
            top = int(m.capturedLength(1));
    }
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = window.match(line);
        if (m.hasMatch() && m.capturedLength(1) > top &&
            line.contains(QStringLiteral("\"orvane\"")))
            return true;
    }
    return false;
}

// The program itself, idle in the tray of a private X server.
void trayIdle(benchmark::State& state)
{
    const QString binary =
        QFileInfo(QCoreApplication::applicationDirPath() + "/../orvane").absoluteFilePath();
    double percent = -1.0;
    for (auto _ : state) {
        OrvTest::XSession x(true);
        if (!x.isUp() || !x.error().isEmpty() || !QFileInfo::exists(binary)) {
            state.SkipWithError("no X session or no program");
            break;
        }
        OrvTest::CalibrationDir dir;
        // The program runs on the X server; this process itself runs offscreen.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "xcb");
        pid_t pid = OrvTest::spawn({binary}, x.display(), dir.path() + "/orvane.log");
        qputenv("QT_QPA_PLATFORM", platform);
        // Start-up and the first balloon, which stays 5 s, are left out of the measure.
        QThread::msleep(7000);
        if (!docked(x.display())) {
            OrvTest::killAndReap(pid);
            state.SkipWithError("the icon did not dock in the tray");
            break;
        }
        const double c0 = Stats::cpuSeconds(pid), w0 = Stats::now();
        QThread::msleep(static_cast<unsigned long>(MESURE * 1000));
        const double c1 = Stats::cpuSeconds(pid), w1 = Stats::now();
        int status = 0;
        const bool alive = waitpid(pid, &status, WNOHANG) == 0;
        OrvTest::killAndReap(pid);
        if (c0 < 0 || c1 < 0 || !alive) {
            state.SkipWithError("the program did not stay up");
            break;
        }
        percent = 100.0 * (c1 - c0) / (w1 - w0);
        state.SetIterationTime(MESURE);
    }
    state.counters["cpu_percent"] = percent;
}

} // namespace

BENCHMARK(trackingProgram)
    ->Name("tracking/program")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(trackingReference)
    ->Name("tracking/reference")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(trayIdle)
    ->Name("tray/program/idle")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

ORVANE_BENCH_MAIN()
