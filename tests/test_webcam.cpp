// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The live preview thread: frames reach the display until a stop, which freezes the last one.

#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "Kep/Display.h"
#include "Kep/Webcam.h"

#include <QSemaphore>

#include <atomic>
#include <memory>

namespace {

const int waitMs = 20000;

// The cameras of one test. Every frame is one flat colour that tells which camera (red: the
// number of the opening) and which read (blue and green: the read's index) it came from.
struct Feed {
    std::atomic<int> opens{0};
    std::atomic<int> reads{0};
    std::atomic<int> releases{0};
    std::atomic<int> frames{1 << 20}; // reads per camera that give a frame
    std::atomic<bool> noCamera{false};

    std::atomic<int> blockAt{-1}; // that read waits for `go`, once
    QSemaphore reached, go;
    std::atomic<bool> blockRelease{false}; // the next release waits for `releaseGo`
    QSemaphore releaseReached, releaseGo;

    cv::VideoCapture* open()
    {
        const int run = ++opens;
        if (noCamera)
            return new cv::VideoCapture(); // opened on nothing: no frame ever
        auto* cam = new OrvTest::SyntheticCamera([this, run](int i, cv::Mat& m) {
            ++reads;
            int expected = i;
            if (blockAt.compare_exchange_strong(expected, -1)) {
                reached.release();
                go.tryAcquire(1, waitMs);
            }
            if (i >= frames)
                return false;
            m = cv::Mat(48, 64, CV_8UC3, cv::Scalar(i & 255, (i >> 8) & 255, run));
            return true;
        });
        cam->setOnRelease([this] {
            ++releases;
            if (blockRelease.exchange(false)) {
                releaseReached.release();
                releaseGo.tryAcquire(1, waitMs);
            }
        });
        return cam;
    }
};

struct Shown {
    int run = -1;
    int index = -1;
};

Shown shown(const Kep::Display& d)
{
    const QImage img = d.copieImage();
    if (img.isNull())
        return {};
    const QRgb p = img.pixel(img.width() / 2, img.height() / 2);
    return {qRed(p), qBlue(p) | (qGreen(p) << 8)};
}

// One preview on a synthetic camera, with the frame-rate texts it sent to the GUI thread.
struct Preview {
    Feed feed;
    OrvTest::CameraScope scope{[this] { return feed.open(); }};
    Kep::Display display;
    Kep::Display other;
    Kep::Webcam webcam{&display};
    QObject gui;
    QStringList fps;

    Preview()
    {
        display.resize(64, 48);
        other.resize(64, 48);
        QObject::connect(&webcam, &Kep::Webcam::updateFPS, &gui,
                         [this](const QString& s) { fps << s; });
    }
    ~Preview()
    {
        // Whatever a failed check left behind, the thread must end before the object goes.
        feed.blockAt = -1;
        feed.blockRelease = false;
        feed.go.release(10);
        feed.releaseGo.release(10);
        webcam.setEtatWebcam(Kep::Tools::ARRET);
        webcam.wait();
    }
    // Delivers the frame-rate texts already posted by the preview thread.
    void deliver() { QCoreApplication::sendPostedEvents(&gui); }
};

} // namespace

class TestWebcam : public QObject {
    Q_OBJECT

private slots:
    void stopFreezesTheFrameOfThePassThatSawIt()
    {
        Preview p;
        p.feed.blockAt = 5;
        p.webcam.changeState();
        QVERIFY(p.webcam.isRunning());

        // The thread waits in read 5: pass 4 has shown its frame and found no stop.
        QVERIFY(p.feed.reached.tryAcquire(1, waitMs));
        QCOMPARE(shown(p.display).index, 4);
        QCOMPARE(p.feed.opens.load(), 1);

        p.webcam.changeState(); // the "Capture" click
        p.feed.go.release();
        QVERIFY(p.webcam.wait(waitMs));

        // Pass 5 saw the stop: its frame stays; read 6 was grabbed and not shown.
        QCOMPARE(shown(p.display).index, 5);
        QCOMPARE(shown(p.display).run, 1);
        QCOMPARE(p.feed.reads.load(), 7);
        QCOMPARE(p.feed.releases.load(), 1);

        // One frame-rate text per shown frame (reads 1 to 5); the first second counts 0.
        p.deliver();
        QCOMPARE(p.fps.size(), 5);
        QCOMPARE(p.fps.first(), QStringLiteral("0"));
    }

    void setDisplayOnIdlePreviewOnlyChangesTarget()
    {
        Preview p;
        p.webcam.setDisplay(&p.other);
        QVERIFY(!p.webcam.isRunning());
        QCOMPARE(p.feed.opens.load(), 0);

        p.webcam.changeState();
        QTRY_VERIFY_WITH_TIMEOUT(shown(p.other).index >= 1, waitMs);
        QCOMPARE(shown(p.display).index, -1);
        p.webcam.changeState();
        QVERIFY(p.webcam.wait(waitMs));
    }

