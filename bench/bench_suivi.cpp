// SPDX-License-Identifier: GPL-3.0-or-later
// Tracking runs on clips played as the camera, through the program's own path: Kep::Clip (the
// --camera player, which drops the frames a late reader had no time for), the capture loop,
// the analysis, the controller and its filter, into a recording backend. Measured: the share of
// the frames delivered that the loop analyses, at 640x480 30 and 60 frames/s and 1280x720 30;
// the processor time of a 640x480 30 frames/s run, decoding included; and, for the mean and
// the adaptive filter, the time from a jumping frame's due time to the pointer's first change
// and to its settling within 2 px, and the still hand's jitter at one camera pixel of noise.
#include "support/BenchMain.h"
#include "support/ProcessStats.h"
#include "support/RecordingBackend.h"
#include "support/Scenes.h"
#include "support/Silence.h"
#include "support/SyntheticCamera.h"

#include "AAC/Acquisition.h"
#include "AAC/EE/Etat.h"
#include "AAC/EE/EventBackend.h"
#include "Kep/Clip.h"
#include "Kep/Device.h"
#include "Kep/Source.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

namespace Stats = OrvTest::ProcessStats;
using Lissage = AAC::ParametresSuivi::Lissage;

// Seconds of a clip before anything is measured: the gesture state posts nothing in its first
// 1.5 s, and the mean's window fills.
constexpr double ECHAUFFEMENT = 3.0;
// The jumps: the hand alternates between two rests this far apart, each held this long.
constexpr int SAUT_X = 100; // pixels of a 640-wide frame
constexpr double TENUE = 1.5;
constexpr int SAUTS = 8;

QTemporaryDir& dossier()
{
    static QTemporaryDir d;
    return d;
}

// Writes a clip whose frame k shows the hand at offset(k); MJPG, as --record writes them.
QString clip(const QString& nom, int largeur, int hauteur, double fps, int images,
             const std::function<cv::Point(int)>& decalage)
{
    const QString chemin = dossier().filePath(nom);
    if (QFile::exists(chemin))
        return chemin;
    cv::VideoWriter w(chemin.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                      cv::Size(largeur, hauteur));
    for (int k = 0; k < images; ++k)
        w.write(OrvTest::ledScene(largeur, hauteur, unsigned(k % 7 + 1), decalage(k), 2.0).frame);
    return chemin;
}

// The player counts what it delivers: the frames read, and those dropped for a late reader.
struct Compte {
    std::atomic<int> lus{0};
    std::atomic<int> sautes{0};
    // When the first frame was grabbed, in seconds of Stats::now(); written by the capture
    // thread, read once the run has ended.
    double debut = 0.0;
};

class ClipCompte : public Kep::Clip {
public:
    ClipCompte(const QString& f, Compte* c) : Kep::Clip(f), compte(c) {}
    ~ClipCompte() override { compte->sautes = sautees(); }
    // The player's clock starts as its first grab returns: frame k is due k periods later.
    bool grab() override
    {
        const bool ok = Kep::Clip::grab();
        if (ok && compte->lus.fetch_add(1) == 0)
            compte->debut = Stats::now();
        return ok;
    }

private:
    Compte* compte;
};

// Every pointer move posted, with its time.
struct Mouvements {
    static constexpr int MAX = 1 << 16;
    double temps[MAX];
    std::atomic<int> n{0};
    OrvTest::RecordingBackend backend;
    Mouvements()
    {
        backend.setHook([this](int) {
            const int i = n.load();
            if (i < MAX) {
                temps[i] = Stats::now();
                n.store(i + 1);
            }
        });
    }
    ~Mouvements() { backend.setHook({}); }
};

using OrvTest::Silence;

struct Passage {
    Compte compte;
    std::vector<std::pair<double, cv::Point>> moves; // time, position
    double cpuPercent = 0.0;
};

// One whole run on a clip, to its end.
std::unique_ptr<Passage> joue(const QString& fichier, Lissage lissage)
{
    auto p = std::make_unique<Passage>();
    OrvTest::CalibrationDir dir;
    std::ostringstream mouvement;
    for (const cv::Point& c : OrvTest::ledScene(640, 480, 1).leds)
        mouvement << c.x << ' ' << c.y << '\n';
    dir.writeColours("200 255\n20 90\n20 90\n");
    dir.writeMovement(QByteArray::fromStdString(mouvement.str()));
    Compte* compte = &p->compte;
    Kep::Device::setCaptureFactory(
        [fichier, compte]() -> cv::VideoCapture* { return new ClipCompte(fichier, compte); });
    AAC::EE::Etat3* etat = AAC::EE::Etat3::getInstance();
    etat->setClock(nullptr);
    etat->getLissage().vide();
    Mouvements m;
    {
        Silence silence;
        AAC::ParametresSuivi parametres;
        parametres.lissage = lissage;
        AAC::Acquisition run(parametres);
        const double c0 = Stats::cpuSeconds(), w0 = Stats::now();
        run.start();
        run.wait();
        p->cpuPercent = 100.0 * (Stats::cpuSeconds() - c0) / (Stats::now() - w0);
    }
    Kep::Device::setCaptureFactory({});
    const QVector<OrvTest::RecordedEvent> ev = m.backend.events();
    for (int i = 0; i < ev.size() && i < m.n.load(); ++i) {
        if (ev[i].kind == OrvTest::RecordedEvent::Mouse &&
            ev[i].type == int(AAC::EE::TypeEvenement::MOUSE_MOVED))
            p->moves.push_back({m.temps[i], cv::Point(int(ev[i].x), int(ev[i].y))});
    }
    return p;
}

