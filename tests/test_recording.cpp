// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// Recording what tracking analyses into an MJPG .avi, and playing it back as the camera; a
// recording that cannot be written is told and tracking goes on.

#include "support/Clips.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TrayObserve.h"
#include "support/TraySuivi.h"

#include "AAC/Acquisition.h"
#include "Kep/Clip.h"
#include "Kep/Device.h"
#include "Kep/Enregistreur.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>

namespace {

const int attente = 30000;

cv::Mat image(int i)
{
    cv::Mat f = OrvTest::darkFrame(160, 120);
    OrvTest::drawLeds(f, {{40 + i % 5, 70}, {80 + i % 5, 90}, {120 + i % 5, 70}}, 5,
                      cv::Scalar(90, 120, 255));
    OrvTest::marque(f, i);
    return f;
}

// The numbers of a clip's frames, and the same with each run of repeats made one.
QVector<int> numeros(const std::vector<cv::Mat>& frames)
{
    QVector<int> n;
    for (const cv::Mat& f : frames)
        n << OrvTest::numero(f);
    return n;
}

QVector<int> sansRepetition(const QVector<int>& n)
{
    QVector<int> out;
    for (int v : n)
        if (out.isEmpty() || out.last() != v)
            out << v;
    return out;
}

// A camera of `count` numbered frames that notes which frames the analyzer was given: the
// frame of read i reaches analyze() before read i + 1, so the reads after the first tell.
struct Camera {
    int count = 40;
    std::atomic<int> lues{0};
    Kep::Device::CaptureFactory fabrique()
    {
        return [this]() -> cv::VideoCapture* {
            auto* c = new OrvTest::SyntheticCamera(
                [this](int i, cv::Mat& f) {
                    if (i >= count)
                        return false;
                    f = image(i);
                    return true;
                },
                2);
            c->setOnRead([this](int, bool ok) { lues += ok ? 1 : 0; });
            return c;
        };
    }
};

} // namespace

class TestRecording : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString chemin(const QString& nom) const { return dir.filePath(nom); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void cleanup()
    {
        Kep::Enregistreur::setFichier(QString());
        Kep::Device::setSource(QStringLiteral("0"));
    }

    // Each frame takes the file's slots up to the moment it arrives, never fewer than one.
    void timeline_data()
    {
        QTest::addColumn<double>("cadence");
        QTest::addColumn<QVector<qint64>>("arrivees");
        QTest::addColumn<QVector<int>>("fichier");
        QTest::newRow("in step with the camera")
            << 10.0 << QVector<qint64>{0, 100, 200, 300} << QVector<int>{0, 1, 2, 3};
        QTest::newRow("tracking slower than the camera")
            << 10.0 << QVector<qint64>{0, 100, 350, 400} << QVector<int>{0, 1, 2, 2, 3};
        QTest::newRow("a long stall")
            << 5.0 << QVector<qint64>{0, 1000, 1100} << QVector<int>{0, 1, 1, 1, 1, 1, 2};
        QTest::newRow("quicker than the rate it was given")
            << 10.0 << QVector<qint64>{0, 10, 20} << QVector<int>{0, 1, 2};
        QTest::newRow("no rate: the loop's pace")
            << 0.0 << QVector<qint64>{0, 40, 120} << QVector<int>{0, 1, 2, 2};
    }

    void timeline()
    {
        QFETCH(double, cadence);
        QFETCH(QVector<qint64>, arrivees);
        QFETCH(QVector<int>, fichier);

        qint64 maintenant = 0;
        const QString nom = chemin(QStringLiteral("timeline-%1.avi").arg(QTest::currentDataTag()));
        {
            Kep::Enregistreur e([&maintenant] { return maintenant; });
            QVERIFY(e.ouvre(nom, cv::Size(160, 120), cadence));
            QVERIFY(e.estOuvert());
            QVERIFY(e.getErreur().isEmpty());
            for (int i = 0; i < arrivees.size(); ++i) {
                maintenant = 7000 + arrivees[i];
                e.ecrit(image(i));
            }
            QCOMPARE(e.getImages(), qint64(fichier.size()));
        }
        double fps = 0;
        const std::vector<cv::Mat> lues = OrvTest::litClip(nom, &fps);
        QCOMPARE(numeros(lues), fichier);
        QCOMPARE(fps, cadence > 0 ? cadence : Kep::Clip::cadenceParDefaut);
        QCOMPARE(lues.front().size(), cv::Size(160, 120));
    }

