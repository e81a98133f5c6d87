// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The screen a run drives, on an X server with two monitors side by side: Xorg's dummy driver
// with a 2560x800 desktop, its outputs DUMMY0 at 1280x800 on the left and DUMMY1 on the right,
// both given a mode with xrandr (Xvfb has a single output, and a monitor made with
// `xrandr --setmonitor` without an output of its own is one the pointer cannot enter). A tracking
// run on a clip of the still glove, its settings read from the settings file as the tray reads
// them, puts the X server's pointer on the screen named by suivi/ecran, at the same place within it
// as on the primary one.

#include "support/Clips.h"
#include "support/Gant.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/XPointer.h"
#include "support/XSession.h"

#include "AAC/Acquisition.h"
#include "Kep/Device.h"
#include "Orv/Parametres.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <signal.h>

namespace {

const OrvTest::Scene A{300, 300, 1.0, true};

QByteArray mouvementDeA()
{
    QStringList n;
    for (const cv::Point& c : OrvTest::ledCentres(A))
        n << QString::number(639 - c.x) << QString::number(479 - c.y);
    return n.join(QLatin1Char(' ')).toLatin1() + "\n";
}

const char* const configuration = R"(Section "Device"
  Identifier "carte"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "moniteur"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "ecran"
  Device "carte"
  Monitor "moniteur"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2560 800
  EndSubSection
EndSection
)";

