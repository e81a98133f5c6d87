// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// orvane-test: timeout 1200
// The real tray on a real X server with a tray host, driven hundreds of times through Start and
// Stop, and through opening and closing the calibration window, at random (seeded) moments: every
// stop and every close returns, no worker thread is left behind, every camera is released and
// every object of a run is gone once it has ended, of a window once the tray has replaced it.

#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/Watchdog.h"

#include "AAC/Acquisition.h"
#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"
#include "Kep/Seuil.h"
#include "Kep/Webcam.h"
#include "Orv/Tray.h"
#include "UI/UIKep.h"

#include <QAction>
#include <QApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>
#include <fstream>
#include <iostream>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVANE_SANITIZER_ALLOCATOR 1
#endif
#endif
#ifdef ORVANE_SANITIZER_ALLOCATOR
// The sanitizers' allocator counts what the program holds; GCC ships no header declaring it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <memory>
#include <vector>

namespace {

// Fixed, so that a failing cycle comes back at the same place; the seed is in every message.
const quint32 graine = 20261220;
// Bounds for calls that must return: they only catch one that never does.
const int borne = 60000;
const int attente = 30000;

const int largeur = 160;
const int hauteur = 120;

// Three LEDs (bright enough to stand out of the dark mask) on a dark frame, drifting a little from
// frame to frame so that the pointer moves; placed so that the half-turn of the display maps the
// set onto itself.
bool imageDiodes(int index, cv::Mat& frame)
{
    frame = OrvTest::darkFrame(largeur, hauteur);
    const int d = index % 5;
    OrvTest::drawLeds(frame, {{40 + d, 30}, {80 + d, 60}, {119 + d, 89}}, 5,
                      cv::Scalar(90, 120, 255));
    return true;
}

// The synthetic cameras of one test: how long they take to open and to deliver a frame, which
// thread opened them, and semaphores that tell the test how far a run has got.
struct Cameras {
    std::atomic<int> ouverture{0}; // ms the camera takes to open
    std::atomic<int> pause{0};     // ms each read takes
    std::atomic<int> faites{0};
    std::atomic<int> detruites{0};
    QSemaphore ouvertes;
    QSemaphore images;
    QMutex mutex;
    QList<QThread*> ouvreurs;

    Kep::Device::CaptureFactory fabrique()
    {
        return [this]() -> cv::VideoCapture* {
            {
                QMutexLocker lock(&mutex);
                ouvreurs.append(QThread::currentThread());
            }
            ++faites;
            ouvertes.release();
            // A real camera takes its time to open; a stop may come meanwhile.
            if (ouverture > 0)
                QThread::msleep(static_cast<unsigned long>(ouverture.load()));
            auto* camera = new OrvTest::SyntheticCamera(imageDiodes, pause);
            camera->setOnRead([this](int, bool ok) {
                if (ok)
                    images.release();
            });
            camera->setOnDestroy([this] { ++detruites; });
            return camera;
        };
    }

    void oublie()
    {
        ouvertes.tryAcquire(ouvertes.available());
        images.tryAcquire(images.available());
    }

    QThread* dernierOuvreur()
    {
        QMutexLocker lock(&mutex);
        return ouvreurs.isEmpty() ? nullptr : ouvreurs.last();
    }
};

// Waits for n releases of the semaphore while the GUI thread goes on handling events, as a
// user's tray would: a start chosen while the previous run was ending is made then.
bool attend(QSemaphore& s, int n)
{
    return QTest::qWaitFor([&] { return s.tryAcquire(n, 5); }, attente);
}

// The calibration the soak's cameras are tracked with.
bool calibre(OrvTest::CalibrationDir& dir)
{
    return dir.isValid() && dir.writeColours("200 255 0 120 0 90\n") &&
           dir.writeMovement("312 240 355 198 398 236\n");
}

QAction* action(Orv::Tray& tray, const char* name)
{
    return tray.findChild<QAction*>(QString::fromLatin1(name));
}

UIKep* fenetreVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<UIKep*>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// What a run leaves for the tray to delete once it has ended.
struct Restes {
    QPointer<AAC::Acquisition> acquisition;
    QPointer<AAC::Controller> controller;
    QPointer<AAC::Analyzer> analyzer;

