// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// Calibration files that change between the tray's check and "&Start" (the real tray on a real
// X server with a tray host), and calibration values at the ends of int. A file that is gone,
// unreadable (a directory, a FIFO, a device, a socket) or damaged ends the run at once, before
// any gesture, and the tray says which calibration it was; values that the file may hold
// neither overflow nor throw the pointer off the screen.

#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TraySuivi.h"
#include "support/Watchdog.h"

#include "AAC/Analyzer.h"
#include "Orv/Tools.h"
#include "Orv/Tray.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>

namespace {

const int borne = 60000;
const int attente = 30000;

const int largeur = OrvTest::largeurDiodes;
const int hauteur = OrvTest::hauteurDiodes;

const QByteArray couleurs = OrvTest::couleursDiodes();
const QByteArray mouvement = OrvTest::mouvementDiodes();
const QString fichierCouleurs = Orv::Tools::Fichiers::couleurs();
const QString fichierMouvement = Orv::Tools::Fichiers::mouvement();

using OrvTest::diodes;
using OrvTest::Suivi;

enum class Panne {
    CouleursEffacees,
    MouvementEfface,
    CouleursIllisibles,
    MouvementIllisible,
    CouleursFifo,
    MouvementPeripherique,
    CouleursSocket,
    DossierEfface,
    CouleursVides,
    CouleursEnMots,
    MouvementCoupe,
    MouvementBinaire,
    NombresTropGrands,
};

// Breaks the files as a user, another program or a disk might between the check and "&Start".
bool casse(Panne panne)
{
    const auto ecrit = [](const QString& path, const QByteArray& content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(content) == content.size();
    };
    // A directory in the file's place: it still exists for the tray, and no one can read it.
    const auto illisible = [](const QString& path) {
        return QFile::remove(path) && QDir().mkdir(path) && QFile::exists(path);
    };
    // A FIFO without a writer, which an open that waits would wait on for ever.
    const auto fifo = [](const QString& path) {
        return QFile::remove(path) && mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    };
    // /dev/zero, which a reader would read for ever.
    const auto peripherique = [](const QString& path) {
        return QFile::remove(path) && QFile::link(QStringLiteral("/dev/zero"), path);
    };
    const auto socket = [](const QString& path) {
        if (!QFile::remove(path))
            return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        const QByteArray nom = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        if (fd < 0 || nom.size() >= int(sizeof adresse.sun_path))
            return false;
        memcpy(adresse.sun_path, nom.constData(), size_t(nom.size()));
        const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
        close(fd);
        return ok;
    };
    switch (panne) {
    case Panne::CouleursFifo:
        return fifo(fichierCouleurs);
    case Panne::MouvementPeripherique:
        return peripherique(fichierMouvement);
    case Panne::CouleursSocket:
        return socket(fichierCouleurs);
    case Panne::CouleursEffacees:
        return QFile::remove(fichierCouleurs);
    case Panne::MouvementEfface:
        return QFile::remove(fichierMouvement);
    case Panne::CouleursIllisibles:
        return illisible(fichierCouleurs);
    case Panne::MouvementIllisible:
        return illisible(fichierMouvement);
    case Panne::DossierEfface:
        return QDir(Orv::Tools::Fichiers::dossierCalibrage()).removeRecursively();
    case Panne::CouleursVides:
        return ecrit(fichierCouleurs, QByteArray());
    case Panne::CouleursEnMots:
        return ecrit(fichierCouleurs, "rouge vert bleu\n");
    case Panne::MouvementCoupe:
        return ecrit(fichierMouvement, "312 240 35");
    case Panne::MouvementBinaire:
        return ecrit(fichierMouvement, QByteArray("\x00\xff\x7f\x80 \x01\x02", 7));
    case Panne::NombresTropGrands:
        return ecrit(fichierMouvement, "99999999999 -99999999999 4294967296 0 0 0\n");
    }
    return false;
}

bool repare()
{
    QDir().mkpath(Orv::Tools::Fichiers::dossierCalibrage());
    for (const QString& path : {fichierCouleurs, fichierMouvement}) {
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else if (!QFileInfo(path).isFile())
            QFile::remove(path); // a FIFO, a socket, a link to a device
    }
    QFile c(fichierCouleurs);
    QFile m(fichierMouvement);
    return c.open(QIODevice::WriteOnly | QIODevice::Truncate) && c.write(couleurs) > 0 &&
           m.open(QIODevice::WriteOnly | QIODevice::Truncate) && m.write(mouvement) > 0;
}

// Screen points of a frame, with the calibration given, for 160 x 120 frames on 1280 x 800.
struct Detection {
    OrvTest::CalibrationDir dir;
    AAC::Analyzer analyzer;

