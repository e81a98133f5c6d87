// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The camera named by the user: an index, a device node or a video file, and a video file played
// as a camera, at its own rate, to its end, for tracking and for the preview.

#include "support/Apercu.h"
#include "support/Clips.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TraySuivi.h"

#include "AAC/Acquisition.h"
#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "Kep/Clip.h"
#include "Kep/Device.h"
#include "Kep/Source.h"
#include "Kep/Webcam.h"

#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

const int attente = 30000;

// A numbered frame, 160 x 120, with three LEDs that the calibration below finds.
cv::Mat image(int i)
{
    cv::Mat f = OrvTest::darkFrame(160, 120);
    OrvTest::drawLeds(f, {{40, 70}, {80, 90}, {120, 70}}, 5, cv::Scalar(90, 120, 255));
    OrvTest::marque(f, i);
    return f;
}

// Time that moves only by the clip's own pauses and by what the test says the reader spends.
struct Temps {
    qint64 maintenant = 5000;
    Kep::Clip::Temps temps()
    {
        return {[this] { return maintenant; }, [this](qint64 ms) { maintenant += ms; }};
    }
};

} // namespace

class TestSource : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString clip10; // 10 frames at 10 per second

    QString chemin(const char* nom) const { return dir.filePath(QString::fromLatin1(nom)); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        clip10 = chemin("dix.avi");
        QVERIFY(OrvTest::ecritClip(clip10, 10, 10.0, image));
        // The marks survive the compression, or nothing below could tell the frames apart.
        const std::vector<cv::Mat> frames = OrvTest::litClip(clip10);
        QCOMPARE(int(frames.size()), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(OrvTest::numero(frames[size_t(i)]), i);
    }

    void cleanup() { Kep::Device::setSource(QStringLiteral("0")); }

    void genre_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("genre");
        QTest::newRow("index 0") << "0" << int(Kep::Source::INDEX);
        QTest::newRow("index 12") << "12" << int(Kep::Source::INDEX);
        QTest::newRow("node") << "/dev/video2" << int(Kep::Source::PERIPHERIQUE);
        QTest::newRow("stable node name")
            << "/dev/v4l/by-id/usb-Cam-video-index0" << int(Kep::Source::PERIPHERIQUE);
        QTest::newRow("character device") << "/dev/null" << int(Kep::Source::PERIPHERIQUE);
        QTest::newRow("relative file") << "clip.avi" << int(Kep::Source::FICHIER);
        QTest::newRow("absolute file") << "/tmp/clip.avi" << int(Kep::Source::FICHIER);
        QTest::newRow("file named by digits and more") << "0.avi" << int(Kep::Source::FICHIER);
        QTest::newRow("negative") << "-1" << int(Kep::Source::FICHIER);
        QTest::newRow("spaces") << " 1" << int(Kep::Source::FICHIER);
    }

    void genre()
    {
        QFETCH(QString, source);
        QFETCH(int, genre);
        QCOMPARE(int(Kep::Source::genre(source)), genre);
    }

    // Frames come when their time has come; a reader that is late gets the frame of the moment
    // and the ones it had no time for are dropped; the end of the clip is a read that fails.
    void clipPlaysAtItsRate_data()
    {
        QTest::addColumn<int>("travail"); // what the reader spends between two reads, ms
        QTest::addColumn<QVector<int>>("numeros");
        QTest::addColumn<QVector<qint64>>("instants"); // when each read returned, from the first
        QTest::addColumn<int>("sautees");

        QVector<int> tous;
        QVector<qint64> pas100;
        for (int i = 0; i < 10; ++i) {
            tous << i;
            pas100 << i * 100;
        }
        QTest::newRow("reader at once") << 0 << tous << pas100 << 0;
        QTest::newRow("reader quicker than the clip") << 30 << tous << pas100 << 0;
        QTest::newRow("reader exactly at the rate") << 100 << tous << pas100 << 0;
        QTest::newRow("reader slower than the clip")
            << 250 << QVector<int>{0, 2, 5, 7} << QVector<qint64>{0, 250, 500, 750} << 6;
    }

    void clipPlaysAtItsRate()
    {
        QFETCH(int, travail);
        QFETCH(QVector<int>, numeros);
        QFETCH(QVector<qint64>, instants);
        QFETCH(int, sautees);

        Temps t;
        const qint64 depart = t.maintenant;
        Kep::Clip clip(clip10, t.temps());
        QVERIFY(clip.isOpened());
        QCOMPARE(clip.cadence(), 10.0);
        QCOMPARE(clip.get(cv::CAP_PROP_FPS), 10.0);

        QVector<int> lus;
        QVector<qint64> quand;
        cv::Mat f;
        while (clip.read(f)) {
            QCOMPARE(f.size(), cv::Size(160, 120));
            lus << OrvTest::numero(f);
            quand << t.maintenant - depart;
            t.maintenant += travail;
            QVERIFY2(lus.size() <= 10, "more reads than frames");
        }
        QVERIFY(f.empty());
        QCOMPARE(lus, numeros);
        QCOMPARE(quand, instants);
        QCOMPARE(clip.sautees(), sautees);
        // Still the end, read after read.
        QVERIFY(!clip.read(f));
        QVERIFY(!clip.grab());
    }

    // A clip that says nothing usable of its rate (a raw MJPG stream gives its time base
    // instead) plays at the capture loop's pace.
    void clipWithoutARate()
    {
        const QString brut = chemin("brut.mjpeg");
        QFile f(brut);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 5; ++i) {
            std::vector<uchar> jpeg;
            QVERIFY(cv::imencode(".jpg", image(i), jpeg));
            f.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()));
        }
        f.close();

        Temps t;
        const qint64 depart = t.maintenant;
        Kep::Clip clip(brut, t.temps());
        QVERIFY(clip.isOpened());
        QCOMPARE(clip.cadence(), Kep::Clip::cadenceParDefaut);
        QVector<qint64> quand;
        QVector<int> lus;
        cv::Mat m;
        while (clip.read(m)) {
            lus << OrvTest::numero(m);
            quand << t.maintenant - depart;
        }
        QCOMPARE(lus, (QVector<int>{0, 1, 2, 3, 4}));
        QCOMPARE(quand, (QVector<qint64>{0, 40, 80, 120, 160}));
    }

    // Opening by name, with no test camera in between: what opens and what size it records.
    void deviceOpensTheSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("ouverte");
        QTest::addColumn<QPoint>("resolution");
        QTest::addColumn<bool>("clip");
        QTest::newRow("clip") << QStringLiteral("dix.avi") << true << QPoint(160, 120) << true;
        QTest::newRow("missing file")
            << QStringLiteral("absent.avi") << false << QPoint(0, 0) << true;
        QTest::newRow("not a video")
            << QStringLiteral("texte.avi") << false << QPoint(0, 0) << true;
        QTest::newRow("missing node")
            << QStringLiteral("/dev/video63") << false << QPoint(0, 0) << false;
        QTest::newRow("node that is no camera")
            << QStringLiteral("/dev/null") << false << QPoint(0, 0) << false;
    }

    void deviceOpensTheSource()
    {
        QFETCH(QString, source);
        QFETCH(bool, ouverte);
        QFETCH(QPoint, resolution);
        QFETCH(bool, clip);
        {
            QFile texte(chemin("texte.avi"));
            QVERIFY(texte.open(QIODevice::WriteOnly));
            texte.write("pas une vidéo\n");
        }
        if (!source.startsWith(QLatin1Char('/')))
            source = chemin(qPrintable(source));

        Kep::Device::setSource(source);
        QCOMPARE(Kep::Device::getSource(), source);
        Kep::Device d;
        d.start();
        QVERIFY(d.getCapture() != nullptr);
        QCOMPARE(d.getCapture()->isOpened(), ouverte);
        QCOMPARE(dynamic_cast<Kep::Clip*>(d.getCapture()) != nullptr, clip);
        QCOMPARE(d.getResolution(), resolution);
        cv::Mat f;
        if (ouverte) {
            // The first frame went to the size; the owner's first read is the next one.
            QVERIFY(d.getCapture()->read(f));
            QCOMPARE(OrvTest::numero(f), 1);
        } else {
            QVERIFY(!d.getCapture()->read(f));
        }
        d.stop();
        QVERIFY(d.getCapture() == nullptr);
    }

    // A test's capture factory still wins over the source.
    void factoryWinsOverTheSource()
    {
        Kep::Device::setSource(clip10);
        OrvTest::CameraScope scope([] {
            return new OrvTest::SyntheticCamera([](int, cv::Mat& f) {
                f = OrvTest::darkFrame(64, 48);
                return true;
            });
        });
        Kep::Device d;
        d.start();
        QVERIFY(dynamic_cast<OrvTest::SyntheticCamera*>(d.getCapture()) != nullptr);
        QCOMPARE(d.getResolution(), QPoint(64, 48));
    }

    // Tracking on a clip: the LEDs of its frames are found, and the end of the clip ends the
    // run by itself, as an unplugged camera does; a clip that cannot be read is a camera that
    // could not be opened.
    void trackingRunEndsWithTheClip_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("fin");
        QTest::addColumn<QPoint>("resolution");
        QTest::addColumn<int>("points");
        QTest::newRow("clip") << QStringLiteral("dix.avi") << int(AAC::Acquisition::WEBCAM_PERDUE)
                              << QPoint(160, 120) << 3;
        QTest::newRow("missing clip") << QStringLiteral("absent.avi")
                                      << int(AAC::Acquisition::WEBCAM_ABSENTE) << QPoint(0, 0) << 0;
    }

    void trackingRunEndsWithTheClip()
    {
        QFETCH(QString, clip);
        QFETCH(int, fin);
        QFETCH(QPoint, resolution);
        QFETCH(int, points);
        OrvTest::CalibrationDir calibration;
        QVERIFY(OrvTest::calibreDiodes(calibration));
        OrvTest::RecordingBackend events;
        OrvTest::CoutRecorder console;
        Kep::Device::setSource(chemin(qPrintable(clip)));

        AAC::Acquisition acquisition;
        QList<int> fins;
        connect(&acquisition, &AAC::Acquisition::terminee, this,
                [&fins](AAC::Acquisition::Fin f, const QString&) { fins << int(f); });
        acquisition.start();
        QVERIFY2(acquisition.wait(attente), "the run did not end with the clip");
        QTRY_COMPARE_WITH_TIMEOUT(fins, QList<int>{fin}, attente);
        QCOMPARE(acquisition.getDevice()->getResolution(), resolution);
        QVERIFY(acquisition.getDevice()->getCapture() == nullptr);
        QVERIFY(!acquisition.getController()->isRunning());
        QCOMPARE(acquisition.getAnalyzer()->getPoints(), points);
        QCOMPARE(console.count(QStringLiteral("Resolution Webcam : %1 %2")
                                   .arg(resolution.x())
                                   .arg(resolution.y())),
                 1);
    }

    // The preview plays the clip and keeps its last frame on the display once it has ended:
    // mirrored at first, as the pointer moves, and upside down too after "Rotation". The frame
    // number drawn along the clip's top edge reads only once the display's way is undone.
    void previewPlaysTheClipToItsEnd_data()
    {
        QTest::addColumn<bool>("rotation");
        QTest::addColumn<int>("defait"); // cv::flip's code that brings the frame back
        QTest::newRow("mirrored") << false << 1;
        QTest::newRow("mirrored, after Rotation") << true << 0;
    }

    void previewPlaysTheClipToItsEnd()
    {
        QFETCH(bool, rotation);
        QFETCH(int, defait);
        Kep::Device::setSource(clip10);
        OrvTest::Apercu apercu(QSize(160, 120));
        if (rotation)
            apercu.display.switchRotation();
        apercu.webcam.changeState();
        QVERIFY2(apercu.webcam.wait(attente), "the preview did not end with the clip");
        QTRY_COMPARE_WITH_TIMEOUT(apercu.rates.size(), 9, attente);
        const QImage shown = apercu.display.copieImage();
        QVERIFY(!shown.isNull());
        const cv::Mat tel = OrvTest::depuisImage(shown);
        QVERIFY(OrvTest::numero(tel) != 9);
        for (int autre : {-1, 0, 1}) {
            if (autre == defait)
                continue;
            cv::Mat faux;
            cv::flip(tel, faux, autre);
            QVERIFY(OrvTest::numero(faux) != 9);
        }
        cv::Mat droite;
        cv::flip(tel, droite, defait);
        QCOMPARE(OrvTest::numero(droite), 9);
    }
};

ORVANE_TEST_MAIN(TestSource)
#include "test_source.moc"
