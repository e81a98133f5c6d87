// SPDX-License-Identifier: GPL-3.0-or-later
// The camera path against a real V4L2 driver: this program runs inside the test VM (see
// tests/vm/CMakeLists.txt) with the kernel's virtual video driver vivid loaded as four devices.
// Three of them make, beside their capture node, a video output node and the two metadata nodes
// (capture and output) that many webcams add; the fourth only a capture node, /dev/video12, so
// that an index of two digits comes after /dev/video8. The cameras are opened as the program
// opens them (Kep::Device with its source), a preview and a tracking run read from them, and
// the driver goes away during a run at the end.

#include "support/Apercu.h"
#include "support/Clips.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TraySuivi.h"
#include "support/VmModules.h"

#include "AAC/Acquisition.h"
#include "AAC/Controller.h"
#include "Kep/Cameras.h"
#include "Kep/Device.h"
#include "Kep/Display.h"
#include "Kep/Enregistreur.h"
#include "Kep/Source.h"
#include "Kep/Webcam.h"
#include "Orv/MenuWebcam.h"

#include <QAction>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <ctime>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace {
QString nomSys(int index)
{
    QFile f(QStringLiteral("/sys/class/video4linux/video%1/name").arg(index));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// The video nodes the driver made, by index, from the kernel's own names for them.
QList<int> noeuds(bool captureSeulement)
{
    QList<int> out;
    const QDir sys(QStringLiteral("/sys/class/video4linux"));
    for (const QString& n : sys.entryList({QStringLiteral("video*")}, QDir::Dirs | QDir::System)) {
        const int index = n.mid(5).toInt();
        if (!captureSeulement || nomSys(index).endsWith(QLatin1String("-vid-cap")))
            out << index;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A few frames as the owners' loops grab them: all of the size the device recorded, three
// channels, and a picture (the driver draws a test pattern), not a uniform frame.
void litImages(Kep::Device& device)
{
    const QPoint taille = device.getResolution();
    QVERIFY(taille.x() > 0 && taille.y() > 0);
    for (int i = 0; i < 5; ++i) {
        cv::Mat image;
        QVERIFY(device.prochaineImage(image));
        QCOMPARE(image.type(), CV_8UC3);
        QCOMPARE(QPoint(image.cols, image.rows), taille);
        cv::Scalar moyenne, ecart;
        cv::meanStdDev(image, moyenne, ecart);
        QVERIFY2(ecart[0] + ecart[1] + ecart[2] > 1.0, "a uniform frame");
    }
}
} // namespace

class VmCameras : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/dev/video0")),
                 "no /dev/video0: this program runs inside the test VM, with vivid loaded");
        // What the driver was asked to make; the listing is checked against it below.
        QCOMPARE(noeuds(true), (QList<int>{0, 4, 8, 12}));
        QCOMPARE(noeuds(false).size(), 13);
        QCOMPARE(nomSys(2), QStringLiteral("vivid-000-meta-cap"));
    }

    // Only the capture nodes, by their card name, in the order of their index.
    void listing()
    {
        const QVector<Kep::CameraInfo> cameras = Kep::listeCameras();
        QStringList vu;
        for (const Kep::CameraInfo& c : cameras)
            vu << QStringLiteral("%1 %2 %3").arg(c.chemin).arg(c.index).arg(c.nom);
        QStringList attendu;
        for (int index : noeuds(true))
            attendu << QStringLiteral("/dev/video%1 %1 vivid").arg(index);
        QCOMPARE(vu, attendu);
    }

    // The nodes left out are indeed none that OpenCV could read frames from.
    void skippedNodesGiveNoFrames()
    {
        const QList<int> captures = noeuds(true);
        for (int index : noeuds(false)) {
            if (captures.contains(index))
                continue;
            cv::VideoCapture capture(QStringLiteral("/dev/video%1").arg(index).toStdString(),
                                     cv::CAP_V4L2);
            cv::Mat image;
            QVERIFY2(!capture.isOpened() || !capture.read(image) || image.empty(),
                     qPrintable(nomSys(index)));
        }
    }

    // Kep::Device opens camera 0 itself; the size it records is the size of the frames.
    void deviceOpensCameraZero()
    {
        Kep::Device::setCaptureFactory({});
        Kep::Device device;
        device.start();
        qInfo("camera 0 delivers %s", qPrintable(device.getQStringResolution()));
        litImages(device);
        device.stop();
        QVERIFY(!device.getCapture());
    }

    // Each listed camera, named as a user names it: by its index and by its path. What the
    // device records is the size it delivers: the 640x480 OpenCV asks for, which the driver
    // grants.
    void deviceOpensTheSource_data()
    {
        QTest::addColumn<QString>("source");
        for (const Kep::CameraInfo& c : Kep::listeCameras()) {
            QTest::newRow(qPrintable(QStringLiteral("index %1").arg(c.index)))
                << QString::number(c.index);
            QTest::newRow(qPrintable(c.chemin)) << c.chemin;
        }
    }

    void deviceOpensTheSource()
    {
        QFETCH(QString, source);
        QVERIFY(Kep::Source::genre(source) != Kep::Source::FICHIER);
        Kep::Device::setSource(source);
        Kep::Device device;
        device.start();
        qInfo("%s delivers %s at %g frames per second", qPrintable(source),
              qPrintable(device.getQStringResolution()),
              Kep::Source::cadence(*device.getCapture()));
        QCOMPARE(device.getResolution(), QPoint(640, 480));
        litImages(device);
        // The camera the device holds is the one named: its node is busy while it streams, the
        // others are free.
        const QString noeud = Kep::Source::genre(source) == Kep::Source::INDEX
                                  ? QStringLiteral("/dev/video") + source
                                  : source;
        for (const Kep::CameraInfo& c : Kep::listeCameras()) {
            cv::VideoCapture autre(c.chemin.toStdString(), cv::CAP_V4L2);
            QVERIFY2(autre.isOpened() == (c.chemin != noeud), qPrintable(c.chemin));
        }
        device.stop();
        QVERIFY(!device.getCapture());
        Kep::Device::setSource(QStringLiteral("0"));
    }

    // The tray's "Webcam" submenu on the driver's cameras: all four by the card's name, told
    // apart by their nodes, camera 0 checked; the one chosen is the one the next device opens.
    void webcamMenu()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
        Kep::Device::setSource(QStringLiteral("0"));
        Orv::MenuWebcam menu;
        QStringList vu;
        for (QAction* a : menu.actions())
            vu << (a->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + a->text();
        QCOMPARE(vu, (QStringList{"[x] vivid (/dev/video0)", "[ ] vivid (/dev/video4)",
                                  "[ ] vivid (/dev/video8)", "[ ] vivid (/dev/video12)"}));
        menu.actions()[2]->trigger();
        QCOMPARE(Kep::Device::getSource(), QStringLiteral("/dev/video8"));
        QCOMPARE(Orv::MenuWebcam::sourceRetenue(), QStringLiteral("/dev/video8"));
        Kep::Device device;
        device.start();
        QCOMPARE(device.getResolution(), QPoint(640, 480));
        cv::VideoCapture autre(std::string("/dev/video8"), cv::CAP_V4L2);
        QVERIFY2(!autre.isOpened(), "the device does not hold /dev/video8");
        device.stop();
        Kep::Device::setSource(QStringLiteral("0"));
    }

    // The wizard's preview on the driver's camera: frames reach the display, the frame rate is
    // counted, and a stop releases the camera, which opens again at once.
    void previewReadsFrames()
    {
        Kep::Device::setSource(QStringLiteral("/dev/video4"));
        OrvTest::Apercu apercu(QSize(640, 480));
        apercu.webcam.changeState();
        // Over a second of frames: the count has moved past 0.
        QTRY_VERIFY_WITH_TIMEOUT(apercu.rates.size() > 5 && apercu.rates.last().toInt() > 0, 60000);
        apercu.webcam.setEtatWebcam(Kep::Tools::ARRET);
        QVERIFY(apercu.webcam.wait(60000));
        const QImage shown = apercu.display.copieImage();
        QCOMPARE(shown.size(), QSize(640, 480));
        const cv::Mat image = OrvTest::depuisImage(shown);
        cv::Scalar moyenne, ecart;
        cv::meanStdDev(image, moyenne, ecart);
        QVERIFY2(ecart[0] + ecart[1] + ecart[2] > 1.0, "a uniform picture");
        Kep::Device again;
        again.start();
        QCOMPARE(again.getResolution(), QPoint(640, 480));
        again.stop();
        Kep::Device::setSource(QStringLiteral("0"));
    }

    // A tracking run on the driver's camera, recording what it analyses: the recording holds
    // the camera's frames, at its size and its rate.
    void trackingRunReadsFrames()
    {
        OrvTest::CalibrationDir calibration;
        QVERIFY(OrvTest::calibreDiodes(calibration));
        OrvTest::RecordingBackend events;
        OrvTest::CoutRecorder console;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fichier = dir.filePath(QStringLiteral("run.avi"));
        Kep::Enregistreur::setFichier(fichier);
        Kep::Device::setSource(QStringLiteral("8"));

        // The rate the camera gives, asked before the run, which holds the camera alone.
        double cadence = 0;
        {
            cv::VideoCapture camera(std::string("/dev/video8"), cv::CAP_V4L2);
            QVERIFY(camera.isOpened());
            cadence = Kep::Source::cadence(camera);
        }
        {
            AAC::Acquisition run;
            run.start();
            QTRY_VERIFY_WITH_TIMEOUT(run.getController()->isRunning(), 60000);
            QTest::qWait(3000);
            run.setState(Kep::Tools::ARRET);
            QVERIFY(run.wait(60000));
            QCOMPARE(run.getDevice()->getResolution(), QPoint(640, 480));
            QVERIFY(!run.getDevice()->getCapture());
        }
        Kep::Enregistreur::setFichier(QString());
        Kep::Device::setSource(QStringLiteral("0"));
        QVERIFY(console.count(QStringLiteral("Resolution Webcam : 640 480")) == 1);

        double fps = 0;
        const std::vector<cv::Mat> images = OrvTest::litClip(fichier, &fps);
        qInfo("the run recorded %d frames at %g per second", int(images.size()), fps);
        QVERIFY(cadence >= 1.0);
        QCOMPARE(fps, cadence);
        QVERIFY2(images.size() >= 10, "too few frames for three seconds");
        for (const cv::Mat& image : images)
            QCOMPARE(image.size(), cv::Size(640, 480));
    }

    // A reader slower than the camera, as a pass of analysis longer than a frame is, gets the
    // newest frame through the program's own opening of the camera, not one queued behind it.
    // The age of a frame is read from the time the driver stamped it with (V4L2 stamps on the
    // monotonic clock, which OpenCV gives as the position in ms). OpenCV's own default is
    // measured beside it, for the record.
    void newestFrame()
    {
        const auto age = [](cv::VideoCapture& camera, double* periode) {
            cv::Mat image;
            if (!camera.read(image) || image.empty())
                return -1.0;
            QVector<double> ages;
            double avant = camera.get(cv::CAP_PROP_POS_MSEC);
            double ecarts = 0.0;
            for (int i = 0; i < 8; ++i) {
                QThread::msleep(150);
                if (!camera.read(image) || image.empty())
                    return -1.0;
                timespec t{};
                clock_gettime(CLOCK_MONOTONIC, &t);
                const double stamp = camera.get(cv::CAP_PROP_POS_MSEC);
                ages << (t.tv_sec * 1000.0 + t.tv_nsec / 1e6) - stamp;
                ecarts += stamp - avant;
                avant = stamp;
            }
            *periode = 1000.0 / Kep::Source::cadence(camera);
            std::sort(ages.begin(), ages.end());
            qInfo("  stamps %g ms apart over reads 150 ms apart", ecarts / 8);
            return ages[ages.size() / 2];
        };
        double periode = 0.0;
        double ageDefaut = 0.0;
        for (int tampons : {0, 1, 2}) {
            cv::VideoCapture camera(std::string("/dev/video12"), cv::CAP_V4L2);
            QVERIFY(camera.isOpened());
            if (tampons > 0)
                camera.set(cv::CAP_PROP_BUFFERSIZE, tampons);
            const double a = age(camera, &periode);
            if (!tampons)
                ageDefaut = a;
            qInfo("OpenCV %s%d buffers: median age %g ms (a frame every %g ms)",
                  tampons ? "" : "default, ", int(camera.get(cv::CAP_PROP_BUFFERSIZE)), a, periode);
        }
        Kep::Device::setSource(QStringLiteral("/dev/video12"));
        Kep::Device device;
        QVERIFY(device.start());
        const int tampons = int(device.getCapture()->get(cv::CAP_PROP_BUFFERSIZE));
        const double a = age(*device.getCapture(), &periode);
        qInfo("the program's camera, %d buffers: median age %g ms (a frame every %g ms)", tampons,
              a, periode);
        device.stop();
        Kep::Device::setSource(QStringLiteral("0"));
        // Under the emulator the driver makes fewer frames than it stamps for, so its stamps
        // fall behind the clock and an age is only good for comparing readers over the same
        // stretch of a stream: the queue the program leaves must make frames clearly younger.
        QVERIFY(a >= 0.0 && ageDefaut > 0.0);
        QVERIFY2(tampons <= 2, "the driver keeps more frames queued than it needs");
        QVERIFY2(a < 0.7 * ageDefaut, "the frame read is as old as with OpenCV's queue");
    }

    // The driver's device taken away during a run, as an unplugged webcam is: the run ends by
    // itself, for a lost camera, and lets go of the camera, so that the driver, kept loaded while
    // its camera was in use, can then be unloaded. Last, since the cameras do not come back.
    void driverGoneDuringARun()
    {
        OrvTest::CalibrationDir calibration;
        QVERIFY(OrvTest::calibreDiodes(calibration));
        OrvTest::RecordingBackend events;
        OrvTest::CoutRecorder console;
        Kep::Device::setSource(QStringLiteral("/dev/video12"));
        AAC::Acquisition run;
        QList<int> fins;
        connect(&run, &AAC::Acquisition::terminee, this,
                [&fins](AAC::Acquisition::Fin f, const QString&) { fins << int(f); });
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(run.getController()->isRunning(), 60000);
        QTest::qWait(1000);
        QVERIFY(run.isRunning());
        QVERIFY2(!OrvTest::retireModule(QStringLiteral("vivid")).isEmpty(),
                 "the driver could be unloaded while its camera was in use");

        QFile unbind(QStringLiteral("/sys/bus/platform/drivers/vivid/unbind"));
        QVERIFY2(unbind.open(QIODevice::WriteOnly), qPrintable(unbind.errorString()));
        QVERIFY2(unbind.write("vivid.0") > 0 && unbind.flush(), qPrintable(unbind.errorString()));
        unbind.close();

        QVERIFY2(run.wait(60000), "the run did not end when its camera went away");
        // As the tray hears it: the camera stopped sending pictures.
        QTRY_COMPARE_WITH_TIMEOUT(fins, QList<int>{int(AAC::Acquisition::WEBCAM_PERDUE)}, 60000);
        QVERIFY(!run.getDevice()->getCapture());
        QVERIFY(!run.getController()->isRunning());
        const QString retire = OrvTest::retireModule(QStringLiteral("vivid"));
        QVERIFY2(retire.isEmpty(), qPrintable(retire));
        QCOMPARE(Kep::listeCameras().size(), 0);
        Kep::Device::setSource(QStringLiteral("0"));
    }
};

ORVANE_TEST_MAIN(VmCameras)
#include "vm_cameras.moc"
