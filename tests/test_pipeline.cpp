// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
#include "support/CalibrageExemple.h"
#include "support/ManualClock.h"
#include "support/RecordingBackend.h"
#include "support/ReferenceDetection.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/XPointer.h"

#include "AAC/Acquisition.h"
#include "AAC/EE/Etat.h"
#include "AAC/EE/Events.h"
#include "AAC/Reglages.h"

#include <opencv2/core/utility.hpp>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

using AAC::EE::Etat3;
namespace Exemple = OrvTest::Exemple;

namespace {

const int attente = 30000;

// What the camera shows: the hand at rest at A or at B (80 pixels further right in the
// picture), and at B with the LEDs drawn together or spread apart.
enum Scene { REPOS_A, REPOS_B, ENSEMBLE_B, ECARTE_B };

std::vector<cv::Point> leds(Scene s)
{
    const cv::Point centre(s == REPOS_A ? 280 : 360, 300);
    const int k = s == ENSEMBLE_B ? 2 : s == ECARTE_B ? 10 : 5;
    const std::vector<cv::Point> offsets = {{0, -4 * k}, {-7 * k / 2, 2 * k}, {7 * k / 2, 2 * k}};
    std::vector<cv::Point> out;
    for (const cv::Point& o : offsets)
        out.push_back(centre + o);
    return out;
}

const QVector<QPoint> couleurs = {{200, 255}, {150, 255}, {150, 255}};

cv::Mat image(Scene s)
{
    cv::Mat f = OrvTest::darkFrame();
    OrvTest::drawLeds(f, leds(s), 3, cv::Scalar(200, 200, 230));
    return f;
}

struct Vue {
    int n = 0;
    cv::Point centre;
    double rayon = 0.0;
};

QString at(cv::Point p)
{
    return QStringLiteral("%1,%2").arg(p.x).arg(p.y);
}

// Stops an acquisition on every way out of a test, and deletes it only once it has ended.
struct AcqStop {
    void operator()(AAC::Acquisition* a) const
    {
        a->setState(Kep::Tools::ARRET);
        if (a->wait(attente))
            delete a;
    }
};
using AcqPtr = std::unique_ptr<AAC::Acquisition, AcqStop>;

} // namespace

// The whole tracking chain: a camera showing three LEDs, the real capture and controller
// threads, and the mouse events they post, recorded and on a real X server.
class TestPipeline : public QObject {
    Q_OBJECT

    std::unique_ptr<OrvTest::CoutRecorder> console;
    std::unique_ptr<OrvTest::CalibrationDir> dir;
    std::unique_ptr<OrvTest::CameraScope> camera;
    std::atomic<int> scene{REPOS_A};
    OrvTest::ManualClock clock;
    Vue vues[4];

    Display* dpy = nullptr;

