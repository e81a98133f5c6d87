#include "Orv/Tools.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>

using Orv::Tools::Fichiers;
using Points = QVector<QPoint>;

class TestReader : public QObject {
    Q_OBJECT

private slots:
    void readsContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Points>("expected");

        const Points zeros{QPoint(0, 0), QPoint(0, 0), QPoint(0, 0)};
        QTest::newRow("colour line") << QByteArray("200 255 0 120 0 90\n")
                                     << Points{QPoint(200, 255), QPoint(0, 120), QPoint(0, 90)};
        QTest::newRow("movement line")
            << QByteArray("312 240 355 198 398 236\n")
            << Points{QPoint(312, 240), QPoint(355, 198), QPoint(398, 236)};
        QTest::newRow("empty file") << QByteArray() << zeros;
        QTest::newRow("three numbers")
            << QByteArray("200 255 0") << Points{QPoint(200, 255), QPoint(0, 0), QPoint(0, 0)};
        QTest::newRow("six lines") << QByteArray("312\n240\n355\n198\n398\n236\n")
                                   << Points{QPoint(312, 240), QPoint(355, 198), QPoint(398, 236)};
        QTest::newRow("tabs and blank lines")
            << QByteArray("\n\t312  240\n\n355\t198 398\r\n236")
            << Points{QPoint(312, 240), QPoint(355, 198), QPoint(398, 236)};
        QTest::newRow("trailing junk") << QByteArray("1 2 3 4 5 6 extra 7 8\nmore\n")
                                       << Points{QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)};
        QTest::newRow("negative and beyond 255")
            << QByteArray("-1 256 0 120 -2 257\n")
            << Points{QPoint(-1, 256), QPoint(0, 120), QPoint(-2, 257)};
        QTest::newRow("ends of int")
            << QByteArray("2147483647 -2147483648 0 0 -2147483648 2147483647\n")
            << Points{QPoint(INT_MAX, INT_MIN), QPoint(0, 0), QPoint(INT_MIN, INT_MAX)};
        QTest::newRow("not a number") << QByteArray("abc\n") << zeros;
    }

    void readsContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(Points, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("calibrage.orv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
        f.close();

        QCOMPARE(Orv::Tools::Divers::getPoints(path), expected);
    }

    void unopenableGivesEmptyList()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(
            Orv::Tools::Divers::getPoints(dir.filePath(QStringLiteral("absent.orv"))).isEmpty());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("adirectory.orv")));
        QVERIFY(Orv::Tools::Divers::getPoints(dir.filePath(QStringLiteral("adirectory.orv")))
                    .isEmpty());
        QVERIFY(Orv::Tools::Divers::getPoints(QString()).isEmpty());
    }

    // Without a racine the paths are relative; they resolve against the working directory.
    void relativePathFollowsWorkingDirectory()
    {
        OrvTest::CalibrationDir calib;
        QVERIFY(calib.isValid());
        QVERIFY(calib.writeMovement("300 200 330 210 315 240\n"));
        QCOMPARE(Orv::Tools::Divers::getPoints(Fichiers::mouvement()),
                 (Points{QPoint(300, 200), QPoint(330, 210), QPoint(315, 240)}));
        QVERIFY(Orv::Tools::Divers::getPoints(Fichiers::couleurs()).isEmpty());
    }

    void calibrationPaths_data()
    {
        QTest::addColumn<QString>("racine");
        QTest::addColumn<QString>("dossier");
        QTest::addColumn<QString>("couleurs");
        QTest::addColumn<QString>("mouvement");
        QTest::newRow("working directory") << QString() << "calibrage"
                                           << "calibrage/calibrageCouleurs.orv"
                                           << "calibrage/calibrageMouvement.orv";
        QTest::newRow("absolute folder") << "/srv/orvane"
                                         << "/srv/orvane/calibrage"
                                         << "/srv/orvane/calibrage/calibrageCouleurs.orv"
                                         << "/srv/orvane/calibrage/calibrageMouvement.orv";
        QTest::newRow("trailing slash") << "/srv/orvane/"
                                        << "/srv/orvane/calibrage"
                                        << "/srv/orvane/calibrage/calibrageCouleurs.orv"
                                        << "/srv/orvane/calibrage/calibrageMouvement.orv";
        QTest::newRow("file-system root") << "/"
                                          << "/calibrage"
                                          << "/calibrage/calibrageCouleurs.orv"
                                          << "/calibrage/calibrageMouvement.orv";
        QTest::newRow("relative folder") << "donnees"
                                         << "donnees/calibrage"
                                         << "donnees/calibrage/calibrageCouleurs.orv"
                                         << "donnees/calibrage/calibrageMouvement.orv";
    }

    void calibrationPaths()
    {
        QFETCH(QString, racine);
        QFETCH(QString, dossier);
        QFETCH(QString, couleurs);
        QFETCH(QString, mouvement);
        Fichiers::setRacine(racine);
        QCOMPARE(Fichiers::racine(), racine);
        QCOMPARE(Fichiers::dossierCalibrage(), dossier);
        QCOMPARE(Fichiers::couleurs(), couleurs);
        QCOMPARE(Fichiers::mouvement(), mouvement);
    }

    // With a racine the files are read there, wherever the working directory is.
    void racineWinsOverWorkingDirectory()
    {
        OrvTest::CalibrationDir courant;
        QVERIFY(courant.isValid());
        QVERIFY(courant.writeMovement("1 2 3 4 5 6\n"));
        QTemporaryDir ailleurs;
        QVERIFY(ailleurs.isValid());
        QVERIFY(QDir(ailleurs.path()).mkdir(QStringLiteral("calibrage")));
        QFile f(ailleurs.filePath(QStringLiteral("calibrage/calibrageMouvement.orv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("312 240 355 198 398 236\n") > 0);
        f.close();

        Fichiers::setRacine(ailleurs.path());
        QCOMPARE(Orv::Tools::Divers::getPoints(Fichiers::mouvement()),
                 (Points{QPoint(312, 240), QPoint(355, 198), QPoint(398, 236)}));
        QVERIFY(Orv::Tools::Divers::getPoints(Fichiers::couleurs()).isEmpty());
        Fichiers::setRacine(QString());
        QCOMPARE(Orv::Tools::Divers::getPoints(Fichiers::mouvement()),
                 (Points{QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)}));
    }

    void cleanup() { Fichiers::setRacine(QString()); }
};

ORVANE_TEST_MAIN(TestReader)
#include "test_reader.moc"
