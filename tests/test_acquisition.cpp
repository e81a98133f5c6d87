// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
#include "AAC/Acquisition.h"
#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "Orv/Tools.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <memory>

using OrvTest::CalibrationDir;
using OrvTest::CameraScope;
using OrvTest::CoutRecorder;
using OrvTest::SyntheticCamera;
using Fin = AAC::Acquisition::Fin;

namespace {

// Upper bound, in milliseconds, of each wait in these tests: a run that hangs makes its test fail
// instead of blocking the whole program.
const int waitMs = 30000;
// frameNumber draws its LEDs with the channel values 200, 200 and 230, which fit these intervals:
// 230 lies in 200-255 and 200 in 150-255. Change the two together, or the analyzer's count no
// longer tells the frames apart.
const QByteArray ledColours = "200 255 150 255 150 255\n";
// Three points, (300, 200), (330, 210) and (315, 240). The expected "Zone Admissible : 10 15.3333"
// equals their mean absolute deviation from a mean cut to a whole number: in x, mean 315, (15 + 15
// + 0) / 3 = 10; in y, mean 216, (16 + 6 + 24) / 3 = 15.3333.
const QByteArray workedCentres = "300 200 330 210 315 240\n";

// Both calibration files, as most runs here need them.
bool calibrate(OrvTest::CalibrationDir& dir)
{
    return dir.isValid() && dir.writeColours(ledColours) && dir.writeMovement(workedCentres);
}

// Frame i of a camera shows i % 3 LEDs, so the analyzer's count tells which frame it saw last.
cv::Mat frameNumber(int i)
{
    cv::Mat f = OrvTest::darkFrame();
    const cv::Rect leds[2] = {cv::Rect(150, 200, 10, 10), cv::Rect(450, 200, 10, 10)};
    // The remainder is at most 2, so k stays inside the two rectangles. Frame 4 shows one LED,
    // frame 5 two, frame 6 none.
    for (int k = 0; k < i % 3; ++k)
        cv::rectangle(f, leds[k], cv::Scalar(200, 200, 230), cv::FILLED);
    return f;
}

// The cameras handed to the acquisitions of a test, and what the run looked like from them.
struct Rig {
    // The counters are atomic because the camera's callbacks change them while the acquisition
    // runs and the test polls them from its own thread.
    std::atomic<int> made{0};
    std::atomic<int> reads{0};
    std::atomic<int> releases{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> releasesWithControllerRunning{0};
    // The default is practically endless, so a run ends only when the test asks for it.
    int frames = 1 << 30;    // a camera's reads from this index on find no frame
    bool nullCamera = false; // no camera at all
    // Both hooks are plain members without a lock: set them before the acquisition starts. They
    // may block, which is how a test holds the run at a chosen point.
    std::function<void()> beforeOpen;
    std::function<void(int)> onRead;
    // Not owned. The camera's callbacks dereference it, so it must point to the current
    // acquisition before that one starts; makeAcquisition sees to it.
    AAC::Acquisition* acq = nullptr;

    // Guards controllerRunningAtRead, which grows during the run while the test may be copying it;
    // mutable so that the const running() can lock it.
    mutable QMutex mutex;
    QVector<bool> controllerRunningAtRead; // of the latest camera, per read index

    // The returned function and the callbacks it installs keep a pointer to this Rig, so the Rig
    // must outlive the CameraScope and the acquisition: declare it before them.
    Kep::Device::CaptureFactory factory()
    {
        return [this]() -> cv::VideoCapture* {
            if (beforeOpen)
                beforeOpen();
            // Counted before the null case, so an attempt that yields no camera still counts as
            // one.
            ++made;
            if (nullCamera)
                return nullptr;
            {
                QMutexLocker lock(&mutex);
                // Read indexes start again at 0 with each camera, so the states of the previous
                // one must go.
                controllerRunningAtRead.clear();
            }
            // Copied, so a later change of the member does not reach a camera already made.
            const int limit = frames;
            auto* cam = new SyntheticCamera([limit](int i, cv::Mat& f) {
                if (i >= limit)
                    return false;
                f = frameNumber(i);
                return true;
            });
            // The callback ignores whether the read gave a frame, so a failed read counts too: a
            // camera with 6 frames ends a run with 7 reads.
            cam->setOnRead([this](int i, bool) {
                ++reads;
                {
                    QMutexLocker lock(&mutex);
                    // Growing to i + 1 makes the size of the list the number of reads of this
                    // camera, which stopSequence relies on to find the last grab.
                    controllerRunningAtRead.resize(i + 1);
                    controllerRunningAtRead[i] = acq->getController()->isRunning();
                }
                // Called after the lock is released, so a hook that blocks does not block
                // running(), and after the state is noted, so a stop requested by the hook cannot
                // alter the entry of its own read.
                if (onRead)
                    onRead(i);
            });
            cam->setOnRelease([this]() {
                ++releases;
                if (acq->getController()->isRunning())
                    ++releasesWithControllerRunning;
            });
            cam->setOnDestroy([this]() { ++destroyed; });
            return cam;
        };
    }

    // Returns a copy taken under the lock, so the caller can index it while the run goes on.
    QVector<bool> running() const
    {
        QMutexLocker lock(&mutex);
        return controllerRunningAtRead;
    }
};

// Deletes an acquisition only once its thread has ended; one that will not end is left
// alone rather than destroyed while running.
struct AcqDeleter {
    void operator()(AAC::Acquisition* a) const
    {
        // An acquisition that was never started, or has already ended, goes straight to the
        // delete. Qt aborts the program when a QThread is destroyed while running, hence the stop
        // and the bounded wait first.
        if (!a->isFinished() && a->isRunning()) {
            a->setState(Kep::Tools::ARRET);
            if (!a->wait(waitMs))
                return;
        }
        delete a;
    }
};
using AcqPtr = std::unique_ptr<AAC::Acquisition, AcqDeleter>;

AcqPtr makeAcquisition(Rig& rig)
{
    // Only builds the object and links it to the rig; the caller starts it, after any hook or
    // signal spy is in place.
    AcqPtr a(new AAC::Acquisition());
    rig.acq = a.get();
    return a;
}

// The one report of how the run ended, emitted by the capture thread: its reason and file.
QString fin(const QSignalSpy& spy)
{
    // Any other count than one becomes text such as "0 reports", which never equals an expected
    // report, so the failed comparison shows the count. Call this after wait(), when the capture
    // thread no longer adds to the spy.
    if (spy.size() != 1)
        return QStringLiteral("%1 reports").arg(spy.size());
    const QList<QVariant>& args = spy.first();
    return QString::number(args.at(0).value<Fin>()) + QLatin1Char(' ') + args.at(1).toString();
}
// The expected value in the same form as above, number, space, file name. The space stays when
// there is no file, so both sides still match.
QString fin(Fin f, const QString& fichier = QString())
{
    return QString::number(f) + QLatin1Char(' ') + fichier;
}

// For the 640 x 480 frame and the 1280 x 800 screen, the coefficients equal 1280 / (0.7 x 640) =
// 2.85714 and 800 / (0.7 x 480) = 2.38095.
const QStringList workedLines{"Resolution Ecran : 1280 800", "Resolution Webcam : 640 480",
                              "Coefficient : 2.85714 2.38095", "Zone Admissible : 10 15.3333"};

} // namespace

// Each test declares its calibration folder, rig, camera scope, output recorder and acquisition in
// that order. Destruction runs backwards, so even when a check fails and returns early, the
// acquisition is stopped and deleted while everything its thread uses still exists.
class TestAcquisition : public QObject {
    Q_OBJECT