    bool partis() const { return !acquisition && !controller && !analyzer; }
};

// What a calibration window leaves for the tray to delete at the next opening.
struct RestesFenetre {
    QPointer<UIKep> fenetre;
    QPointer<Kep::Webcam> webcam;
    QPointer<Kep::Seuil> seuil;
    QPointer<Kep::DisplayCouleurs> couleurs;
    QPointer<Kep::DisplayMouvement> mouvement;

    bool partis() const { return !fenetre && !webcam && !seuil && !couleurs && !mouvement; }
};

enum MomentArret {
    AvantOuverture,   // right after Start: the thread has not even opened the camera
    PendantOuverture, // while the camera opens
    PremiereImage,    // once the first frame (the one that tells the size) is read
    EnPleineImage,    // after some frames, while one is read, analysed or waited for
    NombreMoments
};

const char* const nomsMoments[] = {"before the camera opens", "while the camera opens",
                                   "at the first frame", "in the middle of a frame"};

enum FinFenetre {
    Accueil,     // closed on the opening screen
    ApercuDebut, // closed as the preview starts, before its camera has opened
    Apercu,      // closed while the preview shows frames
    Recherche,   // closed while the colour search runs
    NombreFins
};

const char* const nomsFins[] = {"on the opening screen", "as the preview starts",
                                "during the preview", "during the search"};

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

    OrvTest::Watchdog watchdog;

private slots:
    void initTestCase() { OrvTest::sansPoolOpenCv(); }

    void startStopAtRandomMoments_everyStopReturnsAndNothingIsLeft()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(calibre(dir));
        Cameras cameras;
        OrvTest::CameraScope scope(cameras.fabrique());
        OrvTest::RecordingBackend events;
        OrvTest::CoutRecorder console; // the runs' diagnostic lines are of no interest here

