// SPDX-License-Identifier: GPL-3.0-or-later
// Two monitors side by side on one X screen, as a desktop with two outputs has them: Xorg with
// its dummy driver on a 2560x800 screen, cut into two 1280x800 monitors with xrandr, which Qt
// lists as screens of their own. The hand drives the screen a run is set to, at its place.

#include "support/ManualClock.h"
#include "support/SyntheticCamera.h"
#include "support/TraySuivi.h"
#include "support/XPointer.h"
#include "support/XSession.h"

#include "AAC/Acquisition.h"
#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "AAC/EE/Events.h"
#include "AAC/Ecran.h"
#include "Kep/Device.h"
#include "Orv/Parametres.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <X11/Xlib.h>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using AAC::EcranNomme;

namespace {

const char* const configuration = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
EndSection
Section "Device"
    Identifier "carte"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "moniteur"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "2560x800" 174.25 2560 2728 3000 3440 800 803 809 846
EndSection
Section "Screen"
    Identifier "ecran"
    Device "carte"
    Monitor "moniteur"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "2560x800"
        Virtual 2560 800
    EndSubSection
EndSection
)";

// Xorg on the dummy driver with the two monitors; the server dies with the test.
class XorgDeuxEcrans {
public:
    XorgDeuxEcrans()
    {
        if (!dossier.isValid()) {
            fail(QStringLiteral("no temporary folder"));
            return;
        }
        const QString conf = dossier.filePath(QStringLiteral("xorg.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly) || f.write(configuration) < 0) {
            fail(QStringLiteral("cannot write ") + conf);
            return;
        }
        f.close();
        int fd = -1;
        pid = OrvTest::spawnReading({"Xorg", "-displayfd", "1", "-config", conf, "-noreset",
                                     "-nolisten", "tcp", "-logfile",
                                     dossier.filePath(QStringLiteral("Xorg.log"))},
                                    {}, &fd, dossier.filePath(QStringLiteral("Xorg.err")));
        const QByteArray numero = fd >= 0 ? OrvTest::readLine(fd, 30000) : QByteArray();
        if (fd >= 0)
            ::close(fd);
        if (numero.isEmpty()) {
            fail(QStringLiteral("Xorg with the dummy driver did not start "
                                "(xserver-xorg-core, xserver-xorg-video-dummy): ") +
                 journal());
            return;
        }
        affichage = QStringLiteral(":") + QString::fromLatin1(numero);
        for (const QString& m : {QStringLiteral("GAUCHE 1280/340x800/210+0+0"),
                                 QStringLiteral("DROITE 1280/340x800/210+1280+0")}) {
            QProcess x;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), affichage);
            x.setProcessEnvironment(env);
            x.setProcessChannelMode(QProcess::MergedChannels);
            QStringList args{QStringLiteral("--setmonitor")};
            args << m.split(' ') << QStringLiteral("none");
            x.start(QStringLiteral("xrandr"), args);
            if (!x.waitForFinished(30000) || x.exitCode() != 0) {
                fail(QStringLiteral("xrandr --setmonitor failed (x11-xserver-utils): ") +
                     QString::fromLocal8Bit(x.readAll()));
                return;
            }
        }
    }
    ~XorgDeuxEcrans() { OrvTest::killAndReap(pid); }

    QString affichage;
    QString erreur;

private:
    void fail(const QString& e) { erreur = e; }
    QString journal()
    {
        QFile f(dossier.filePath(QStringLiteral("Xorg.err")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(2000))
                                           : QString();
    }

    QTemporaryDir dossier;
    pid_t pid = -1;
};

} // namespace

class TestEcrans : public QObject {
    Q_OBJECT

    std::unique_ptr<OrvTest::CoutRecorder> console;
    OrvTest::ManualClock horloge;

    // Where a run set to this screen puts the X server's pointer for a hand held still.
    QPoint pointeurPour(const QString& ecran)
    {
        AAC::ParametresSuivi p;
        p.ecran = ecran;
        return pointeurPour(p);
    }