    OrvTest::RecordingBackend events; // keeps the controller's events off the display

private slots:
    // After a stop request the frame in hand is finished, the controller stopped, one more
    // frame grabbed and not analysed, and only then the camera released.
    void stopSequence_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<bool>("fromGui");
        QTest::newRow("during the first frame") << 1 << false;
        QTest::newRow("during the second frame") << 2 << false;
        QTest::newRow("during the fifth frame") << 5 << false;
        QTest::newRow("from the GUI thread") << 3 << true;
    }

    void stopSequence()
    {
        QFETCH(int, stopAt);
        QFETCH(bool, fromGui);

        CalibrationDir dir;
        QVERIFY(calibrate(dir));
        Rig rig;
        if (!fromGui) {
            // The request is made inside the read of frame stopAt, on the thread that reads, so
            // the number of reads that follow is exact.
            rig.onRead = [&rig, stopAt](int i) {
                if (i == stopAt)
                    rig.acq->setState(Kep::Tools::ARRET);
            };
        }
        CameraScope scope(rig.factory());
        CoutRecorder out;
        AcqPtr acq = makeAcquisition(rig);
        acq->start(QThread::InheritPriority);
        if (fromGui) {
            // More than stopAt reads means that frame stopAt has been asked for. The loop keeps
            // going until the request lands, so this row cannot predict the total.
            QTRY_VERIFY_WITH_TIMEOUT(rig.reads.load() > stopAt, waitMs);
            acq->setState(Kep::Tools::ARRET);
        }
        QVERIFY(acq->wait(waitMs));

        const QVector<bool> running = rig.running();
        const int n = running.size();
        // Reads 0 to stopAt, plus the extra grab: with stopAt = 5 they are numbered 0 to 6, so n
        // is 7.
        if (!fromGui)
            QCOMPARE(n, stopAt + 2);
        // The size frame, at least one analysed frame and the last grab; the indexes below need
        // all three.
        QVERIFY(n >= 3);
        QCOMPARE(running[0], false); // the size frame, before the controller starts
        for (int i = 1; i < n - 1; ++i)
            QVERIFY2(running[i],
                     qPrintable(QStringLiteral("controller stopped at read %1").arg(i)));
        QCOMPARE(running[n - 1], false);
        QCOMPARE(rig.releases.load(), 1);
        QCOMPARE(rig.destroyed.load(), 1);
        QCOMPARE(rig.releasesWithControllerRunning.load(), 0);
        QVERIFY(!acq->getController()->isRunning());
        // The last analysed frame is the one before the last grab.
        QCOMPARE(acq->getAnalyzer()->getPoints(), (n - 2) % 3);
        QCOMPARE(out.lines().mid(0, 4), workedLines);
    }