    // Where the tracking must put a scene's LEDs, without the analyzer: each LED's blob, as
    // the plain OpenCV chain finds it, is centred on the LED drawn there; its reference point
    // lies at the middle of its width, half its height below its bottom edge less the
    // reference's rise; mirrored, less the origin offset, scaled and truncated.
    Vue voir(Scene s)
    {
        Vue v;
        const std::vector<cv::Point> attendues = leds(s);
        QVector<cv::Point> p;
        for (const cv::Rect& r : OrvTest::referenceBlobs(image(s), couleurs)) {
            const cv::Point milieu(r.x + r.width / 2, r.y + r.height / 2);
            if (std::find(attendues.begin(), attendues.end(), milieu) == attendues.end())
                return v;
            const int rx = r.x + r.width / 2;
            const int ry = r.y + r.height + r.height / 2 - AAC::Reglages::REMONTEE_REFERENCE;
            const double sx = ((640 - rx) - Exemple::ORIGINE_X) * Exemple::COEFFICIENT_X;
            const double sy = (ry - Exemple::ORIGINE_Y) * Exemple::COEFFICIENT_Y;
            if (sx < 0 || sy < 0 || sx > 1280 || sy > 800)
                return v; // the scenes stay on the screen, away from its clamped edges
            p << cv::Point(int(sx), int(sy));
        }
        v.n = p.size();
        if (v.n != 3)
            return v;
        v.centre = cv::Point((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3);
        for (const cv::Point& q : p)
            v.rayon += std::hypot(q.x - v.centre.x, q.y - v.centre.y) / 3.0;
        return v;
    }

    AcqPtr demarre()
    {
        AcqPtr acq(new AAC::Acquisition());
        acq->start(QThread::InheritPriority);
        return acq;
    }

    struct Pointeur {
        cv::Point p{-1, -1};
        unsigned int boutons = 0;
    };

    Pointeur pointeur()
    {
        const OrvTest::PointerState s = OrvTest::queryPointer(dpy);
        return {cv::Point(s.x, s.y), s.mask & (Button1Mask | Button3Mask)};
    }

    QStringList boutonsRecus() { return OrvTest::takeButtonEvents(dpy, false); }

private slots:
    void initTestCase()
    {
        // Image work stays on the calling thread: OpenCV's worker pool is built without the
        // thread sanitizer's instrumentation, whose pass this test is part of.
        cv::setNumThreads(0);
        console = std::make_unique<OrvTest::CoutRecorder>();
        dir = std::make_unique<OrvTest::CalibrationDir>();
        QVERIFY(dir->isValid());
        QVERIFY(dir->writeColours("200 255 150 255 150 255\n")); // couleurs
        QVERIFY(dir->writeMovement(Exemple::centres));
        camera = std::make_unique<OrvTest::CameraScope>([this]() -> cv::VideoCapture* {
            return new OrvTest::SyntheticCamera([this](int, cv::Mat& f) {
                f = image(Scene(scene.load()));
                return true;
            });
        });

        // The scenes as the tracking sees them: three LEDs each, in the three spread classes
        // of the worked calibration's thresholds, and the pointer mirrored left to right.
        for (Scene s : {REPOS_A, REPOS_B, ENSEMBLE_B, ECARTE_B}) {
            vues[s] = voir(s);
            QCOMPARE(vues[s].n, 3);
        }
        QVERIFY(vues[ENSEMBLE_B].rayon <= Exemple::RAYON_GAUCHE);
        QVERIFY(vues[REPOS_B].rayon > Exemple::RAYON_GAUCHE &&
                vues[REPOS_B].rayon < Exemple::RAYON_DROIT);
        QVERIFY(vues[ECARTE_B].rayon >= Exemple::RAYON_DROIT);
        QVERIFY(vues[REPOS_B].centre.x < vues[REPOS_A].centre.x - 200);
        QVERIFY(std::abs(vues[REPOS_B].centre.y - vues[REPOS_A].centre.y) <= 1);

        dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        XSelectInput(dpy, DefaultRootWindow(dpy), ButtonPressMask | ButtonReleaseMask);
        XSync(dpy, False);
    }

    void cleanupTestCase()
    {
        camera.reset();
        OrvTest::etat3Neuf();
        if (dpy)
            XCloseDisplay(dpy);
    }

    // No press recent: the pointer follows the hand from the first tick on.
    void init()
    {
        OrvTest::etat3Neuf(&clock);
        clock.advance(AAC::Reglages::DELAI_CLIC_MS);
        scene = REPOS_A;
    }

    void enregistre()
    {
        OrvTest::RecordingBackend rec;
        rec.watch(console.get());
        const cv::Point a = vues[REPOS_A].centre, b = vues[REPOS_B].centre;
        auto dernier = [&rec](const QString& prefixe) {
            const QStringList e = rec.describedEvents();
            for (int i = e.size() - 1; i >= 0; --i)
                if (e[i].startsWith(prefixe))
                    return e[i];
            return QString();
        };

        AcqPtr acq = demarre();
        QTRY_COMPARE_WITH_TIMEOUT(dernier("move "), "move " + at(a), attente);
        const int depart = rec.count();
        scene = REPOS_B;
        QTRY_COMPARE_WITH_TIMEOUT(dernier("move "), "move " + at(b), attente);

        // The hand moved right in the picture, the pointer glided left on the screen.
        const QVector<OrvTest::RecordedEvent> glisse = rec.events().mid(depart);
        double x = a.x;
        for (const OrvTest::RecordedEvent& e : glisse) {
            QCOMPARE(e.type, int(AAC::EE::TypeEvenement::MOUSE_MOVED));
            QVERIFY2(e.x <= x && e.x >= b.x, qPrintable(e.describe()));
            x = e.x;
        }

        scene = ENSEMBLE_B;
        QTRY_VERIFY_WITH_TIMEOUT(!dernier("leftDown ").isEmpty(), attente);
        scene = REPOS_B;
        QTRY_VERIFY_WITH_TIMEOUT(!dernier("leftUp ").isEmpty(), attente);
        clock.advance(AAC::Reglages::DELAI_CLIC_MS);
        scene = ECARTE_B;
        QTRY_VERIFY_WITH_TIMEOUT(!dernier("rightDown ").isEmpty(), attente);
        scene = REPOS_B;
        QTRY_VERIFY_WITH_TIMEOUT(!dernier("rightUp ").isEmpty(), attente);
        acq->setState(Kep::Tools::ARRET);
        QVERIFY(acq->wait(attente));

        // Both presses at the smoothed position, a hair from B; each release at its press.
        const QString gauche = dernier("leftDown ").mid(9), droit = dernier("rightDown ").mid(10);
        for (const QString& p : {gauche, droit}) {
            const QStringList xy = p.split(',');
            QVERIFY2(std::abs(xy[0].toInt() - b.x) <= 3 && std::abs(xy[1].toInt() - b.y) <= 3,
                     qPrintable(p));
        }
        // The controller started once, after the calibration was loaded, before any event.
        const QStringList journal = rec.journal();
        QCOMPARE(journal.count(Exemple::ligneRayonGauche()), 1);
        QCOMPARE(journal.indexOf(Exemple::ligneRayonDroit()),
                 journal.indexOf(Exemple::ligneRayonGauche()) + 1);
        QVERIFY(journal.indexOf(Exemple::ligneRayonDroit()) < journal.indexOf("move " + at(a)));
        QStringList boutons;
        for (const QString& l : journal)
            if (!l.startsWith("move ") && !l.contains(" : "))
                boutons << l;
        QCOMPARE(boutons, QStringList({"leftDown " + gauche, "Clique Gauche [ ENFONCE ]",
                                       "Clique Gauche [ RELACHE ]", "leftUp " + gauche,
                                       "Clique Droit [ ENFONCE ]", "rightDown " + droit,
                                       "Clique Droit [ RELACHE ]", "rightUp " + droit}));
    }

    // The same run posted to the X server: its pointer follows and its buttons go down and up.
    void serveurX()
    {
        AAC::EE::Events::setBackend(nullptr);
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 5, 5);
        XSync(dpy, False);
        QCOMPARE(pointeur().p, cv::Point(5, 5));
        boutonsRecus();
        const cv::Point a = vues[REPOS_A].centre, b = vues[REPOS_B].centre;

        AcqPtr acq = demarre();
        QTRY_COMPARE_WITH_TIMEOUT(pointeur().p, a, attente);
        scene = REPOS_B;
        QTRY_COMPARE_WITH_TIMEOUT(pointeur().p, b, attente);
        QCOMPARE(pointeur().boutons, 0u);

        scene = ENSEMBLE_B;
        QTRY_COMPARE_WITH_TIMEOUT(pointeur().boutons, unsigned(Button1Mask), attente);
        scene = REPOS_B;
        QTRY_COMPARE_WITH_TIMEOUT(pointeur().boutons, 0u, attente);
        clock.advance(AAC::Reglages::DELAI_CLIC_MS);
        scene = ECARTE_B;
        QTRY_COMPARE_WITH_TIMEOUT(pointeur().boutons, unsigned(Button3Mask), attente);
        scene = REPOS_B;
        QTRY_COMPARE_WITH_TIMEOUT(pointeur().boutons, 0u, attente);
        clock.advance(AAC::Reglages::DELAI_CLIC_MS);
        QTRY_COMPARE_WITH_TIMEOUT(pointeur().p, b, attente);
        acq->setState(Kep::Tools::ARRET);
        QVERIFY(acq->wait(attente));

        QCOMPARE(boutonsRecus(), QStringList({"press 1", "release 1", "press 3", "release 3"}));
    }
};

ORVANE_X_TEST_MAIN(TestPipeline, false)
#include "test_pipeline.moc"