void images(benchmark::State& state, int largeur, int hauteur, double fps)
{
    const int n = int(fps * 12);
    const QString f =
        clip(QStringLiteral("mouvement-%1x%2-%3.avi").arg(largeur).arg(hauteur).arg(fps), largeur,
             hauteur, fps, n, [](int k) { return cv::Point(int(40 * std::sin(k * 0.05)), 0); });
    std::unique_ptr<Passage> p;
    for (auto _ : state) {
        p = joue(f, Lissage::MOYENNE);
        state.SetIterationTime(n / fps);
    }
    // The first frame gives the camera's size and is not analysed, as with a webcam.
    const int analysees = p->compte.lus.load() - 1;
    const int livrees = analysees + p->compte.sautes.load();
    state.counters["analysed_percent"] = 100.0 * analysees / std::max(1, livrees);
    state.counters["frames_delivered"] = livrees;
    state.counters["cpu_percent"] = p->cpuPercent;
}

// The frame index where each jump lands, and the position of the hand there.
int imageSaut(int j, double fps)
{
    return int(std::lround((ECHAUFFEMENT + j * TENUE) * fps));
}

void sauts(benchmark::State& state, Lissage lissage)
{
    const double fps = 30.0;
    const int n = imageSaut(SAUTS, fps) + int(TENUE * fps);
    const QString f = clip(QStringLiteral("sauts.avi"), 640, 480, fps, n, [fps](int k) {
        int j = -1;
        while (j + 1 <= SAUTS && k >= imageSaut(j + 1, fps))
            ++j;
        return cv::Point(j >= 0 && j % 2 == 0 ? SAUT_X / 2 : -SAUT_X / 2, 0);
    });
    std::unique_ptr<Passage> p;
    for (auto _ : state) {
        p = joue(f, lissage);
        state.SetIterationTime(n / fps);
    }
    std::vector<double> premier, stable;
    const auto& mv = p->moves;
    for (int j = 0; j < SAUTS; ++j) {
        const double du = p->compte.debut + imageSaut(j, fps) / fps;
        const double fin = p->compte.debut + imageSaut(j + 1, fps) / fps;
        // Where the pointer rested before the jump, and where it has come to rest a little
        // before the next one.
        const double repos = fin - 0.1;
        cv::Point avant(-1, -1), apres(-1, -1);
        for (const auto& e : mv) {
            if (e.first < du)
                avant = e.second;
            else if (e.first < repos)
                apres = e.second;
        }
        double change = -1, dedans = -1;
        for (const auto& e : mv) {
            if (e.first < du || e.first >= repos)
                continue;
            if (change < 0 && e.second != avant)
                change = e.first - du;
            const bool pres = std::hypot(e.second.x - apres.x, e.second.y - apres.y) <= 2.0;
            if (!pres)
                dedans = -1;
            else if (dedans < 0)
                dedans = e.first - du;
        }
        if (change >= 0 && dedans >= 0) {
            premier.push_back(change * 1000);
            stable.push_back(dedans * 1000);
        }
    }
    std::sort(premier.begin(), premier.end());
    std::sort(stable.begin(), stable.end());
    const auto median = [](const std::vector<double>& v) {
        return v.empty() ? -1.0 : v[v.size() / 2];
    };
    state.counters["first_change_ms"] = median(premier);
    state.counters["within_2px_ms"] = median(stable);
    state.counters["within_2px_max_ms"] = stable.empty() ? -1.0 : stable.back();
    state.counters["jumps"] = double(stable.size());
}

// The still hand, its LED centres one camera pixel off at random from frame to frame.
void immobile(benchmark::State& state, Lissage lissage)
{
    const double fps = 30.0;
    const int n = int(fps * 10);
    const QString f = clip(QStringLiteral("immobile.avi"), 640, 480, fps, n, [](int k) {
        static std::mt19937 alea(11);
        static std::normal_distribution<double> bruit(0.0, 1.0);
        (void)k;
        return cv::Point(int(std::lround(bruit(alea))), int(std::lround(bruit(alea))));
    });
    std::unique_ptr<Passage> p;
    for (auto _ : state) {
        p = joue(f, lissage);
        state.SetIterationTime(n / fps);
    }
    const double depuis = p->compte.debut + ECHAUFFEMENT;
    double mx = 0, my = 0;
    int m = 0;
    for (const auto& e : p->moves) {
        if (e.first >= depuis) {
            mx += e.second.x;
            my += e.second.y;
            ++m;
        }
    }
    mx /= std::max(1, m);
    my /= std::max(1, m);
    double s = 0;
    for (const auto& e : p->moves) {
        if (e.first >= depuis)
            s += std::pow(e.second.x - mx, 2) + std::pow(e.second.y - my, 2);
    }
    state.counters["jitter_px"] = std::sqrt(s / std::max(1, m));
    state.counters["ticks"] = m;
}

} // namespace

BENCHMARK_CAPTURE(images, 640x480_30, 640, 480, 30.0)
    ->Name("suivi/program/images/640x480@30")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(images, 640x480_60, 640, 480, 60.0)
    ->Name("suivi/program/images/640x480@60")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(images, 1280x720_30, 1280, 720, 30.0)
    ->Name("suivi/program/images/1280x720@30")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(sauts, moyenne, Lissage::MOYENNE)
    ->Name("suivi/program/saut/moyenne")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(sauts, adaptatif, Lissage::ADAPTATIF)
    ->Name("suivi/program/saut/adaptatif")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(immobile, moyenne, Lissage::MOYENNE)
    ->Name("suivi/program/immobile/moyenne")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(immobile, adaptatif, Lissage::ADAPTATIF)
    ->Name("suivi/program/immobile/adaptatif")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

ORVANE_BENCH_MAIN()
