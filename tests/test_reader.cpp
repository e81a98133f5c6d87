// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Tools.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Orv::Tools::Calibrage;
using Orv::Tools::EtatCalibrage;
using Orv::Tools::Fichiers;
using Points = QVector<QPoint>;

// Checks how a calibration file is read, judged and located. The data-driven tests write bytes to
// a temporary directory and read them back through getPoints, which tolerates missing or extra
// content, and verifiePoints, which also grades the file for one nature of calibration; where
// verifiePoints accepts, both must give the same points. Further tests cover special files under a
// watchdog, and the paths Fichiers builds from its racine. The racine is static state shared by
// the tests, so cleanup puts it back to null after each of them.
Q_DECLARE_METATYPE(Calibrage)
Q_DECLARE_METATYPE(EtatCalibrage)

namespace {

// Returns an empty path when opening or writing fails, which the caller has to check. The QFile is
// closed on leaving the function, so the bytes are flushed before a reader opens the path.
QString ecrit(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath(QStringLiteral("calibrage.orv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return path;
}

// Widens ASCII text to little-endian UTF-16 by putting a zero byte after each character: "20"
// becomes 32 00 30 00. It stops at the first NUL and suits ASCII only.
QByteArray utf16(const char* text, bool bom)
{
    QByteArray out;
    // FF FE is the mark for low byte first, matching the order written by the loop below.
    if (bom)
        out.append("\xff\xfe", 2);
    for (const char* c = text; *c; ++c) {
        out.append(*c);
        out.append('\0');
    }
    return out;
}

} // namespace

// Qt Test runs each slot once per row of the slot of the same name ending in _data, and QFETCH
// finds a column by its name and type, so both must agree between the pair.
class TestReader : public QObject {
    Q_OBJECT

private slots:
    void readsContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Points>("expected");

        // A file that opens but yields no number still gives three points; an empty list is kept
        // for a file that cannot be opened.
        const Points zeros{QPoint(0, 0), QPoint(0, 0), QPoint(0, 0)};
        QTest::newRow("colour line") << QByteArray("200 255 0 120 0 90\n")
                                     << Points{QPoint(200, 255), QPoint(0, 120), QPoint(0, 90)};
        QTest::newRow("movement line")
            << QByteArray("312 240 355 198 398 236\n")
            << Points{QPoint(312, 240), QPoint(355, 198), QPoint(398, 236)};
        QTest::newRow("empty file") << QByteArray() << zeros;
        // The third number is the x of the second point; its missing y and the whole third point
        // come out as 0.
        QTest::newRow("three numbers")
            << QByteArray("200 255 0") << Points{QPoint(200, 255), QPoint(0, 0), QPoint(0, 0)};
        QTest::newRow("six lines") << QByteArray("312\n240\n355\n198\n398\n236\n")
                                   << Points{QPoint(312, 240), QPoint(355, 198), QPoint(398, 236)};
        QTest::newRow("tabs and blank lines")
            << QByteArray("\n\t312  240\n\n355\t198 398\r\n236")
            << Points{QPoint(312, 240), QPoint(355, 198), QPoint(398, 236)};
        // Reading ends with the sixth number, so nothing after it matters here. verifiePoints
        // refuses such a file.
        QTest::newRow("trailing junk") << QByteArray("1 2 3 4 5 6 extra 7 8\nmore\n")
                                       << Points{QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)};
        QTest::newRow("negative and beyond 255")
            << QByteArray("-1 256 0 120 -2 257\n")
            << Points{QPoint(-1, 256), QPoint(0, 120), QPoint(-2, 257)};
        // Both limits of int must come through exactly, neither clamped nor taken for a failed
        // conversion.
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
        // Closing flushes QFile's buffer; without it getPoints, which opens the file by name,
        // could find it still empty.
        f.close();

        QCOMPARE(Orv::Tools::Divers::getPoints(path), expected);
    }