    bool calibre(const QByteArray& c, const QByteArray& m)
    {
        OrvTest::CoutRecorder quiet;
        analyzer.setScreenSize(QPoint(1280, 800));
        return dir.isValid() && dir.writeColours(c) && dir.writeMovement(m) &&
               analyzer.update(QPoint(largeur, hauteur));
    }

    QVector<cv::Point> points(const cv::Mat& frame)
    {
        analyzer.analyze(frame);
        analyzer.getPoints();
        return analyzer.getListePoints();
    }
};

QByteArray ligne(qint64 a, qint64 b, qint64 c, qint64 d, qint64 e, qint64 f)
{
    return QByteArray::number(a) + ' ' + QByteArray::number(b) + ' ' + QByteArray::number(c) + ' ' +
           QByteArray::number(d) + ' ' + QByteArray::number(e) + ' ' + QByteArray::number(f) + '\n';
}

} // namespace

Q_DECLARE_METATYPE(Panne)

class TestFaultsCalibration : public QObject {
    Q_OBJECT

    OrvTest::Watchdog watchdog;

    // "&Stop" answers at once; the run then ends and lets go of its camera.
    void stop(Suivi& s, const QString& ici)
    {
        watchdog.guard(QStringLiteral("Stop, ") + ici, borne, [&] { s.startStop->trigger(); });
        QCOMPARE(s.startStop->text(), QStringLiteral("&Start"));
        QTRY_COMPARE_WITH_TIMEOUT(s.cameras.faites.load(), s.cameras.detruites.load(), attente);
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
    }

private slots:
    void initTestCase() { OrvTest::sansPoolOpenCv(); }

    void calibrationBrokenAfterTheCheck_runEndsAndTheTraySaysWhich_data()
    {
        QTest::addColumn<Panne>("panne");
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("calibrage");
        QTest::addColumn<bool>("endommage"); // readable but damaged, or gone or unreadable
        const QString c = QStringLiteral("des couleurs");
        const QString m = QStringLiteral("du mouvement");
        const QString fc = fichierCouleurs;
        const QString fm = fichierMouvement;
        QTest::newRow("colour file deleted") << Panne::CouleursEffacees << fc << c << false;
        QTest::newRow("movement file deleted") << Panne::MouvementEfface << fm << m << false;
        QTest::newRow("colour file a directory") << Panne::CouleursIllisibles << fc << c << false;
        QTest::newRow("movement file a directory") << Panne::MouvementIllisible << fm << m << false;
        QTest::newRow("colour file a FIFO") << Panne::CouleursFifo << fc << c << false;
        QTest::newRow("movement file a device") << Panne::MouvementPeripherique << fm << m << false;
        QTest::newRow("colour file a socket") << Panne::CouleursSocket << fc << c << false;
        QTest::newRow("calibrage directory deleted") << Panne::DossierEfface << fc << c << false;
        QTest::newRow("colour file emptied") << Panne::CouleursVides << fc << c << true;
        QTest::newRow("colour file of words") << Panne::CouleursEnMots << fc << c << true;
        QTest::newRow("movement file cut short") << Panne::MouvementCoupe << fm << m << true;
        QTest::newRow("movement file of binary junk") << Panne::MouvementBinaire << fm << m << true;
        QTest::newRow("numbers too large for int") << Panne::NombresTropGrands << fm << m << true;
    }

    // The run ends before the controller starts, with one line naming the file; the camera
    // is released, no gesture was made, and the tray is back to the ready state with the
    // balloon that names the calibration. Once the files are back, the next start tracks.
    // Nothing may wait on the file: the whole run is guarded.
    void calibrationBrokenAfterTheCheck_runEndsAndTheTraySaysWhich()
    {
        QFETCH(Panne, panne);
        QFETCH(QString, fichier);
        QFETCH(QString, calibrage);
        QFETCH(bool, endommage);
        Suivi s;
        QVERIFY(s.pret());
        QVERIFY(casse(panne));
        const QString ligne = (endommage ? QStringLiteral("Calibrage endommage : ")
                                         : QStringLiteral("Calibrage illisible : ")) +
                              fichier;
        const QString ballon =
            endommage ? QString::fromUtf8("Attention, le calibrage %1 est endommagé (%2) : le "
                                          "suivi est arrêté, vous devez le refaire.")
                            .arg(calibrage, fichier)
                      : QString::fromUtf8("Attention, le calibrage %1 n'a pas pu être lu (%2) : "
                                          "le suivi est arrêté.")
                            .arg(calibrage, fichier);

        watchdog.guard(QStringLiteral("a run on a broken calibration"), borne, [&] {
            s.startStop->trigger();
            QCOMPARE(s.startStop->text(), QStringLiteral("&Stop"));
            QTRY_VERIFY_WITH_TIMEOUT(s.cameras.faites == 1 && s.cameras.detruites == 1, attente);
            QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
        });
        QCOMPARE(s.lignes(QStringLiteral("Rayon Gauche : ")), 0);
        QCOMPARE(s.console.lines().filter(QStringLiteral(" : ") + fichier), QStringList{ligne});
        QCOMPARE(s.events.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.arrete(), attente);
        QCOMPARE(s.avertissement(), ballon);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(repare());
        s.startStop->trigger();
        QVERIFY(s.suit());
        QTRY_VERIFY_WITH_TIMEOUT(s.events.count() > 0, attente);
        stop(s, QStringLiteral("after the files came back"));
    }