    void requestsWhileRunning()
    {
        CalibrationDir dir;
        QVERIFY(calibrate(dir));
        Rig rig;
        CameraScope scope(rig.factory());
        CoutRecorder out;
        AcqPtr acq = makeAcquisition(rig);
        acq->start(QThread::InheritPriority);
        QTRY_VERIFY_WITH_TIMEOUT(rig.reads.load() >= 2, waitMs);

        // MARCHE while running changes nothing: the loop goes on with the same camera.
        acq->setState(Kep::Tools::MARCHE);
        const int seen = rig.reads.load();
        // Counting from a snapshot taken after the request proves that the loop still reads, not
        // just that it had read before.
        QTRY_VERIFY_WITH_TIMEOUT(rig.reads.load() >= seen + 2, waitMs);
        QVERIFY(acq->isRunning());
        QCOMPARE(rig.made.load(), 1);
        QCOMPARE(rig.releases.load(), 0);

        // A second stop is no restart.
        acq->setState(Kep::Tools::ARRET);
        acq->setState(Kep::Tools::ARRET);
        QVERIFY(acq->wait(waitMs));
        // This request comes after the thread has ended, and must not start it again either.
        acq->setState(Kep::Tools::ARRET);
        QVERIFY(!acq->isRunning());
        QCOMPARE(rig.made.load(), 1);
        QCOMPARE(rig.releases.load(), 1);
        QCOMPARE(rig.releasesWithControllerRunning.load(), 0);
        // The start-up lines appear once: none of the requests made the run begin anew.
        QCOMPARE(out.lines().count(QStringLiteral("Resolution Ecran : 1280 800")), 1);
    }