    void unopenableGivesEmptyList()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(
            Orv::Tools::Divers::getPoints(dir.filePath(QStringLiteral("absent.orv"))).isEmpty());
        // A directory exists under its name but has no content to read, so it must end like the
        // absent file rather than as three zero points.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("adirectory.orv")));
        QVERIFY(Orv::Tools::Divers::getPoints(dir.filePath(QStringLiteral("adirectory.orv")))
                    .isEmpty());
        QVERIFY(Orv::Tools::Divers::getPoints(QString()).isEmpty());
    }

    void checksContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The two enum types can be columns because they are declared as metatypes at the top.
        QTest::addColumn<Calibrage>("nature");
        QTest::addColumn<EtatCalibrage>("expected");
        const Calibrage C = Calibrage::COULEURS;
        const Calibrage M = Calibrage::MOUVEMENT;
        const EtatCalibrage ok = EtatCalibrage::VALIDE;
        const EtatCalibrage bad = EtatCalibrage::ENDOMMAGE;

        // What the wizard writes, and the same numbers laid out otherwise.
        QTest::newRow("colour line") << QByteArray("200 255 0 120 0 90\n") << C << ok;
        QTest::newRow("movement line") << QByteArray("312 240 355 198 398 236\n") << M << ok;
        QTest::newRow("six lines") << QByteArray("312\n240\n355\n198\n398\n236\n") << M << ok;
        QTest::newRow("tabs, blank lines, CRLF")
            << QByteArray("\n\t312  240\r\n\n355\t198 398\r\n236") << M << ok;
        QTest::newRow("no final line feed") << QByteArray("200 255 0 120 0 90") << C << ok;
        // An explicit plus sign is accepted, and -0 counts as plain 0.
        QTest::newRow("signs") << QByteArray("+312 -240 355 198 398 -0\n") << M << ok;
        // The literal is split because a hexadecimal escape takes every hex digit that follows:
        // joined, \xbf would swallow the 200.
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                             "200 255 0 120 0 90\n")
                                               << C << ok;
        QTest::newRow("UTF-16 with its byte-order mark")
            << utf16("200 255 0 120 0 90\n", true) << C << ok;
        // The colour search's ends: one or two past 0..255 where a channel holds one value.
        QTest::newRow("colour ends the search writes")
            << QByteArray("-1 256 -2 257 255 255\n") << C << ok;
        // The marks at x 312 and 316 are 4 pixels apart and pass; the row further down with 312
        // and 315 is refused, so the limit lies between 3 and 4.
        QTest::newRow("movement two marks 4 pixels apart")
            << QByteArray("312 240 316 240 398 236\n") << M << ok;
        // 400 before 10 would be an upside-down interval for colours; for a movement the pair is
        // only a position.
        QTest::newRow("movement x above y") << QByteArray("400 10 300 20 200 30\n") << M << ok;

        // Damaged: not six integers that fit in int.
        QTest::newRow("empty") << QByteArray() << C << bad;
        QTest::newRow("only spaces") << QByteArray("  \n\t\n") << M << bad;
        QTest::newRow("three numbers") << QByteArray("200 255 0") << C << bad;
        QTest::newRow("seven numbers") << QByteArray("1 2 3 4 5 6 7\n") << M << bad;
        QTest::newRow("trailing junk") << QByteArray("1 2 3 4 5 6 extra\n") << M << bad;
        QTest::newRow("a decimal number") << QByteArray("1.5 2 3 4 5 6\n") << M << bad;
        QTest::newRow("words") << QByteArray("rouge vert bleu\n") << C << bad;
        // This value overflows 64 bits as well as int, whereas the next two rows miss int by one
        // and would fit a wider type.
        QTest::newRow("twenty digits")
            << QByteArray("99999999999999999999 0 0 0 0 0\n") << M << bad;
        QTest::newRow("one past the top of int")
            << QByteArray("2147483648 0 0 0 0 0\n") << M << bad;
        QTest::newRow("one past the bottom of int")
            << QByteArray("-2147483649 0 0 0 0 0\n") << M << bad;
        // The reader's stream would take these as octal and hexadecimal.
        QTest::newRow("leading zero") << QByteArray("010 240 355 198 398 236\n") << M << bad;
        QTest::newRow("hexadecimal") << QByteArray("0x1F 240 355 198 398 236\n") << M << bad;
        QTest::newRow("UTF-16 without byte-order mark")
            << utf16("200 255 0 120 0 90\n", false) << C << bad;
        // The length is given because a NUL would otherwise end the array: 21 characters, the NUL,
        // then 3 and 6 make 24. The literal is split so that \0 and 36 are not read as one octal
        // escape.
        QTest::newRow("a NUL byte") << QByteArray("312 240 355 198 398 2\0"
                                                  "36\n",
                                                  24)
                                    << M << bad;
        QTest::newRow("binary") << QByteArray("\x00\xff\x7f\x80 \x01\x02", 7) << M << bad;
        // Damaged colours: not intervals, lowest first, within what the search writes.
        QTest::newRow("colour upside down") << QByteArray("255 200 0 120 0 90\n") << C << bad;
        // -3 is refused where -2 was accepted above; likewise 258 in the next row against 257.
        QTest::newRow("colour three below 0") << QByteArray("200 255 0 120 -3 90\n") << C << bad;
        QTest::newRow("colour three past 255") << QByteArray("200 258 0 120 0 90\n") << C << bad;
        // Lowest comes first here, so only the bounds can refuse it. The width of this interval
        // does not fit in an int.
        QTest::newRow("colour at the ends of int")
            << QByteArray("-2147483648 2147483647 0 120 0 90\n") << C << bad;
        // The same numbers are a movement: positions have no such bounds.
        QTest::newRow("those numbers as a movement")
            << QByteArray("255 200 0 120 -3 258\n") << M << ok;
        // Damaged movements: marks the mapping cannot track with.
        QTest::newRow("movement at the ends of int")
            << QByteArray("2147483647 -2147483648 0 0 -2147483648 2147483647\n") << M << bad;
        // All three marks coincide, so every distance between them is 0.
        QTest::newRow("movement on one point")
            << QByteArray("341 261 341 261 341 261\n") << M << bad;
        QTest::newRow("movement two marks 3 pixels apart")
            << QByteArray("312 240 315 240 398 236\n") << M << bad;
        // The closest marks, (0,200) and (0,210), are 10 pixels apart, so spacing is not what
        // refuses this row.
        QTest::newRow("movement offset beyond the display")
            << QByteArray("0 200 0 210 720 240\n") << M << bad;
    }

    // The checking reader, for every kind of content; for what it accepts, the three points
    // are those of the plain reader, which keeps its results.
    void checksContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(Calibrage, nature);
        QFETCH(EtatCalibrage, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = ecrit(dir, content);
        QVERIFY(!path.isEmpty());

        // Starts with a point no row contains, so a reader that left the list untouched on a
        // damaged file, or appended to it, would be caught.
        Points points{QPoint(7, 7)};
        QCOMPARE(Orv::Tools::Divers::verifiePoints(path, nature, &points), expected);
        if (expected == EtatCalibrage::VALIDE) {
            QCOMPARE(points.size(), 3);
            QCOMPARE(points, Orv::Tools::Divers::getPoints(path));
        } else {
            QVERIFY(points.isEmpty());
        }
        // The list is optional, and leaving it out must not change the verdict.
        QCOMPARE(Orv::Tools::Divers::verifiePoints(path, nature), expected);
    }

    // Only regular files are opened, and nothing waits: a FIFO without a writer, a device
    // that never ends, a socket and a directory are unreadable, at once, for both readers.
    void nonRegularFilesAreUnreadableAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"fifo", "device", "socket", "directory", "link to a fifo"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }

    void nonRegularFilesAreUnreadableAtOnce()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("calibrageCouleurs.orv"));
        // mkfifo and bind take bytes, so the name is put in the file system's encoding first.
        const QByteArray native = QFile::encodeName(path);
        if (kind == QLatin1String("fifo")) {
            QVERIFY(mkfifo(native.constData(), 0644) == 0);
        } else if (kind == QLatin1String("device")) {
            // A link to /dev/zero gives an endless device without the privileges needed to create
            // a device node.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("socket")) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_un adresse{};
            adresse.sun_family = AF_UNIX;
            // The strict comparison leaves at least one byte after the name, already zero from the
            // initialisation, to terminate it.
            QVERIFY(size_t(native.size()) < sizeof adresse.sun_path);
            std::memcpy(adresse.sun_path, native.constData(), size_t(native.size()));
            QVERIFY(bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0);
            // Closing the descriptor does not remove the name made by bind, so the socket file
            // stays for the readers to meet.
            close(fd);
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("calibrageCouleurs.orv")));
        } else {
            // Here the path itself is a link, so the reader has to judge what it leads to.
            const QString fifo = dir.filePath(QStringLiteral("fifo"));
            QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
            QVERIFY(QFile::link(fifo, path));
        }

        // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero has no
        // end, so a regression would hang rather than fail. A failed check inside the lambda
        // returns from the lambda alone.
        OrvTest::Watchdog watchdog;
        watchdog.guard(QStringLiteral("reading a ") + kind, 20000, [&] {
            QVERIFY(Orv::Tools::Divers::getPoints(path).isEmpty());
            QCOMPARE(Orv::Tools::Divers::verifiePoints(path, Calibrage::COULEURS),
                     EtatCalibrage::ILLISIBLE);
        });
        // A missing file is told apart from one that exists but cannot be read.
        QCOMPARE(Orv::Tools::Divers::verifiePoints(dir.filePath(QStringLiteral("absent.orv")),
                                                   Calibrage::COULEURS),
                 EtatCalibrage::ABSENT);
    }

    // Without a racine the paths are relative; they resolve against the working directory.
    void relativePathFollowsWorkingDirectory()
    {
        OrvTest::CalibrationDir calib;
        QVERIFY(calib.isValid());
        QVERIFY(calib.writeMovement("300 200 330 210 315 240\n"));
        // The parentheses around the expected list keep the preprocessor from splitting it at its
        // commas into extra macro arguments.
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
        // The slash already there must not be doubled.
        QTest::newRow("trailing slash") << "/srv/orvane/"
                                        << "/srv/orvane/calibrage"
                                        << "/srv/orvane/calibrage/calibrageCouleurs.orv"
                                        << "/srv/orvane/calibrage/calibrageMouvement.orv";
        // The root is the case where stripping the trailing slash would leave nothing and turn the
        // path into a relative one.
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
        // Only strings are compared: nothing is created or opened, so the folders need not exist.
        Fichiers::setRacine(racine);
        // The racine comes back exactly as given, trailing slash included; only the derived paths
        // are tidied.
        QCOMPARE(Fichiers::racine(), racine);
        QCOMPARE(Fichiers::dossierCalibrage(), dossier);
        QCOMPARE(Fichiers::couleurs(), couleurs);
        QCOMPARE(Fichiers::mouvement(), mouvement);
    }

    // With a racine the files are read there, wherever the working directory is.
    void racineWinsOverWorkingDirectory()
    {
        // The two folders hold different numbers, so the points read tell which file was used.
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
        // A null racine makes the paths relative again, and the same call now finds 1 to 6 in the
        // working directory.
        Fichiers::setRacine(QString());
        QCOMPARE(Orv::Tools::Divers::getPoints(Fichiers::mouvement()),
                 (Points{QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)}));
    }

    // Runs after every row, even one that a failed check ended early, so a racine never leaks into
    // the next test.
    void cleanup() { Fichiers::setRacine(QString()); }
};

ORVANE_TEST_MAIN(TestReader)
#include "test_reader.moc"
