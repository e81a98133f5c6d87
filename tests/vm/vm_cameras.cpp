// The camera path against a real V4L2 driver: this program runs inside the test VM (see
// tests/vm/CMakeLists.txt) with the kernel's virtual video driver vivid loaded as four devices.
// Three of them make, beside their capture node, a video output node and the two metadata nodes
// (capture and output) that many webcams add; the fourth only a capture node, /dev/video12, so
// that an index of two digits comes after /dev/video8.

#include "Kep/Cameras.h"
#include "Kep/Device.h"

#include <QDir>
#include <QFile>
#include <QtTest>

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

    // Each listed camera by its path, through OpenCV's V4L2 backend, as a Device's capture.
    void deviceOpensByPath_data()
    {
        QTest::addColumn<QString>("chemin");
        for (const Kep::CameraInfo& c : Kep::listeCameras())
            QTest::newRow(qPrintable(c.chemin)) << c.chemin;
    }

    void deviceOpensByPath()
    {
        QFETCH(QString, chemin);
        Kep::Device::setCaptureFactory(
            [chemin] { return new cv::VideoCapture(chemin.toStdString(), cv::CAP_V4L2); });
        Kep::Device device;
        device.start();
        Kep::Device::setCaptureFactory({});
        qInfo("%s delivers %s", qPrintable(chemin), qPrintable(device.getQStringResolution()));
        litImages(device);
        device.stop();
    }

    // A preview (Kep::Webcam) and a tracking run (AAC::Acquisition) reading from the driver,
    // and the driver unloaded during a run, belong here.
};

QTEST_GUILESS_MAIN(VmCameras)
#include "vm_cameras.moc"