    QPoint pointeurPour(const AAC::ParametresSuivi& p)
    {
        AAC::Acquisition run(p);
        OrvTest::etat3Neuf(&horloge);
        horloge.advance(AAC::Reglages::DELAI_CLIC_MS);
        OrvTest::Pointer pointeur;
        pointeur.moveTo(QPoint(5, 5));
        run.start();
        QPoint vu;
        // Well after the window of the mean has filled with the still hand.
        QElapsedTimer attente;
        attente.start();
        while (pointeur.where() == QPoint(5, 5) && attente.elapsed() < 30000)
            QTest::qWait(50);
        QTest::qWait(1000);
        vu = pointeur.where();
        run.setState(Kep::Tools::ARRET);
        if (!run.wait(30000))
            qWarning("the run did not end");
        return vu;
    }

private slots:
    void initTestCase()
    {
        console = std::make_unique<OrvTest::CoutRecorder>();
        Kep::Device::setCaptureFactory([]() -> cv::VideoCapture* {
            return new OrvTest::SyntheticCamera(
                [](int, cv::Mat& f) { return OrvTest::diodes(0, f); }, 5);
        });
    }

    void cleanupTestCase()
    {
        Kep::Device::setCaptureFactory({});
        OrvTest::etat3Neuf();
    }