    void cannotWrite_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QSize>("taille");
        QTest::newRow("missing folder")
            << chemin(QStringLiteral("absent/run.avi")) << QSize(160, 120);
        QTest::newRow("a folder") << dir.path() << QSize(160, 120);
        QTest::newRow("no frame size") << chemin(QStringLiteral("vide.avi")) << QSize(0, 0);
    }

    void cannotWrite()
    {
        QFETCH(QString, fichier);
        QFETCH(QSize, taille);
        Kep::Enregistreur e;
        QVERIFY(!e.ouvre(fichier, cv::Size(taille.width(), taille.height()), 30.0));
        QVERIFY(!e.estOuvert());
        QCOMPARE(e.getErreur(),
                 QString::fromUtf8("Attention, la vidéo ne peut pas être enregistrée dans le "
                                   "fichier « %1 ». Le suivi continue sans enregistrement.")
                     .arg(fichier));
        e.ecrit(image(0));
        QCOMPARE(e.getImages(), qint64(0));
    }

    // A frame of another size or kind than the file's is left out rather than written wrong.
    void framesOfAnotherKindAreLeftOut()
    {
        const QString nom = chemin(QStringLiteral("kinds.avi"));
        {
            Kep::Enregistreur e;
            QVERIFY(e.ouvre(nom, cv::Size(160, 120), 25.0));
            e.ecrit(image(0));
            e.ecrit(OrvTest::darkFrame(64, 48));
            e.ecrit(cv::Mat(120, 160, CV_8UC1, cv::Scalar(0)));
            e.ecrit(image(1));
            QVERIFY(e.getImages() >= 2);
        }
        QCOMPARE(sansRepetition(numeros(OrvTest::litClip(nom))), (QVector<int>{0, 1}));
    }

    void runFiles_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<int>("rang");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("first run") << "run.avi" << 1 << "run.avi";
        QTest::newRow("second run") << "run.avi" << 2 << "run-2.avi";
        QTest::newRow("folder with a dot") << "/tmp/a.b/run" << 3 << "/tmp/a.b/run-3";
        QTest::newRow("two dots") << "x.tar.avi" << 2 << "x.tar-2.avi";
    }

    void runFiles()
    {
        QFETCH(QString, fichier);
        QFETCH(int, rang);
        QFETCH(QString, attendu);
        QCOMPARE(Kep::Enregistreur::fichierDuRang(fichier, rang), attendu);
    }

    // A recording takes the first free name of the series, made exclusively: whatever exists
    // under a name (an earlier run's or session's file, a directory, a link, even one to
    // nowhere) is passed over and left as it was.
    void recordingTakesTheFirstFreeName_data()
    {
        QTest::addColumn<QStringList>("existants"); // "f" a file, "d/" a directory, "l>x" a link
        QTest::addColumn<QString>("attendu");
        QTest::newRow("nothing there") << QStringList() << "run.avi";
        QTest::newRow("an earlier run") << QStringList{"run.avi"} << "run-2.avi";
        QTest::newRow("two earlier runs") << QStringList{"run.avi", "run-2.avi"} << "run-3.avi";
        QTest::newRow("a gap is filled") << QStringList{"run.avi", "run-3.avi"} << "run-2.avi";
        QTest::newRow("a directory further on")
            << QStringList{"run.avi", "run-2.avi/"} << "run-3.avi";
        QTest::newRow("a link to nowhere") << QStringList{"run.avi>nowhere.avi"} << "run-2.avi";
        QTest::newRow("a link to another file")
            << QStringList{"other.avi", "run.avi>other.avi"} << "run-2.avi";
    }

    void recordingTakesTheFirstFreeName()
    {
        QFETCH(QStringList, existants);
        QFETCH(QString, attendu);
        QTemporaryDir ici;
        QVERIFY(ici.isValid());
        for (const QString& e : existants) {
            if (e.endsWith('/')) {
                QVERIFY(QDir(ici.path()).mkdir(e.chopped(1)));
            } else if (e.contains('>')) {
                const QStringList l = e.split('>');
                QVERIFY(QFile::link(l[1], ici.filePath(l[0])));
            } else {
                QFile f(ici.filePath(e));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("earlier " + e.toUtf8());
            }
        }
        Kep::Enregistreur r;
        QVERIFY2(r.ouvre(ici.filePath("run.avi"), cv::Size(64, 48), 25.0),
                 qPrintable(r.getErreur()));
        QCOMPARE(r.getFichierEcrit(), ici.filePath(attendu));
        cv::Mat image(48, 64, CV_8UC3, cv::Scalar(10, 200, 30));
        r.ecrit(image);
        r.ferme();
        QCOMPARE(OrvTest::litClip(ici.filePath(attendu)).size(), size_t(1));
        for (const QString& e : existants) {
            if (e.endsWith('/') || e.contains('>'))
                continue;
            QFile f(ici.filePath(e));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), "earlier " + e.toUtf8());
        }
        QVERIFY(!QFileInfo::exists(ici.filePath("nowhere.avi")));
    }

    // Nothing is left behind by a file that cannot be made, and the text names what was tried.
    void aFolderThatCannotBeWrittenLeavesNothing()
    {
        QTemporaryDir ici;
        QVERIFY(ici.isValid());
        Kep::Enregistreur r;
        QVERIFY(!r.ouvre(ici.filePath("absent/run.avi"), cv::Size(64, 48), 25.0));
        QVERIFY(r.getErreur().contains(
            QString::fromUtf8("« %1 »").arg(ici.filePath("absent/run.avi"))));
        QCOMPARE(r.getFichierEcrit(), QString());
        // A frame size no file can be written at: no file is made for it.
        QVERIFY(!r.ouvre(ici.filePath("run.avi"), cv::Size(0, 48), 25.0));
        QCOMPARE(QDir(ici.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // A tracking run records every frame it analyses, in order, at the frames' size; the
    // recording played as the camera gives those frames back in that order.
    void recordThenReplay()
    {
        OrvTest::CalibrationDir calibration;
        QVERIFY(OrvTest::calibreDiodes(calibration));
        OrvTest::RecordingBackend events;
        OrvTest::CoutRecorder console;
        const QString nom = chemin(QStringLiteral("run.avi"));
        Kep::Enregistreur::setFichier(nom);

        Camera camera;
        {
            OrvTest::CameraScope scope(camera.fabrique());
            AAC::Acquisition run;
            QStringList avertissements;
            connect(&run, &AAC::Acquisition::avertissement, this,
                    [&avertissements](const QString& m) { avertissements << m; });
            run.start();
            QVERIFY2(run.wait(attente), "the run did not end with its camera");
            QCoreApplication::processEvents();
            QCOMPARE(avertissements, QStringList());
        }
        QCOMPARE(camera.lues.load(), camera.count);

        double fps = 0;
        const std::vector<cv::Mat> lues = OrvTest::litClip(nom, &fps);
        // The first frame only told the size; the others were all analysed.
        QVector<int> analysees;
        for (int i = 1; i < camera.count; ++i)
            analysees << i;
        QCOMPARE(sansRepetition(numeros(lues)), analysees);
        QVERIFY(int(lues.size()) >= analysees.size());
        QCOMPARE(lues.front().size(), cv::Size(160, 120));
        QCOMPARE(fps, Kep::Clip::cadenceParDefaut); // the synthetic camera gives no rate

        // Played back: the same frames, in the same order.
        Kep::Device::setSource(nom);
        Kep::Device d;
        d.start();
        QVERIFY(dynamic_cast<Kep::Clip*>(d.getCapture()));
        QCOMPARE(d.getResolution(), QPoint(160, 120));
        QVector<int> rejouees{OrvTest::numero(lues.front())};
        cv::Mat f;
        while (d.getCapture()->read(f))
            rejouees << OrvTest::numero(f);
        QCOMPARE(sansRepetition(rejouees), analysees);
    }

    // The tray tells a recording that cannot be written in a Warning balloon, once per run, and
    // the run tracks all the same.
    void trayWarnsAndTracks()
    {
        OrvTest::CalibrationDir calibration;
        QVERIFY(OrvTest::calibreDiodes(calibration));
        OrvTest::RecordingBackend events;
        OrvTest::CoutRecorder console;
        OrvTest::Cameras cameras;
        OrvTest::CameraScope scope(cameras.fabrique());
        const QString nom = chemin(QStringLiteral("absent/run.avi"));
        Kep::Enregistreur::setFichier(nom);

        OrvTest::TrayObserve tray;
        tray.start();
        QAction* startStop = tray.findChild<QAction*>(QStringLiteral("startStopAction"));
        QVERIFY(startStop && startStop->isEnabled());
        tray.messages.clear();
        startStop->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(tray.messages.size(), 1, attente);
        QCOMPARE(tray.messages[0].titre, QStringLiteral("Orvane"));
        QCOMPARE(tray.messages[0].texte,
                 QString::fromUtf8("Attention, la vidéo ne peut pas être enregistrée dans le "
                                   "fichier « %1 ». Le suivi continue sans enregistrement.")
                     .arg(nom));
        QCOMPARE(tray.messages[0].icone, QSystemTrayIcon::Warning);
        QCOMPARE(tray.messages[0].duree, 5000);
        // Still tracking: frames go on being read and the pointer moves.
        const int lues = cameras.lues;
        QTRY_VERIFY_WITH_TIMEOUT(cameras.lues > lues + 10, attente);
        QTRY_VERIFY_WITH_TIMEOUT(!events.events().isEmpty(), attente);
        QCOMPARE(startStop->text(), QStringLiteral("&Stop"));
        startStop->trigger();
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));

        // The next run tries the first free name again, and says so about it.
        tray.messages.clear();
        startStop->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(tray.messages.size(), 1, attente);
        QVERIFY(tray.messages[0].texte.contains(
            QString::fromUtf8("« %1 »").arg(chemin(QStringLiteral("absent/run.avi")))));
        startStop->trigger();
    }
};

ORVANE_X_TEST_MAIN(TestRecording, true)
#include "test_recording.moc"
