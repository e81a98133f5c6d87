#include "Orv/Tools.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>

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

    // The analyzer passes relative paths; they resolve against the working directory.
    void relativePathFollowsWorkingDirectory()
    {
        OrvTest::CalibrationDir calib;
        QVERIFY(calib.isValid());
        QVERIFY(calib.writeMovement("300 200 330 210 315 240\n"));
        QCOMPARE(Orv::Tools::Divers::getPoints(QStringLiteral("calibrage/calibrageMouvement.orv")),
                 (Points{QPoint(300, 200), QPoint(330, 210), QPoint(315, 240)}));
        QVERIFY(Orv::Tools::Divers::getPoints(QStringLiteral("calibrage/calibrageCouleurs.orv"))
                    .isEmpty());
    }
};

ORVANE_TEST_MAIN(TestReader)
#include "test_reader.moc"