    // The choice over geometries handed in: by name, else the primary one (listed first); the
    // desktop is the union of all of them.
    void choix_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QRect>("attendu");
        QTest::addRow("primary") << QString() << QRect(0, 0, 1920, 1080);
        QTest::addRow("named") << QStringLiteral("HDMI-1") << QRect(1920, -200, 1280, 1024);
        QTest::addRow("named, left of it") << QStringLiteral("DP-2") << QRect(-800, 0, 800, 600);
        QTest::addRow("gone") << QStringLiteral("VGA-9") << QRect(0, 0, 1920, 1080);
        QTest::addRow("case counts") << QStringLiteral("hdmi-1") << QRect(0, 0, 1920, 1080);
    }

    void choix()
    {
        QFETCH(QString, nom);
        QFETCH(QRect, attendu);
        const QList<EcranNomme> ecrans{{QStringLiteral("eDP-1"), QRect(0, 0, 1920, 1080)},
                                       {QStringLiteral("HDMI-1"), QRect(1920, -200, 1280, 1024)},
                                       {QStringLiteral("DP-2"), QRect(-800, 0, 800, 600)}};
        QCOMPARE(AAC::choisitEcran(ecrans, nom), attendu);
        QCOMPARE(AAC::unionEcrans(ecrans), QRect(-800, -200, 4000, 1280));
        QCOMPARE(AAC::choisitEcran({}, nom), QRect());
    }

    // The mapping over the driven screen, placed at its position: a hand at the camera's far
    // edges reaches the screen's edges and no further where another screen lies beyond.
    void placement_data()
    {
        QTest::addColumn<QRect>("ecran");
        QTest::addColumn<QRect>("bureau");
        QTest::addColumn<QPoint>("coinHautGauche"); // LED seen at the camera's top right
        QTest::addColumn<QPoint>("coinBasDroit");   // LED seen at the camera's bottom left
        const QRect g(0, 0, 1280, 800), d(1280, 0, 1280, 800), tout(0, 0, 2560, 800);
        QTest::addRow("alone") << g << QRect() << QPoint(0, 0) << QPoint(1280, 800);
        QTest::addRow("left of another") << g << tout << QPoint(0, 0) << QPoint(1279, 800);
        QTest::addRow("right of another") << d << tout << QPoint(1280, 0) << QPoint(2560, 800);
        QTest::addRow("above another") << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 1600)
                                       << QPoint(0, 0) << QPoint(1280, 799);
        QTest::addRow("below, not at the origin")
            << QRect(200, 800, 1280, 800) << QRect(0, 0, 1480, 1600) << QPoint(200, 800)
            << QPoint(1480, 1600);
    }

    void placement()
    {
        QFETCH(QRect, ecran);
        QFETCH(QRect, bureau);
        QFETCH(QPoint, coinHautGauche);
        QFETCH(QPoint, coinBasDroit);
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid() && dir.writeColours("200 255 150 255 150 255\n") &&
                dir.writeMovement("300 200 330 210 315 240\n"));
        AAC::Analyzer a;
        a.setEcran(ecran, bureau);
        QVERIFY(a.update(QPoint(640, 480)));
        QCOMPARE(console->lines().filter(QStringLiteral("Resolution Ecran")).last(),
                 QStringLiteral("Resolution Ecran : %1 %2").arg(ecran.width()).arg(ecran.height()));
        cv::Mat f = OrvTest::darkFrame();
        cv::rectangle(f, cv::Rect(626, 0, 12, 12), cv::Scalar(200, 200, 230), cv::FILLED);
        a.analyze(f);
        QCOMPARE(a.getPoints(), 1);
        QCOMPARE(a.getListePoints().first(), cv::Point(coinHautGauche.x(), coinHautGauche.y()));
        f = OrvTest::darkFrame();
        cv::rectangle(f, cv::Rect(0, 440, 12, 40), cv::Scalar(200, 200, 230), cv::FILLED);
        a.analyze(f);
        QCOMPARE(a.getPoints(), 1);
        QCOMPARE(a.getListePoints().first(), cv::Point(coinBasDroit.x(), coinBasDroit.y()));
    }

    // What Qt makes of the two monitors, and what the program takes from it.
    void ecransDuServeur()
    {
        QStringList vus;
        for (QScreen* s : QGuiApplication::screens())
            vus << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(s->name())
                       .arg(s->geometry().x())
                       .arg(s->geometry().y())
                       .arg(s->geometry().width())
                       .arg(s->geometry().height());
        qInfo("Qt's screens: %s", qPrintable(vus.join(QStringLiteral("; "))));
        QCOMPARE(AAC::geometrieEcran(QStringLiteral("GAUCHE")), QRect(0, 0, 1280, 800));
        QCOMPARE(AAC::geometrieEcran(QStringLiteral("DROITE")), QRect(1280, 0, 1280, 800));
        QCOMPARE(AAC::geometrieEcran(QString()), QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(AAC::geometrieEcran(QStringLiteral("AUCUN")),
                 QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(AAC::geometrieBureau(), QRect(0, 0, 2560, 800));
    }

    // Runs on the real program's path (camera, analysis, controller, XTest): the same still
    // hand puts the X server's pointer at the same place of whichever monitor the run is set
    // to.
    void leBonEcran()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(OrvTest::calibreDiodes(dir));
        const QPoint g = pointeurPour(QStringLiteral("GAUCHE"));
        const QPoint d = pointeurPour(QStringLiteral("DROITE"));
        qInfo("still hand: pointer at %d,%d on GAUCHE, %d,%d on DROITE", g.x(), g.y(), d.x(),
              d.y());
        QVERIFY(g.x() >= 0 && g.x() < 1280);
        QCOMPARE(d, g + QPoint(1280, 0));
        QVERIFY(console->count(QStringLiteral("Resolution Ecran : 1280 800")) >= 2);
    }

    // The screen as the user's settings file names it, read as the tray reads it for a run; a
    // name no screen has now is the primary one.
    void leReglageDuFichier()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(OrvTest::calibreDiodes(dir));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
        const QPoint g = pointeurPour(QStringLiteral("GAUCHE"));
        QSettings().clear();
        QVERIFY(Orv::Parametres::ecrit(Orv::Parametres::ECRAN, QStringLiteral("DROITE")));
        QCOMPARE(pointeurPour(Orv::Parametres::suivi()), g + QPoint(1280, 0));
        QVERIFY(Orv::Parametres::ecrit(Orv::Parametres::ECRAN, QStringLiteral("HDMI-9")));
        QCOMPARE(pointeurPour(Orv::Parametres::suivi()),
                 pointeurPour(QGuiApplication::primaryScreen()->name()));
        QSettings().clear();
    }
};

int main(int argc, char** argv)
{
    XorgDeuxEcrans x;
    if (!x.erreur.isEmpty()) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(x.erreur));
        return 1;
    }
    qputenv("DISPLAY", x.affichage.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestEcrans tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_ecrans.moc"