    // Values far outside what the wizard writes: the colour bounds are compared as they are
    // (no bound pushed past the end of int), the calibrated centres' sums do not overflow, and
    // every point stays on the screen.
    void calibrationAtTheEndsOfInt_noOverflowAndPointsOnTheScreen_data()
    {
        QTest::addColumn<QByteArray>("colours");
        QTest::addColumn<QByteArray>("centres");
        QTest::addColumn<bool>("accepted"); // colour ends the search cannot write are refused, and
                                            // centres that cannot be tracked with
        QTest::addColumn<int>("found");
        QTest::addColumn<bool>("atOrigin"); // the offset is so large that all points clamp there

        const qint64 mn = INT_MIN;
        const qint64 mx = INT_MAX;
        QTest::newRow("colour bounds spanning all of int")
            << ligne(mn, mx, mn, mx, mn, mx) << mouvement << false << 3 << false;
        QTest::newRow("colour bounds at the top of int")
            << ligne(mx, mx, mx, mx, mx, mx) << mouvement << false << 0 << false;
        QTest::newRow("colour bounds at the bottom of int")
            << ligne(mn, mn, mn, mn, mn, mn) << mouvement << false << 0 << false;
        QTest::newRow("colour bounds upside down at the ends")
            << ligne(mx, mn, mx, mn, mx, mn) << mouvement << false << 0 << false;
        // What the search may write when a channel holds one value: ends past 0 or 255.
        QTest::newRow("red from 254 to 256")
            << ligne(254, 256, 0, 120, 0, 90) << mouvement << true << 3 << false;
        QTest::newRow("red from 256 to 257")
            << ligne(256, 257, 0, 120, 0, 90) << mouvement << true << 0 << false;
        QTest::newRow("blue from -2 to -1")
            << ligne(200, 255, 0, 120, -2, -1) << mouvement << true << 0 << false;
        // Centres the mapping cannot track with are refused: an offset that pins every LED to
        // the screen's corner, or marks with no spread.
        QTest::newRow("centres at opposite ends of int")
            << couleurs << ligne(mn, mx, mx, mn, 0, 0) << false << 0 << true;
        QTest::newRow("centres all at the top of int")
            << couleurs << ligne(mx, mx, mx - 1, mx, mx, mx - 2) << false << 0 << false;
        QTest::newRow("centres all at the bottom of int")
            << couleurs << ligne(mn, mn, mn + 1, mn, mn, mn + 2) << false << 0 << false;
        // Spread at the top of int: far from the display, but as wide as a glove's LEDs.
        QTest::newRow("centres spread at the top of int")
            << couleurs << ligne(mx - 90, mx, mx, mx - 40, mx - 45, mx - 80) << true << 3 << false;
        QTest::newRow("centres spread at the bottom of int")
            << couleurs << ligne(mn + 90, mn, mn, mn + 40, mn + 45, mn + 80) << true << 3 << false;
    }

    void calibrationAtTheEndsOfInt_noOverflowAndPointsOnTheScreen()
    {
        QFETCH(QByteArray, colours);
        QFETCH(QByteArray, centres);
        QFETCH(bool, accepted);
        QFETCH(int, found);
        QFETCH(bool, atOrigin);
        Detection d;
        QCOMPARE(d.calibre(colours, centres), accepted);
        if (!accepted)
            return;
        const QVector<double> radii = d.analyzer.getRayonC();
        QCOMPARE(radii.size(), 3);
        for (double r : radii)
            QVERIFY2(std::isfinite(r) && r >= 0.0, qPrintable(QString::number(r)));

        cv::Mat frame;
        diodes(0, frame);
        const QVector<cv::Point> points = d.points(frame);
        QCOMPARE(points.size(), found);
        for (const cv::Point& p : points) {
            QVERIFY(p.x >= 0 && p.x <= 1280 && p.y >= 0 && p.y <= 800);
            if (atOrigin)
                QCOMPARE(QPoint(p.x, p.y), QPoint(0, 0));
        }
    }
};

ORVANE_X_TEST_MAIN(TestFaultsCalibration, true)
#include "test_faults_calibration.moc"
