// orvane-test: threads
// Calibration files that change between the tray's check and "&Start" (the real tray on a real
// X server with a tray host), and calibration values at the ends of int. A file that is gone
// or unreadable ends the run at once, before any gesture; a damaged one reads as zeros and
// tracking runs on it; extreme values neither overflow nor throw the pointer off the screen.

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
    switch (panne) {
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

    void stop(Suivi& s, const QString& ici)
    {
        watchdog.guard(QStringLiteral("Stop, ") + ici, borne, [&] { s.startStop->trigger(); });
        QCOMPARE(s.startStop->text(), QStringLiteral("&Start"));
        QCOMPARE(s.cameras.faites.load(), s.cameras.detruites.load());
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
    }

private slots:
    void initTestCase() { OrvTest::sansPoolOpenCv(); }

    void calibrationGoneAfterTheCheck_runEndsAtOnceAndStopReturns_data()
    {
        QTest::addColumn<Panne>("panne");
        QTest::addColumn<QString>("fichier");
        QTest::newRow("colour file deleted") << Panne::CouleursEffacees << fichierCouleurs;
        QTest::newRow("movement file deleted") << Panne::MouvementEfface << fichierMouvement;
        QTest::newRow("colour file unreadable") << Panne::CouleursIllisibles << fichierCouleurs;
        QTest::newRow("movement file unreadable") << Panne::MouvementIllisible << fichierMouvement;
        QTest::newRow("calibrage directory deleted") << Panne::DossierEfface << fichierCouleurs;
    }

    void calibrationGoneAfterTheCheck_runEndsAtOnceAndStopReturns()
    {
        QFETCH(Panne, panne);
        QFETCH(QString, fichier);
        Suivi s;
        QVERIFY(s.pret());
        QVERIFY(casse(panne));

        s.startStop->trigger();
        QCOMPARE(s.startStop->text(), QStringLiteral("&Stop"));
        // The camera opens, the calibration cannot be read: the run ends before the
        // controller starts, with one line naming the file, and the camera is released.
        QTRY_VERIFY_WITH_TIMEOUT(s.cameras.faites == 1 && s.cameras.detruites == 1, attente);
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
        QCOMPARE(s.lignes(QStringLiteral("Rayon Gauche : ")), 0);
        QStringList nommees;
        for (const QString& l : s.console.lines())
            if (l.endsWith(QStringLiteral(" : ") + fichier))
                nommees << l;
        QCOMPARE(nommees.size(), 1);
        QCOMPARE(s.events.count(), 0);
        // The tray is not told; "&Stop" finds the run over.
        QCOMPARE(s.startStop->text(), QStringLiteral("&Stop"));
        stop(s, QString::fromLatin1(QTest::currentDataTag()));
        if (QTest::currentTestFailed())
            return;

        // Once the files are back, the next start tracks.
        QVERIFY(repare());
        s.startStop->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(s.events.count() > 0, attente);
        stop(s, QStringLiteral("after the files came back"));
    }

    void calibrationDamagedAfterTheCheck_trackingRunsAndStopReturns_data()
    {
        QTest::addColumn<Panne>("panne");
        QTest::newRow("colour file emptied") << Panne::CouleursVides;
        QTest::newRow("colour file of words") << Panne::CouleursEnMots;
        QTest::newRow("movement file cut short") << Panne::MouvementCoupe;
        QTest::newRow("movement file of binary junk") << Panne::MouvementBinaire;
        QTest::newRow("numbers too large for int") << Panne::NombresTropGrands;
    }

    void calibrationDamagedAfterTheCheck_trackingRunsAndStopReturns()
    {
        QFETCH(Panne, panne);
        Suivi s;
        QVERIFY(s.pret());
        QVERIFY(casse(panne));

        s.startStop->trigger();
        // What could be read counts, the rest reads as zeros: tracking runs on it.
        QTRY_VERIFY_WITH_TIMEOUT(s.cameras.lues >= 12, attente);
        QCOMPARE(s.lignes(QStringLiteral("Rayon Gauche : ")), 1);
        QVERIFY(OrvTest::liveWorkerThreads().contains(QStringLiteral("AAC::Controller")));
        stop(s, QString::fromLatin1(QTest::currentDataTag()));
    }

    // Values far outside what the wizard writes: the colour bounds are compared as they are
    // (no bound pushed past the end of int), the calibrated centres' sums do not overflow, and
    // every point stays on the screen.
    void calibrationAtTheEndsOfInt_noOverflowAndPointsOnTheScreen_data()
    {
        QTest::addColumn<QByteArray>("colours");
        QTest::addColumn<QByteArray>("centres");
        QTest::addColumn<int>("found");
        QTest::addColumn<bool>("atOrigin"); // the offset is so large that all points clamp there

        const qint64 mn = INT_MIN;
        const qint64 mx = INT_MAX;
        QTest::newRow("colour bounds spanning all of int")
            << ligne(mn, mx, mn, mx, mn, mx) << mouvement << 3 << false;
        QTest::newRow("colour bounds at the top of int")
            << ligne(mx, mx, mx, mx, mx, mx) << mouvement << 0 << false;
        QTest::newRow("colour bounds at the bottom of int")
            << ligne(mn, mn, mn, mn, mn, mn) << mouvement << 0 << false;
        QTest::newRow("colour bounds upside down at the ends")
            << ligne(mx, mn, mx, mn, mx, mn) << mouvement << 0 << false;
        // What the search may write when a channel holds one value: ends past 0 or 255.
        QTest::newRow("red from 254 to 256")
            << ligne(254, 256, 0, 120, 0, 90) << mouvement << 3 << false;
        QTest::newRow("red from 256 to 257")
            << ligne(256, 257, 0, 120, 0, 90) << mouvement << 0 << false;
        QTest::newRow("blue from -2 to -1")
            << ligne(200, 255, 0, 120, -2, -1) << mouvement << 0 << false;
        QTest::newRow("centres at opposite ends of int")
            << couleurs << ligne(mn, mx, mx, mn, 0, 0) << 3 << true;
        QTest::newRow("centres all at the top of int")
            << couleurs << ligne(mx, mx, mx - 1, mx, mx, mx - 2) << 3 << false;
        QTest::newRow("centres all at the bottom of int")
            << couleurs << ligne(mn, mn, mn + 1, mn, mn, mn + 2) << 3 << false;
    }

    void calibrationAtTheEndsOfInt_noOverflowAndPointsOnTheScreen()
    {
        QFETCH(QByteArray, colours);
        QFETCH(QByteArray, centres);
        QFETCH(int, found);
        QFETCH(bool, atOrigin);
        Detection d;
        QVERIFY(d.calibre(colours, centres));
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