        auto tray = std::make_unique<Orv::Tray>();
        tray->start();
        QAction* startStop = action(*tray, "startStopAction");
        QVERIFY(startStop);
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));

        QRandomGenerator hasard(graine);
        int parMoment[NombreMoments] = {};
        for (int cycle = 0; cycle < 300; ++cycle) {
            const auto moment = static_cast<MomentArret>(hasard.bounded(int(NombreMoments)));
            const int images = 1 + hasard.bounded(4);
            cameras.ouverture = hasard.bounded(20);
            cameras.pause = hasard.bounded(8);
            cameras.oublie();
            const int faitesAvant = cameras.faites;
            const QString ici = QStringLiteral("cycle %1 (seed %2), stop %3")
                                    .arg(cycle)
                                    .arg(graine)
                                    .arg(QString::fromLatin1(nomsMoments[moment]));

            watchdog.guard(QStringLiteral("Start, ") + ici, borne, [&] { startStop->trigger(); });
            QCOMPARE(startStop->text(), QStringLiteral("&Stop"));

            bool atteint = true;
            switch (moment) {
            case AvantOuverture:
                break;
            case PendantOuverture:
                atteint = attend(cameras.ouvertes, 1);
                break;
            case PremiereImage:
                atteint = attend(cameras.images, 1);
                break;
            case EnPleineImage:
                atteint = attend(cameras.images, 1 + images);
                break;
            case NombreMoments:
                break;
            }
            QVERIFY2(atteint, qPrintable(QStringLiteral("the run never got there: ") + ici));

            watchdog.guard(QStringLiteral("Stop, ") + ici, borne, [&] { startStop->trigger(); });
            QCOMPARE(startStop->text(), QStringLiteral("&Start"));
            ++parMoment[moment];

            // The run was not asked to stop before now, and no event has been handled since,
            // so the tray still holds its objects, whether or not its thread has ended yet.
            Restes restes;
            if (cameras.faites > faitesAvant) {
                auto* acquisition = qobject_cast<AAC::Acquisition*>(cameras.dernierOuvreur());
                QVERIFY2(acquisition, qPrintable(ici));
                restes = {acquisition, acquisition->getController(), acquisition->getAnalyzer()};
            }
            // Stop answered at once; the run ends within a frame or so: the tray has let go of
            // it, every camera of the run is released and deleted, the capture thread and its
            // controller have ended. (A thread that has just been started may not bear its
            // name yet, so the system's list of threads alone cannot say that a run is over.)
            // The system may take a moment to reap a thread that Qt already counts as ended.
            QTRY_VERIFY2_WITH_TIMEOUT(!tray->suiviActif() && cameras.faites == cameras.detruites &&
                                          restes.partis(),
                                      qPrintable(ici), attente);
            QTRY_VERIFY2_WITH_TIMEOUT(
                OrvTest::liveWorkerThreads().isEmpty(),
                qPrintable(ici + QStringLiteral(": ") + OrvTest::liveWorkerThreads().join(' ')),
                attente);
        }
        for (int m = 0; m < NombreMoments; ++m)
            QVERIFY2(parMoment[m] > 0, nomsMoments[m]);
        // The runs tracked for real: the LEDs moved the pointer.
        QVERIFY(events.count() > 0);

        tray.reset();
        QCOMPARE(cameras.faites.load(), cameras.detruites.load());
        QVERIFY(OrvTest::liveWorkerThreads().isEmpty());
    }

    // Start/Stop cycles leave nothing behind on the heap: the bytes in use, as the C library
    // counts them, do not grow with the number of cycles once the first ones have filled the
    // caches that fill once (fonts, icons, OpenCV's and Qt's own). The threshold is a tenth of
    // the growth a leaked run's objects or a new icon per cycle would make, far above what
    // the allocator's own book-keeping moves.
    void startStopCycles_theHeapDoesNotGrow()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(calibre(dir));
        Cameras cameras;
        OrvTest::CameraScope scope(cameras.fabrique());
        OrvTest::RecordingBackend events;
        // The runs' lines go nowhere: a recorder would keep them, and grow.
        std::ofstream nulle("/dev/null");
        std::streambuf* sortie = std::cout.rdbuf(nulle.rdbuf());
        const auto rend = qScopeGuard([sortie] { std::cout.rdbuf(sortie); });

        auto tray = std::make_unique<Orv::Tray>();
        tray->start();
        QAction* startStop = action(*tray, "startStopAction");
        QVERIFY(startStop);
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));
        const auto cycle = [&](int n) {
            for (int i = 0; i < n; ++i) {
                cameras.oublie();
                startStop->trigger();
                if (!attend(cameras.images, 3))
                    return false;
                startStop->trigger();
                if (!QTest::qWaitFor([&] { return !tray->suiviActif(); }, attente))
                    return false;
                events.clear();
            }
            // What is deleted later (deleteLater, queued slots) is gone too.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            return true;
        };
        // Under a sanitizer its own allocator holds the heap, and counts it.
        const auto enUsage = [] {
#ifdef ORVANE_SANITIZER_ALLOCATOR
            return qint64(__sanitizer_get_current_allocated_bytes());
#else
            const struct mallinfo2 m = mallinfo2();
            return qint64(m.uordblks + m.hblkhd);
#endif
        };
        const int premiers = 40, mesures = 200;
        QVERIFY2(cycle(premiers), "a warm-up cycle did not end");
        const qint64 avant = enUsage();
        QVERIFY2(avant > 1000000, "the heap in use cannot be read");
        QVERIFY2(cycle(mesures), "a measured cycle did not end");
        const qint64 apres = enUsage();
        const double parCycle = double(apres - avant) / mesures;
        QVERIFY2(parCycle < 1024.0,
                 qPrintable(QStringLiteral("%1 bytes more on the heap per cycle (%2 -> %3)")
                                .arg(parCycle)
                                .arg(avant)
                                .arg(apres)));
        qInfo("heap in use: %lld -> %lld bytes over %d cycles", avant, apres, mesures);
    }

    void calibrationWindowOpenedAndClosedAtRandomMoments_everyCloseReturnsAndNothingIsLeft()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid());
        Cameras cameras;
        OrvTest::CameraScope scope(cameras.fabrique());

        auto tray = std::make_unique<Orv::Tray>();
        tray->start();
        QAction* calibrate = action(*tray, "calibrateAction");
        QVERIFY(calibrate);

        QRandomGenerator hasard(graine + 1);
        RestesFenetre precedente;
        int parFin[NombreFins] = {};
        for (int cycle = 0; cycle < 50; ++cycle) {
            const auto fin = static_cast<FinFenetre>(hasard.bounded(int(NombreFins)));
            cameras.ouverture = hasard.bounded(20);
            cameras.pause = hasard.bounded(8);
            cameras.oublie();
            const QString ici = QStringLiteral("window %1 (seed %2), closed %3")
                                    .arg(cycle)
                                    .arg(graine + 1)
                                    .arg(QString::fromLatin1(nomsFins[fin]));

            // Opening deletes the previous window, which may still be searching.
            watchdog.guard(QStringLiteral("opening ") + ici, borne, [&] { calibrate->trigger(); });
            QVERIFY2(precedente.partis(), qPrintable(ici));
            UIKep* window = fenetreVisible();
            QVERIFY2(window, qPrintable(ici));
            QVERIFY(QTest::qWaitForWindowExposed(window));
            precedente = {window, window->webcam, window->seuil, window->displayCouleurs,
                          window->displayMouvement};
            QPushButton* control = window->findChild<QPushButton*>("pushButton_Control");
            QVERIFY(control);

            if (fin != Accueil) {
                QTest::mouseClick(control, Qt::LeftButton); // "Commencer": the live preview
                QCOMPARE(control->text(), QStringLiteral("Capture"));
            }
            if (fin == Apercu || fin == Recherche) {
                QVERIFY2(cameras.images.tryAcquire(2, attente), qPrintable(ici));
                QTRY_VERIFY_WITH_TIMEOUT(!window->displayCouleurs->copieImage().isNull(), attente);
            }
            if (fin == Recherche) {
                // "Capture" is offered once the window has heard of the first frame.
                QTRY_VERIFY_WITH_TIMEOUT(control->isEnabled(), attente);
                QTest::mouseClick(control, Qt::LeftButton); // "Capture"
                QCOMPARE(control->text(), QStringLiteral("Calcul"));
                Kep::DisplayCouleurs* d = window->displayCouleurs;
                for (const QPoint& led : {QPoint(160, 120), QPoint(320, 240), QPoint(476, 356)}) {
                    QTest::mousePress(d, Qt::LeftButton, {}, led - QPoint(30, 30));
                    QTest::mouseMove(d, led + QPoint(30, 30));
                    QTest::mouseRelease(d, Qt::LeftButton, {}, led + QPoint(30, 30));
                }
                QTRY_VERIFY_WITH_TIMEOUT(control->isEnabled(), attente);
                QTest::mouseClick(control, Qt::LeftButton); // "Calcul": the search starts
                QVERIFY2(!control->isEnabled(), qPrintable(ici));
            }

            watchdog.guard(QStringLiteral("closing ") + ici, borne, [&] { window->close(); });
            ++parFin[fin];
            QVERIFY2(!window->isVisible(), qPrintable(ici));
            // The preview has ended and its camera is released before the window is hidden.
            QVERIFY2(!window->webcam->isRunning(), qPrintable(ici));
            QVERIFY2(cameras.faites == cameras.detruites, qPrintable(ici));
            QVERIFY2(calibrate->isEnabled(), qPrintable(ici));
            if (fin != Recherche) {
                QTRY_VERIFY2_WITH_TIMEOUT(
                    OrvTest::liveWorkerThreads().isEmpty(),
                    qPrintable(ici + QStringLiteral(": ") + OrvTest::liveWorkerThreads().join(' ')),
                    attente);
            }
        }
        for (int f = 0; f < NombreFins; ++f)
            QVERIFY2(parFin[f] > 0, nomsFins[f]);

        // The last window goes with the tray, after its search if one still runs.
        watchdog.guard(QStringLiteral("deleting the tray"), borne, [&] { tray.reset(); });
        QVERIFY(precedente.partis());
        QCOMPARE(cameras.faites.load(), cameras.detruites.load());
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
    }
};

ORVANE_X_TEST_MAIN(TestSoak, true)
#include "test_soak.moc"
