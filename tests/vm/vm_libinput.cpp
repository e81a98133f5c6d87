// SPDX-License-Identifier: GPL-3.0-or-later
// What a desktop's input stack makes of the uinput backend's device: this program runs inside
// the test VM (see tests/vm/CMakeLists.txt) with uinput and evdev loaded, starts udev's daemon
// (so that the device gets the properties libinput looks for) and Debian's
// `libinput debug-events`, and reads what libinput reports of the backend's moves and clicks.

#include "AAC/EE/Events.h"
#include "AAC/EE/uinput/UinputBackend.h"
#include "AAC/Reglages.h"
#include "support/VmModules.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using AAC::EE::Events;
using AAC::EE::UinputBackend;

class VmLibinput : public QObject {
    Q_OBJECT

    QProcess libinput;
    QString sortie;
    std::unique_ptr<UinputBackend> backend;
    QString evenement; // libinput's name for the device's node: "event3"

    // libinput's lines about the device since the last call.
    QStringList lignes()
    {
        sortie += QString::fromLocal8Bit(libinput.readAll());
        const int fin = sortie.lastIndexOf('\n');
        QStringList out;
        if (fin < 0)
            return out;
        for (const QString& l : sortie.left(fin).split('\n')) {
            // "-event3 DEVICE_ADDED ...", then " event3 POINTER_... ".
            const QString debut = l.left(evenement.size() + 2).trimmed();
            if (debut == evenement || debut == QLatin1Char('-') + evenement)
                out << l;
        }
        sortie.remove(0, fin + 1);
        return out;
    }

    // Waits until libinput has printed `n` lines of the device matching `motif`, or 10 s.
    QStringList attend(const QString& motif, int n)
    {
        QStringList vu;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            libinput.waitForReadyRead(200);
            for (const QString& l : lignes()) {
                if (l.contains(motif))
                    vu << l;
            }
            if (vu.size() >= n)
                break;
        }
        return vu;
    }

    // Every press and release libinput reports for a double click posted with this gap, after
    // a quiet half second so that nothing is left of the one before.
    int pressions(int ecartMs)
    {
        backend->setEcartBoutons(ecartMs);
        QTest::qWait(500);
        lignes();
        Events::doubleClick(cv::Point(300, 200));
        QTest::qWait(800);
        int n = 0;
        for (const QString& l : attend(QStringLiteral("POINTER_BUTTON"), 4)) {
            if (l.contains(QLatin1String("BTN_LEFT")) && l.contains(QLatin1String("pressed")))
                ++n;
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/dev/uinput")),
                 "no /dev/uinput: this program runs inside the test VM, with uinput loaded");
        const QString e = OrvTest::demarreUdev();
        QVERIFY2(e.isEmpty(), qPrintable(e));

        libinput.setProcessChannelMode(QProcess::MergedChannels);
        // Line by line through the pipe, so that each event is read as it happens.
        libinput.start(QStringLiteral("stdbuf"), {"-oL", "libinput", "debug-events", "--verbose"});
        QVERIFY2(libinput.waitForStarted(10000), "libinput debug-events (libinput-tools) missing");
        QTest::qWait(2000);

        backend = std::make_unique<UinputBackend>(QSize(1280, 800));
        QVERIFY2(backend->isAvailable(), qPrintable(backend->erreur()));
        evenement = QFileInfo(backend->noeud()).fileName();
        QVERIFY(evenement.startsWith(QLatin1String("event")));
        Events::setBackend(backend.get());
    }

    void cleanupTestCase()
    {
        Events::setBackend(nullptr);
        backend.reset();
        libinput.terminate();
        libinput.waitForFinished(5000);
        OrvTest::lance(QStringLiteral("udevadm"), {"control", "--exit"});
    }

    // libinput takes the device as a plain pointer: not a touchscreen, a tablet or a keyboard.
    void devicePointeur()
    {
        const QStringList vu = attend(QStringLiteral("DEVICE_ADDED"), 1);
        QVERIFY2(vu.size() == 1, qPrintable(sortie));
        qInfo("%s", qPrintable(vu.first().simplified()));
        QVERIFY(vu.first().contains(QLatin1String(UinputBackend::NOM_PERIPHERIQUE)));
        QVERIFY(vu.first().contains(QLatin1String("cap:p")));
        QVERIFY(!vu.first().contains(QRegularExpression(QStringLiteral("cap:[a-z]*[ktTg]"))));
    }

    // Absolute moves, at the exact pixel: libinput gives them in hundredths of the axis' range.
    void mouvements_data()
    {
        QTest::addColumn<cv::Point>("ici");
        QTest::addRow("inside") << cv::Point(871, 274);
        QTest::addRow("origin") << cv::Point(0, 0);
        QTest::addRow("last pixel") << cv::Point(1279, 799);
        QTest::addRow("clamped") << cv::Point(5000, -40);
    }

    void mouvements()
    {
        QFETCH(cv::Point, ici);
        lignes();
        Events::deplaceCurseurPt(cv::Point(640, 400)); // libinput drops a move to where it is
        Events::deplaceCurseurPt(ici);
        const QStringList vu = attend(QStringLiteral("POINTER_MOTION_ABSOLUTE"), 2);
        QVERIFY2(vu.size() == 2, qPrintable(vu.join('\n')));
        static const QRegularExpression nombres(QStringLiteral("(\\d+\\.\\d+)/\\s*(\\d+\\.\\d+)"));
        const QRegularExpressionMatch m = nombres.match(vu.last());
        QVERIFY2(m.hasMatch(), qPrintable(vu.last()));
        const double x = std::clamp(ici.x, 0, 1279) * 100.0 / 1280;
        const double y = std::clamp(ici.y, 0, 799) * 100.0 / 800;
        QVERIFY2(std::abs(m.captured(1).toDouble() - x) < 0.006 &&
                     std::abs(m.captured(2).toDouble() - y) < 0.006,
                 qPrintable(vu.last()));
    }

    // A double click reaches libinput as two clicks with the backend's gap; back to back, its
    // debounce merges them into one. The gaps around it are measured for the record.
    void doubleClic()
    {
        QStringList releve;
        for (int ecart : {0, 10, 20, 25, 30, 50}) {
            const int n = pressions(ecart);
            releve << QStringLiteral("%1 ms: %2").arg(ecart).arg(n);
        }
        qInfo("presses libinput reports for a double click, by gap: %s",
              qPrintable(releve.join(QStringLiteral(", "))));
        QCOMPARE(pressions(0), 1);
        QCOMPARE(pressions(AAC::Reglages::ECART_BOUTONS_UINPUT_MS), 2);
    }
};

QTEST_GUILESS_MAIN(VmLibinput)
#include "vm_libinput.moc"