    // The loop ends by itself when the camera has no frame; the controller is stopped too,
    // before the camera goes, so the acquisition can be deleted.
    void sourceRunsOut_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("nullCamera");
        QTest::addColumn<QString>("webcamLine");
        QTest::addColumn<QString>("coefficientLine");
        QTest::addColumn<Fin>("reason");
        // A factory that gives no camera and a camera that gives no first frame must look the same
        // from outside: size 0 0, coefficients 1 1 and the same reason. Only the counts of
        // releases and destructions differ.
        QTest::newRow("no camera") << 0 << true << "Resolution Webcam : 0 0"
                                   << "Coefficient : 1 1" << Fin::WEBCAM_ABSENTE;
        QTest::newRow("no first frame") << 0 << false << "Resolution Webcam : 0 0"
                                        << "Coefficient : 1 1" << Fin::WEBCAM_ABSENTE;
        QTest::newRow("only the first frame")
            << 1 << false << "Resolution Webcam : 640 480"
            << "Coefficient : 2.85714 2.38095" << Fin::WEBCAM_PERDUE;
        QTest::newRow("runs out after five")
            << 6 << false << "Resolution Webcam : 640 480"
            << "Coefficient : 2.85714 2.38095" << Fin::WEBCAM_PERDUE;
    }

    void sourceRunsOut()
    {
        QFETCH(int, frames);
        QFETCH(bool, nullCamera);
        QFETCH(QString, webcamLine);
        QFETCH(QString, coefficientLine);
        QFETCH(Fin, reason);

        CalibrationDir dir;
        QVERIFY(calibrate(dir));
        Rig rig;
        rig.frames = frames;
        rig.nullCamera = nullCamera;
        CameraScope scope(rig.factory());
        CoutRecorder out;
        AcqPtr acq = makeAcquisition(rig);
        QSignalSpy report(acq.get(), &AAC::Acquisition::terminee);
        acq->start(QThread::InheritPriority);
        QVERIFY(acq->wait(waitMs));
        // The run says why it ended: no camera at all, or one that stopped giving frames.
        QCOMPARE(fin(report), fin(reason));

        QCOMPARE(rig.made.load(), 1);
        QCOMPARE(rig.releases.load(), nullCamera ? 0 : 1);
        QCOMPARE(rig.destroyed.load(), nullCamera ? 0 : 1);
        QCOMPARE(rig.releasesWithControllerRunning.load(), 0);
        // The failed read is included: 1 frame gives 2 reads and 6 frames give 7. With 0 frames
        // the count is also 2, as one more read is expected after the failed size read.
        if (!nullCamera)
            QCOMPARE(rig.reads.load(), std::max(frames, 1) + 1);
        QVERIFY(!acq->getController()->isRunning());
        QVERIFY(acq->getDevice()->getCapture() == nullptr);
        const QStringList lines = out.lines();
        QVERIFY(lines.size() >= 4);
        QCOMPARE(lines[1], webcamLine);
        QCOMPARE(lines[2], coefficientLine);
        // Deletes the acquisition within the test, with no stop request in between, to show that a
        // run which ended by itself leaves nothing running that would prevent it.
        acq.reset();
    }

    // A stop asked before the loop has begun still ends the thread.
    void earlyStop_data()
    {
        QTest::addColumn<int>("when");
        QTest::newRow("before start") << 0;
        QTest::newRow("right after start") << 1;
        QTest::newRow("while the camera opens") << 2;
    }

    void earlyStop()
    {
        QFETCH(int, when);

        CalibrationDir dir;
        QVERIFY(calibrate(dir));
        Rig rig;
        QSemaphore opening;
        QSemaphore proceed;
        if (when == 2) {
            // Holds the run inside the opening of the camera: the first semaphore tells the test
            // that the factory was entered, the second keeps it there until the stop has been
            // requested.
            rig.beforeOpen = [&]() {
                opening.release();
                proceed.tryAcquire(1, waitMs);
            };
        }
        CameraScope scope(rig.factory());
        CoutRecorder out;
        AcqPtr acq = makeAcquisition(rig);
        QSignalSpy report(acq.get(), &AAC::Acquisition::terminee);
        if (when == 0)
            acq->setState(Kep::Tools::ARRET);
        acq->start(QThread::InheritPriority);
        if (when == 2)
            QVERIFY(opening.tryAcquire(1, waitMs));
        if (when != 0)
            acq->setState(Kep::Tools::ARRET);
        // Must follow the stop request, or the camera could finish opening first and the case
        // would no longer be tested. In the other rows nobody waits on it.
        proceed.release();
        QVERIFY(acq->wait(waitMs));

        if (when == 0)
            QCOMPARE(rig.made.load(), 0);
        if (when == 2)
            QCOMPARE(rig.made.load(), 1);
        // Right after start, the stop may land before or after the camera opens, so the count of
        // cameras can be 0 or 1; whichever it is, each one made must be released and destroyed.
        QCOMPARE(rig.releases.load(), rig.made.load());
        QCOMPARE(rig.destroyed.load(), rig.made.load());
        QCOMPARE(rig.releasesWithControllerRunning.load(), 0);
        QVERIFY(!acq->getController()->isRunning());
        QCOMPARE(fin(report), fin(Fin::ARRET_DEMANDE));
    }

    // A run asked to stop ends as asked, even when its camera fails at the same time.
    void stopWhileTheCameraFails()
    {
        CalibrationDir dir;
        QVERIFY(calibrate(dir));
        Rig rig;
        // Reads 0 to 3 give a frame and read 4 fails. The hook holds read 3 until the stop is
        // requested, so the failing read comes after the request and the two reasons compete.
        rig.frames = 4;
        QSemaphore atTheLastFrame;
        QSemaphore goOn;
        rig.onRead = [&](int i) {
            if (i == 3) {
                atTheLastFrame.release();
                goOn.tryAcquire(1, waitMs);
            }
        };
        CameraScope scope(rig.factory());
        CoutRecorder out;
        AcqPtr acq = makeAcquisition(rig);
        QSignalSpy report(acq.get(), &AAC::Acquisition::terminee);
        acq->start(QThread::InheritPriority);
        QVERIFY(atTheLastFrame.tryAcquire(1, waitMs));
        acq->setState(Kep::Tools::ARRET);
        goOn.release();
        QVERIFY(acq->wait(waitMs));
        QCOMPARE(fin(report), fin(Fin::ARRET_DEMANDE));
        QCOMPARE(rig.releases.load(), 1);
    }

    // Calibration gone when the run starts: one diagnostic line, no controller, no loop,
    // camera released.
    void unreadableCalibration_data()
    {
        QTest::addColumn<bool>("colours");
        QTest::addColumn<bool>("movement");
        QTest::addColumn<QByteArray>("damaged"); // written in the place of the missing file
        QTest::addColumn<Fin>("reason");
        QTest::newRow("colour file missing")
            << false << true << QByteArray() << Fin::COULEURS_ILLISIBLES;
        QTest::newRow("movement file missing")
            << true << false << QByteArray() << Fin::MOUVEMENT_ILLISIBLE;
        // Five numbers where the colour file has six; the damaged movement file below has its six,
        // but one is 2.4 instead of a whole number.
        QTest::newRow("colour file damaged")
            << false << true << QByteArray("200 255 0 120 0\n") << Fin::COULEURS_ENDOMMAGEES;
        QTest::newRow("movement file damaged")
            << true << false << QByteArray("300 200 330 210 315 2.4\n") << Fin::MOUVEMENT_ENDOMMAGE;
    }

    void unreadableCalibration()
    {
        QFETCH(bool, colours);
        QFETCH(bool, movement);
        QFETCH(QByteArray, damaged);
        QFETCH(Fin, reason);

        CalibrationDir dir;
        QVERIFY(dir.isValid());
        // Writes the damaged text only for the file whose flag is false, and only if there is one;
        // with an empty text that file stays absent.
        QVERIFY(colours || damaged.isEmpty() || dir.writeColours(damaged));
        QVERIFY(movement || damaged.isEmpty() || dir.writeMovement(damaged));
        if (colours)
            QVERIFY(dir.writeColours(ledColours));
        if (movement)
            QVERIFY(dir.writeMovement(workedCentres));
        Rig rig;
        CameraScope scope(rig.factory());
        CoutRecorder out;
        AcqPtr acq = makeAcquisition(rig);
        QSignalSpy report(acq.get(), &AAC::Acquisition::terminee);
        acq->start(QThread::InheritPriority);
        QVERIFY(acq->wait(waitMs));
        // In each row exactly one flag is false, so the file to be named is the colour file unless
        // the colours are good.
        const QString fichier =
            colours ? Orv::Tools::Fichiers::mouvement() : Orv::Tools::Fichiers::couleurs();
        QCOMPARE(fin(report), fin(reason, fichier));

        QCOMPARE(rig.made.load(), 1);
        QCOMPARE(rig.reads.load(), 1); // the size frame only
        QCOMPARE(rig.releases.load(), 1);
        QVERIFY(!acq->getController()->isRunning());
        const QStringList lines = out.lines();
        // Exactly one line also means that none of the resolution, coefficient or zone lines was
        // printed.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0], (damaged.isEmpty() ? QStringLiteral("Calibrage illisible : ")
                                              : QStringLiteral("Calibrage endommage : ")) +
                               fichier);
        QCOMPARE(events.count(), 0);
    }

    // Start, Stop, Start: the camera opens again and the calibration is read again.
    void startStopStart_data()
    {
        QTest::addColumn<bool>("sameObject");
        QTest::newRow("new acquisition") << false;
        QTest::newRow("stopped acquisition restarted") << true;
    }

    void startStopStart()
    {
        QFETCH(bool, sameObject);

        CalibrationDir dir;
        QVERIFY(calibrate(dir));
        Rig rig;
        CameraScope scope(rig.factory());
        CoutRecorder out;

        AcqPtr acq = makeAcquisition(rig);
        acq->start(QThread::InheritPriority);
        QTRY_VERIFY_WITH_TIMEOUT(rig.reads.load() >= 3, waitMs);
        acq->setState(Kep::Tools::ARRET);
        QVERIFY(acq->wait(waitMs));
        QCOMPARE(rig.releases.load(), 1);

        // A new calibration takes effect at the next start.
        QVERIFY(dir.writeMovement("310 200 340 220 320 250\n"));
        // The first run has ended, so this total is stable and the reads beyond it belong to the
        // second camera.
        const int before = rig.reads.load();
        // On a stopped acquisition MARCHE starts the thread again, whereas requestsWhileRunning
        // shows that it changes nothing during a run.
        if (sameObject) {
            acq->setState(Kep::Tools::MARCHE);
        } else {
            // Deletes the old acquisition before the next one is made and linked to the rig, so
            // the two never exist together.
            acq.reset();
            acq = makeAcquisition(rig);
            acq->start(QThread::InheritPriority);
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.reads.load() >= before + 3, waitMs);
        QCOMPARE(rig.made.load(), 2);
        QVERIFY(rig.running().value(2)); // the controller runs again
        acq->setState(Kep::Tools::ARRET);
        QVERIFY(acq->wait(waitMs));

        QCOMPARE(rig.made.load(), 2);
        QCOMPARE(rig.releases.load(), 2);
        QCOMPARE(rig.destroyed.load(), 2);
        QCOMPARE(rig.releasesWithControllerRunning.load(), 0);
        const QStringList lines = out.lines();
        QCOMPARE(lines.count(QStringLiteral("Zone Admissible : 10 15.3333")), 1);
        // The new points have the whole-number means 323 and 223: (13 + 17 + 3) / 3 = 11 and (23 +
        // 3 + 27) / 3 = 17.6667. One line of each kind shows that each start read the file as it
        // then was.
        QCOMPARE(lines.count(QStringLiteral("Zone Admissible : 11 17.6667")), 1);
    }
};

ORVANE_X_TEST_MAIN(TestAcquisition, false)
#include "test_acquisition.moc"
