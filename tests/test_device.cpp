// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Device.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include <QElapsedTimer>

#include <memory>

using OrvTest::CameraScope;
using OrvTest::SyntheticCamera;

namespace {

// Counts what happens to the cameras a factory hands out, including after the device has
// deleted them.
struct CameraLog {
    int made = 0;
    int releases = 0;
    int destroyed = 0;
    int reads = 0;
};

enum class Grab { Frame, NoCamera, NoMoreFrames, EmptyFrame, Stopped, Closed };

// A camera whose reads succeed with an empty frame, as some drivers do; the synthetic camera
// turns an empty frame into a failed read, so it cannot show this.
class EmptyFrames : public cv::VideoCapture {
public:
    explicit EmptyFrames(int& reads) : reads(reads) {}
    bool read(cv::OutputArray image) override
    {
        ++reads;
        image.release();
        return true;
    }

private:
    int& reads;
};

Kep::Device::CaptureFactory syntheticFactory(CameraLog& log, int width, int height,
                                             int frames = 1000)
{
    return [&log, width, height, frames]() -> cv::VideoCapture* {
        ++log.made;
        auto* cam = new SyntheticCamera([width, height, frames](int i, cv::Mat& f) {
            if (i >= frames)
                return false;
            f = OrvTest::darkFrame(width, height);
            return true;
        });
        cam->setOnRead([&log](int, bool) { ++log.reads; });
        cam->setOnRelease([&log]() { ++log.releases; });
        cam->setOnDestroy([&log]() { ++log.destroyed; });
        return cam;
    };
}

} // namespace

class TestDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The still-camera backend probes USB through a library that leaks on every probe;
        // webcams are not found through it anyway.
        qputenv("OPENCV_VIDEOIO_PRIORITY_GPHOTO2", "0");
    }

    void newDeviceIsClosed()
    {
        Kep::Device d;
        QVERIFY(!d.getState());
        QVERIFY(d.getCapture() == nullptr);
        QCOMPARE(d.getFPS(), 0);
        QCOMPARE(d.getResolution(), QPoint(0, 0));
        QCOMPARE(d.getQStringResolution(), QStringLiteral("0 x 0"));
        QCOMPARE(d.getQStringFPS(), QStringLiteral("0"));
    }

    // Frames every 40 ms from 0 ms on: 0 through second 0, 25 from 1000 ms on; a second
    // without frames is skipped and the last count stays until the next frame.
    void frameRateCount_data()
    {
        QTest::addColumn<QVector<qint64>>("times");
        QTest::addColumn<QVector<int>>("expected");

        QVector<qint64> t;
        QVector<int> e;
        for (int i = 0; i < 50; ++i) {
            t << i * 40;
            e << (i < 25 ? 0 : 25);
        }
        QTest::newRow("25 frames per second") << t << e;

        QTest::newRow("pause skips seconds")
            << QVector<qint64>{0, 500, 999, 1000, 1001, 1500, 3200, 3300, 5000}
            << QVector<int>{0, 0, 0, 3, 3, 3, 3, 3, 2};
        QTest::newRow("first frame late")
            << QVector<qint64>{2500, 2600, 3000} << QVector<int>{0, 0, 2};
    }

    void frameRateCount()
    {
        QFETCH(QVector<qint64>, times);
        QFETCH(QVector<int>, expected);

        CameraLog log;
        CameraScope scope(syntheticFactory(log, 640, 480));
        qint64 now = 777000;
        Kep::Device d;
        d.setClock([&now]() { return now; });
        d.start();
        for (int i = 0; i < times.size(); ++i) {
            now = 777000 + times[i];
            d.update();
            QCOMPARE(d.getFPS(), expected[i]);
            QCOMPARE(d.getQStringFPS(), QString::number(expected[i]));
        }
    }

    // With the device's own stopwatch: whatever the machine's pace, the first update that
    // shows a count shows the number of frames counted before it, all in second 0.
    void frameRateCountRealClock()
    {
        CameraLog log;
        CameraScope scope(syntheticFactory(log, 640, 480));
        Kep::Device d;
        d.start();
        QElapsedTimer guard;
        guard.start();
        int before = 0;
        for (;;) {
            d.update();
            if (d.getFPS() != 0)
                break;
            ++before;
            QVERIFY2(guard.elapsed() < 30000, "the count never moved on");
            QThread::msleep(10);
        }
        QCOMPARE(d.getFPS(), before);
        QVERIFY(before > 0);
    }

    void resolutionFromFirstFrame_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("text");
        QTest::newRow("640x480") << 640 << 480 << QStringLiteral("640 x 480");
        QTest::newRow("1280x720") << 1280 << 720 << QStringLiteral("1280 x 720");
        QTest::newRow("odd") << 7 << 3 << QStringLiteral("7 x 3");
    }

    void resolutionFromFirstFrame()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, text);

        CameraLog log;
        CameraScope scope(syntheticFactory(log, width, height));
        Kep::Device d;
        d.start();
        QVERIFY(d.getState());
        QVERIFY(d.getCapture() != nullptr);
        QCOMPARE(d.getResolution(), QPoint(width, height));
        QCOMPARE(d.getQStringResolution(), text);
        QCOMPARE(log.made, 1);
        QCOMPARE(log.reads, 1); // the first frame is consumed for its size

        // The next frame goes to the owner.
        cv::Mat frame;
        QVERIFY(d.getCapture()->read(frame));
        QCOMPARE(frame.cols, width);
        QCOMPARE(log.reads, 2);
    }

    void openTwice()
    {
        CameraLog log;
        CameraScope scope(syntheticFactory(log, 640, 480));
        qint64 now = 0;
        Kep::Device d;
        d.setClock([&now]() { return now; });

        d.start();
        for (int i = 0; i <= 25; ++i) {
            now = i * 40;
            d.update();
        }
        QCOMPARE(d.getFPS(), 25);
        d.stop();
        QVERIFY(!d.getState());
        QVERIFY(d.getCapture() == nullptr);
        QCOMPARE(log.releases, 1);
        QCOMPARE(log.destroyed, 1);

        now = 60000;
        d.start();
        QCOMPARE(log.made, 2);
        QVERIFY(d.getState());
        QCOMPARE(d.getFPS(), 25); // kept until the first update of the new run
        QCOMPARE(d.getQStringFPS(), QStringLiteral("25"));

        // Counters and stopwatch restart: the new run's second 0 begins at the new start.
        for (int i = 0; i < 10; ++i) {
            now = 60000 + i * 100;
            d.update();
            QCOMPARE(d.getFPS(), 0);
        }
        now = 61000;
        d.update();
        QCOMPARE(d.getFPS(), 10);
        d.stop();
        QCOMPARE(log.releases, 2);
        QCOMPARE(log.destroyed, 2);
    }

    // Opening an open device must not leak the capture it had.
    void startWhileOpenReleasesPrevious()
    {
        CameraLog log;
        CameraScope scope(syntheticFactory(log, 640, 480));
        Kep::Device d;
        d.start();
        d.start();
        QCOMPARE(log.made, 2);
        QCOMPARE(log.releases, 1);
        QCOMPARE(log.destroyed, 1);
        d.stop();
        QCOMPARE(log.destroyed, 2);
    }

    void destroyUnopenedReleasesNothing()
    {
        CameraLog log;
        CameraScope scope(syntheticFactory(log, 640, 480));
        {
            Kep::Device d;
        }
        QCOMPARE(log.made, 0);
        QCOMPARE(log.releases, 0);
    }

    void destroyAfterStopReleasesNothingMore()
    {
        CameraLog log;
        CameraScope scope(syntheticFactory(log, 640, 480));
        {
            Kep::Device d;
            d.start();
            d.stop();
            d.stop();
            QCOMPARE(log.releases, 1);
        }
        QCOMPARE(log.releases, 1);
        QCOMPARE(log.destroyed, 1);
    }

    void destroyWhileOpenReleases()
    {
        CameraLog log;
        CameraScope scope(syntheticFactory(log, 640, 480));
        {
            Kep::Device d;
            d.start();
        }
        QCOMPARE(log.releases, 1);
        QCOMPARE(log.destroyed, 1);
    }

    void setStateEndsTheLoopFlagOnly()
    {
        CameraLog log;
        CameraScope scope(syntheticFactory(log, 640, 480));
        Kep::Device d;
        d.start();
        d.setState(false);
        QVERIFY(!d.getState());
        QVERIFY(d.getCapture() != nullptr);
        QCOMPARE(log.releases, 0);
        d.stop();
        QCOMPARE(log.releases, 1);
    }

    // A camera that gives no first frame, or no camera at all: size 0 x 0, state still set,
    // the owner's first grab fails.
    void noFirstFrame_data()
    {
        QTest::addColumn<bool>("nullCapture");
        QTest::newRow("camera without frames") << false;
        QTest::newRow("no camera") << true;
    }

    void noFirstFrame()
    {
        QFETCH(bool, nullCapture);
        CameraLog log;
        CameraScope scope(nullCapture ? Kep::Device::CaptureFactory([&log]() -> cv::VideoCapture* {
            ++log.made;
            return nullptr;
        })
                                      : syntheticFactory(log, 640, 480, 0));
        Kep::Device d;
        d.start();
        QCOMPARE(log.made, 1);
        QVERIFY(d.getState());
        QCOMPARE(d.getResolution(), QPoint(0, 0));
        QCOMPARE(d.getQStringResolution(), QStringLiteral("0 x 0"));
        if (nullCapture) {
            QVERIFY(d.getCapture() == nullptr);
        } else {
            cv::Mat frame;
            QVERIFY(!d.getCapture()->read(frame));
            QVERIFY(frame.empty());
        }
        d.stop();
        QVERIFY(!d.getState());
        QCOMPARE(log.releases, nullCapture ? 0 : 1);
    }

    // The loop's grab step: a frame while the camera gives one and the device runs; none
    // once the camera has no camera, no more frames, an empty frame, or the device is
    // stopped or closed. "reads" is how many reads the step itself made.
    void nextFrame_data()
    {
        QTest::addColumn<int>("cas");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("reads");
        QTest::newRow("frame") << int(Grab::Frame) << true << 1;
        QTest::newRow("no camera") << int(Grab::NoCamera) << false << 0;
        QTest::newRow("no more frames") << int(Grab::NoMoreFrames) << false << 1;
        QTest::newRow("empty frame") << int(Grab::EmptyFrame) << false << 1;
        QTest::newRow("running flag off") << int(Grab::Stopped) << false << 1;
        QTest::newRow("closed") << int(Grab::Closed) << false << 0;
    }

    void nextFrame()
    {
        QFETCH(int, cas);
        QFETCH(bool, expected);
        QFETCH(int, reads);
        const Grab grab = Grab(cas);
        CameraLog log;
        CameraScope scope([&log, grab]() -> cv::VideoCapture* {
            if (grab == Grab::NoCamera)
                return nullptr;
            if (grab == Grab::EmptyFrame)
                return new EmptyFrames(log.reads);
            auto* cam = new SyntheticCamera([grab](int i, cv::Mat& f) {
                if (grab == Grab::NoMoreFrames && i >= 1)
                    return false;
                f = OrvTest::darkFrame(320, 240);
                return true;
            });
            cam->setOnRead([&log](int, bool) { ++log.reads; });
            return cam;
        });
        Kep::Device d;
        d.start();
        if (grab == Grab::Stopped)
            d.setState(false);
        if (grab == Grab::Closed)
            d.stop();
        const int before = log.reads;

        cv::Mat frame;
        QCOMPARE(d.prochaineImage(frame), expected);
        QCOMPARE(log.reads - before, reads);
        if (expected) {
            QCOMPARE(frame.cols, 320);
            QCOMPARE(frame.rows, 240);
        }
    }

    // Without a test factory the device opens a real capture (camera 0); a scope's factory
    // goes away with the scope.
    void realCameraWithoutFactory()
    {
        CameraLog log;
        {
            CameraScope scope(syntheticFactory(log, 640, 480));
        }
        Kep::Device d;
        d.start();
        QCOMPARE(log.made, 0);
        QVERIFY(d.getCapture() != nullptr);
        QVERIFY(dynamic_cast<SyntheticCamera*>(d.getCapture()) == nullptr);
        QVERIFY(d.getState());
        d.stop();
        QVERIFY(d.getCapture() == nullptr);
    }
};

ORVANE_TEST_MAIN(TestDevice)
#include "test_device.moc"