    void setDisplayStopsAndWaits()
    {
        Preview p;
        p.webcam.changeState();
        QTRY_VERIFY_WITH_TIMEOUT(shown(p.display).index >= 2, waitMs);

        p.webcam.setDisplay(&p.other);
        // Returned only once the thread has ended and the camera was released.
        QVERIFY(!p.webcam.isRunning());
        QCOMPARE(p.feed.releases.load(), 1);
        const Shown frozen = shown(p.display);
        QCOMPARE(p.feed.reads.load(), frozen.index + 2);

        // Still stopped: the next toggle starts it, on the new display.
        p.webcam.changeState();
        QVERIFY(p.webcam.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(shown(p.other).index >= 1, waitMs);
        QCOMPARE(shown(p.other).run, 2);
        QCOMPARE(shown(p.display).index, frozen.index);
        QCOMPARE(shown(p.display).run, 1);
        p.webcam.changeState();
        QVERIFY(p.webcam.wait(waitMs));
    }

    void frameRateStartsAgainFromZeroAfterRestart()
    {
        Preview p;
        p.webcam.changeState();
        // Past the first second the count of that second shows.
        QTRY_VERIFY_WITH_TIMEOUT(p.fps.size() > 0 && p.fps.last() != QStringLiteral("0"), waitMs);
        QVERIFY(p.fps.last().toInt() > 0);

        p.webcam.setDisplay(&p.other);
        p.deliver();
        p.fps.clear();

        p.webcam.changeState();
        QTRY_VERIFY_WITH_TIMEOUT(!p.fps.isEmpty(), waitMs);
        QCOMPARE(p.fps.first(), QStringLiteral("0"));
        QCOMPARE(p.feed.opens.load(), 2);
        p.webcam.changeState();
        QVERIFY(p.webcam.wait(waitMs));
    }

    void startRequestBeforeTheLoopActsKeepsPreviewing()
    {
        Preview p;
        p.feed.blockAt = 4;
        p.webcam.changeState();
        QVERIFY(p.feed.reached.tryAcquire(1, waitMs));

        p.webcam.changeState(); // stop requested...
        p.webcam.changeState(); // ...and taken back before the loop looked
        p.feed.go.release();

        QTRY_VERIFY_WITH_TIMEOUT(shown(p.display).index >= 7, waitMs);
        QVERIFY(p.webcam.isRunning());
        QCOMPARE(p.feed.opens.load(), 1);
        QCOMPARE(p.feed.releases.load(), 0);

        p.webcam.changeState();
        QVERIFY(p.webcam.wait(waitMs));
        QCOMPARE(p.feed.releases.load(), 1);
    }

    void startRequestAfterTheLoopActedNeedsTwoToggles()
    {
        Preview p;
        p.webcam.changeState();
        QTRY_VERIFY_WITH_TIMEOUT(shown(p.display).index >= 2, waitMs);

        p.feed.blockRelease = true;
        p.webcam.changeState();
        // The loop has acted on the stop and is releasing the camera.
        QVERIFY(p.feed.releaseReached.tryAcquire(1, waitMs));
        p.webcam.changeState(); // recorded, but the thread is still running: no second run
        p.feed.releaseGo.release();
        QVERIFY(p.webcam.wait(waitMs));
        QCOMPARE(p.feed.opens.load(), 1);

        // The state reads running although the thread has ended: this toggle only stops...
        p.webcam.changeState();
        QVERIFY(!p.webcam.isRunning());
        QCOMPARE(p.feed.opens.load(), 1);
        // ...and this one starts the preview again.
        p.webcam.changeState();
        QVERIFY(p.webcam.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(shown(p.display).run == 2 && shown(p.display).index >= 1, waitMs);
        p.webcam.changeState();
        QVERIFY(p.webcam.wait(waitMs));
    }

    void everyShownFrameIsRepainted()
    {
        struct Counting : Kep::Display {
            std::atomic<int> paints{0};
            void paintEvent(QPaintEvent*) override { ++paints; }
        } shownDisplay;
        shownDisplay.resize(64, 48);
        shownDisplay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shownDisplay));
        QCoreApplication::processEvents();

        Preview p;
        p.webcam.setDisplay(&shownDisplay);
        const int before = shownDisplay.paints;
        p.webcam.changeState();
        QTRY_VERIFY_WITH_TIMEOUT(shownDisplay.paints >= before + 3, waitMs);
        p.webcam.setDisplay(&p.display);
    }

    void cameraWithoutFrames_data()
    {
        QTest::addColumn<bool>("noCamera");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("lastShown");
        QTest::newRow("no camera") << true << 0 << -1;
        QTest::newRow("no first frame") << false << 0 << -1;
        QTest::newRow("stops after three frames") << false << 4 << 3;
    }

    void cameraWithoutFrames()
    {
        QFETCH(bool, noCamera);
        QFETCH(int, frames);
        QFETCH(int, lastShown);

        Preview p;
        p.feed.noCamera = noCamera;
        p.feed.frames = frames;
        QImage before(64, 48, QImage::Format_RGB32);
        before.fill(qRgb(250, 0, 0)); // reads as run 250, index 0
        p.display.updateQImage(&before);

        p.webcam.changeState();
        QVERIFY(p.webcam.wait(waitMs)); // ends by itself
        const Shown s = shown(p.display);
        QCOMPARE(s.index, lastShown < 0 ? 0 : lastShown);
        QCOMPARE(s.run, lastShown < 0 ? 250 : 1);
        p.deliver();
        QCOMPARE(p.fps.size(), lastShown < 0 ? 0 : lastShown);

        // Its state still reads running: one toggle to stop, one more to start again.
        p.webcam.changeState();
        QVERIFY(!p.webcam.isRunning());
        QCOMPARE(p.feed.opens.load(), 1);
        p.webcam.changeState();
        QVERIFY(p.webcam.wait(waitMs));
        QCOMPARE(p.feed.opens.load(), 2);
    }
};

ORVANE_TEST_MAIN(TestWebcam)
#include "test_webcam.moc"