bool xrandr(const QString& display, const QStringList& args, QString* sortie = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xrandr"), args);
    if (!p.waitForFinished(30000))
        return false;
    if (sortie)
        *sortie = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

class TestEcranSuivi : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir clips;
    std::unique_ptr<OrvTest::CalibrationDir> calibrage;
    OrvTest::Pointer pointeur;

    // Where a run on the still hand with `ecran` puts the pointer, once it has stayed 1.5 s.
    void place(const QString& ecran, QPoint& ou)
    {
        {
            QSettings s;
            s.clear();
            QVERIFY(Orv::Parametres::ecrit(Orv::Parametres::ECRAN, ecran, &s));
        }
        pointeur.moveTo(QPoint(5, 5));
        AAC::Acquisition run(Orv::Parametres::suivi());
        run.start();
        QElapsedTimer t;
        t.start();
        QPoint dernier(5, 5);
        QElapsedTimer immobile;
        immobile.start();
        while (t.elapsed() < 60000 && run.isRunning()) {
            const QPoint p = pointeur.where();
            if (p != dernier) {
                dernier = p;
                immobile.restart();
            } else if (p != QPoint(5, 5) && immobile.elapsed() >= 1500) {
                break;
            }
            QTest::qWait(10);
        }
        run.setState(Kep::Tools::ARRET);
        QVERIFY(run.wait(30000));
        QVERIFY2(dernier != QPoint(5, 5) && immobile.elapsed() >= 1500,
                 "the pointer did not settle");
        ou = dernier;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid() && clips.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
        QVERIFY(pointeur.x);
        QStringList noms;
        for (const QScreen* s : QGuiApplication::screens())
            noms << QStringLiteral("%1 %2,%3 %4x%5")
                        .arg(s->name())
                        .arg(s->geometry().x())
                        .arg(s->geometry().y())
                        .arg(s->geometry().width())
                        .arg(s->geometry().height());
        QVERIFY2(noms.contains(QStringLiteral("DUMMY0 0,0 1280x800")) &&
                     noms.contains(QStringLiteral("DUMMY1 1280,0 1280x800")),
                 qPrintable(noms.join(QStringLiteral(" | "))));
        QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("DUMMY0"));
        calibrage = std::make_unique<OrvTest::CalibrationDir>();
        QVERIFY(calibrage->isValid());
        QVERIFY(calibrage->writeColours("215 255 140 190 140 190\n"));
        QVERIFY(calibrage->writeMovement(mouvementDeA()));
        const QString clip = clips.filePath(QStringLiteral("a.avi"));
        QVERIFY(OrvTest::ecritClip(clip, 200, 25.0, [](int) { return OrvTest::drawScene(A); }));
        Kep::Device::setCaptureFactory({});
        Kep::Device::setSource(clip);
    }

    void cleanupTestCase()
    {
        QSettings().clear();
        Kep::Device::setSource(QStringLiteral("0"));
        calibrage.reset();
    }

    // The primary screen by default, the named one when asked, and the primary one again for a
    // name no screen has now.
    void theNamedScreen()
    {
        QPoint principal, droite, absent, parNom;
        ETAPE(place(QString(), principal));
        ETAPE(place(QStringLiteral("DUMMY1"), droite));
        ETAPE(place(QStringLiteral("HDMI-9"), absent));
        ETAPE(place(QStringLiteral("DUMMY0"), parNom));
        qInfo("primary %d,%d; DUMMY1 %d,%d", principal.x(), principal.y(), droite.x(), droite.y());
        QVERIFY(principal.x() < 1280);
        QVERIFY(droite.x() >= 1280);
        // Both screens are 1280x800: the same place in each.
        QVERIFY2(std::abs(droite.x() - 1280 - principal.x()) <= 1 &&
                     std::abs(droite.y() - principal.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(droite.x()).arg(droite.y())));
        QVERIFY((absent - principal).manhattanLength() <= 2);
        QVERIFY((parNom - principal).manhattanLength() <= 2);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dossier;
    const QString conf = dossier.filePath(QStringLiteral("xorg.conf"));
    {
        QFile f(conf);
        if (!dossier.isValid() || !f.open(QIODevice::WriteOnly) || f.write(configuration) < 0) {
            std::fprintf(stderr, "FAIL: cannot write the X server's configuration\n");
            return 1;
        }
    }
    // A display no other server holds.
    int n = 140;
    while (n < 200 && QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        ++n;
    const QString display = QStringLiteral(":%1").arg(n);
    pid_t xorg = OrvTest::spawn({QStringLiteral("Xorg"), display, QStringLiteral("-config"), conf,
                                 QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp"), QStringLiteral("-logfile"),
                                 dossier.filePath(QStringLiteral("xorg.log"))},
                                display, dossier.filePath(QStringLiteral("sortie.log")));
    QElapsedTimer t;
    t.start();
    QString sortie;
    while (!xrandr(display, {}, &sortie) && t.elapsed() < 60000)
        QThread::msleep(100);
    const bool pret = sortie.contains(QLatin1String("DUMMY0")) &&
                      xrandr(display, {QStringLiteral("--fb"), QStringLiteral("2560x800"),
                                       QStringLiteral("--output"), QStringLiteral("DUMMY0"),
                                       QStringLiteral("--mode"), QStringLiteral("1280x800"),
                                       QStringLiteral("--pos"), QStringLiteral("0x0")}) &&
                      xrandr(display, {QStringLiteral("--addmode"), QStringLiteral("DUMMY1"),
                                       QStringLiteral("1280x800")}) &&
                      xrandr(display, {QStringLiteral("--output"), QStringLiteral("DUMMY1"),
                                       QStringLiteral("--mode"), QStringLiteral("1280x800"),
                                       QStringLiteral("--pos"), QStringLiteral("1280x0")});
    if (!pret) {
        std::fprintf(stderr,
                     "FAIL: Xorg with the dummy driver did not start on %s with two "
                     "monitors (xserver-xorg-video-dummy, x11-xserver-utils)\n",
                     qPrintable(display));
        OrvTest::killAndReap(xorg);
        return 1;
    }
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int rc;
    {
        QApplication app(argc, argv);
        TestEcranSuivi tc;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = QTest::qExec(&tc, argc, argv);
    }
    OrvTest::killAndReap(xorg);
    return rc;
}

#include "test_ecran_suivi.moc"
