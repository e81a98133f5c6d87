// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer on the screen a run drives, on a Wayland desktop of two monitors: this program runs
// inside the test VM (see tests/vm/CMakeLists.txt) with uinput and evdev loaded, starts udev's
// daemon, seatd and, as an unprivileged user, sway headless with two outputs side by side reading
// real input through libinput. The uinput backend spans the desktop the outputs make; a `wev`
// window fills each output, and what each one sees of the pointer says where a move landed.

#include "AAC/EE/Events.h"
#include "AAC/EE/uinput/UinputBackend.h"
#include "AAC/Ecran.h"
#include "support/VmModules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using AAC::EcranNomme;
using AAC::EE::Events;
using AAC::EE::UinputBackend;

namespace {

// sway refuses to run as root: its user, and where its sockets go.
const char* const UTILISATEUR = "65534";
const QString RUNTIME = QStringLiteral("/run/user/65534");

// Waits for `condition`, up to `ms`.
template <typename F> bool attendQue(F condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// A program started as sway's user, in its session.
void commeUtilisateur(QProcess& p, const QString& programme, const QStringList& args,
                      const QStringList& environnement = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RUNTIME);
    env.insert(QStringLiteral("HOME"), RUNTIME);
    for (const QString& e : environnement)
        env.insert(e.section('=', 0, 0), e.section('=', 1));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Line by line through the pipe, so that each event is read as it happens.
    p.start(QStringLiteral("stdbuf"),
            QStringList{"-oL", "setpriv", QStringLiteral("--reuid=%1").arg(UTILISATEUR),
                        QStringLiteral("--regid=%1").arg(UTILISATEUR), "--clear-groups",
                        programme} +
                args);
}

// A `wev` window and what it has printed of the pointer.
struct Fenetre {
    QProcess wev;
    QString texte;

    // The last surface position wev reported (pointer enter or motion).
    bool dernierePosition(QPointF& p)
    {
        texte += QString::fromLocal8Bit(wev.readAll());
        static const QRegularExpression pos(
            QStringLiteral("wl_pointer\\] (?:enter|motion):[^\\n]*x, y: (-?[\\d.]+), (-?[\\d.]+)"));
        bool vu = false;
        auto it = pos.globalMatch(texte);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            p = QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
            vu = true;
        }
        return vu;
    }
    void oublie()
    {
        wev.readAll();
        texte.clear();
    }
};

} // namespace

class VmSwayEcrans : public QObject {
    Q_OBJECT

    QProcess seatd;
    QProcess sway;
    QString swaySock;
    QString waylandDisplay;
    QList<EcranNomme> ecrans; // as sway lays them out, the first one first
    Fenetre fenetres[2];
    std::unique_ptr<UinputBackend> backend;

    QByteArray swaymsg(const QStringList& args)
    {
        QProcess p;
        commeUtilisateur(p, QStringLiteral("swaymsg"), args,
                         {QStringLiteral("SWAYSOCK=") + swaySock});
        p.waitForFinished(30000);
        return p.readAll();
    }

    int vues()
    {
        return QString::fromUtf8(swaymsg({"-t", "get_tree"})).count(QLatin1String("\"app_id\""));
    }

    // A device of the backend over `bureau`, once sway has taken it as a pointer.
    QString nouveauPeripherique(const QRect& bureau)
    {
        Events::setBackend(nullptr);
        backend.reset();
        // sway forgets the old device before it takes a new one of the same name.
        if (!attendQue(
                [&] {
                    return !swaymsg({"-t", "get_inputs"}).contains(UinputBackend::NOM_PERIPHERIQUE);
                },
                20000))
            return QStringLiteral("sway still lists the old device");
        backend = std::make_unique<UinputBackend>(bureau);
        if (!backend->isAvailable())
            return backend->erreur();
        Events::setBackend(backend.get());
        if (!attendQue(
                [&] {
                    const QByteArray e = swaymsg({"-t", "get_inputs"});
                    return e.contains(UinputBackend::NOM_PERIPHERIQUE) && e.contains("\"pointer\"");
                },
                20000))
            return QStringLiteral("sway did not take the device as a pointer: ") +
                   QString::fromUtf8(swaymsg({"-t", "get_inputs"}));
        return QString();
    }

    // Moves the pointer to the global position `ici` and says which output's window saw it
    // last, and where in it; -1 if none did.
    int ouArrive(const QPoint& ici, QPointF& dans)
    {
        // libinput drops a move to where the pointer already is: first somewhere else.
        const QRect b = unionEcrans(ecrans);
        Events::deplaceCurseurPt(cv::Point(b.center().x() + 37, b.center().y() + 23));
        QTest::qWait(300);
        for (Fenetre& f : fenetres)
            f.oublie();
        Events::deplaceCurseurPt(cv::Point(ici.x(), ici.y()));
        int ou = -1;
        attendQue(
            [&] {
                for (int i = 0; i < 2; ++i) {
                    if (fenetres[i].dernierePosition(dans))
                        ou = i;
                }
                return ou >= 0;
            },
            10000);
        // Let a late line of the other window show too.
        QTest::qWait(300);
        for (int i = 0; i < 2; ++i) {
            if (fenetres[i].dernierePosition(dans))
                ou = i;
        }
        return ou;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/dev/uinput")),
                 "no /dev/uinput: this program runs inside the test VM, with uinput loaded");
        // seatd and sway keep their sockets under /run too; Wayland clients share memory
        // through /dev/shm, which the VM does not have.
        QString e = OrvTest::demarreUdev();
        QVERIFY2(e.isEmpty(), qPrintable(e));
        QVERIFY(QDir().mkpath(QStringLiteral("/dev/shm")));
        e = OrvTest::lance(QStringLiteral("mount"),
                           {"-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/dev/shm"});
        QVERIFY2(e.isEmpty(), qPrintable(e));

        seatd.setProcessChannelMode(QProcess::ForwardedChannels);
        seatd.start(QStringLiteral("seatd"), {"-u", "nobody"});
        QVERIFY2(seatd.waitForStarted(10000), "seatd (Debian's seatd) missing");
        QVERIFY2(attendQue([] { return QFile::exists(QStringLiteral("/run/seatd.sock")); }, 10000),
                 "seatd made no /run/seatd.sock");

        QVERIFY(QDir().mkpath(RUNTIME));
        e = OrvTest::lance(QStringLiteral("chown"),
                           {QStringLiteral("%1:%1").arg(UTILISATEUR), RUNTIME});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        QVERIFY(
            QFile::setPermissions(RUNTIME, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile config(QStringLiteral("/run/sway-ecrans.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // No borders nor title bars: a lone window fills its output, so that a position in it
        // is the position on that output.
        config.write("xwayland disable\n"
                     "default_border none\n"
                     "output HEADLESS-1 mode 1280x720 position 0 0\n"
                     "output HEADLESS-2 mode 1280x720 position 1280 0\n");
        config.close();

        commeUtilisateur(sway, QStringLiteral("sway"), {"-c", config.fileName()},
                         {"WLR_BACKENDS=headless,libinput", "WLR_LIBINPUT_NO_DEVICES=1",
                          "WLR_RENDERER=pixman", "WLR_HEADLESS_OUTPUTS=2",
                          "LIBSEAT_BACKEND=seatd"});
        QVERIFY2(sway.waitForStarted(10000), "sway missing");
        QVERIFY2(attendQue(
                     [&] {
                         const QDir d(RUNTIME);
                         const QStringList s = d.entryList({"sway-ipc.*.sock"}, QDir::System);
                         const QStringList w = d.entryList({"wayland-?"}, QDir::System);
                         if (s.isEmpty() || w.isEmpty())
                             return false;
                         swaySock = d.filePath(s.first());
                         waylandDisplay = w.first();
                         return true;
                     },
                     30000),
                 qPrintable(QStringLiteral("sway made no sockets: ") +
                            QString::fromLocal8Bit(sway.readAll())));

        // The screens as the desktop lays them out, the first one as the primary; sway adds
        // its outputs one by one.
        QJsonArray sorties;
        attendQue(
            [&] {
                sorties = QJsonDocument::fromJson(swaymsg({"-t", "get_outputs"})).array();
                return sorties.size() >= 2;
            },
            20000);
        for (const QJsonValue& v : sorties) {
            const QJsonObject o = v.toObject();
            const QJsonObject r = o.value(QLatin1String("rect")).toObject();
            ecrans << EcranNomme{o.value(QLatin1String("name")).toString(),
                                 QRect(r.value(QLatin1String("x")).toInt(),
                                       r.value(QLatin1String("y")).toInt(),
                                       r.value(QLatin1String("width")).toInt(),
                                       r.value(QLatin1String("height")).toInt())};
        }
        std::sort(ecrans.begin(), ecrans.end(),
                  [](const EcranNomme& a, const EcranNomme& b) { return a.nom < b.nom; });
        QVERIFY2(ecrans.size() == 2 && ecrans[0].geometrie == QRect(0, 0, 1280, 720) &&
                     ecrans[1].geometrie == QRect(1280, 0, 1280, 720),
                 qPrintable(QString::fromUtf8(swaymsg({"-t", "get_outputs"}))));

        // One window on each output.
        for (int i = 0; i < 2; ++i) {
            swaymsg({"focus", "output", ecrans[i].nom});
            commeUtilisateur(fenetres[i].wev, QStringLiteral("wev"), {},
                             {QStringLiteral("WAYLAND_DISPLAY=") + waylandDisplay});
            QVERIFY2(fenetres[i].wev.waitForStarted(10000), "wev missing");
            QVERIFY2(attendQue([&] { return vues() == i + 1; }, 20000),
                     qPrintable(QString::fromLocal8Bit(fenetres[i].wev.readAll())));
        }

        e = nouveauPeripherique(unionEcrans(ecrans));
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }

    void cleanupTestCase()
    {
        Events::setBackend(nullptr);
        backend.reset();
        for (Fenetre& f : fenetres) {
            f.wev.terminate();
            f.wev.waitForFinished(5000);
        }
        sway.terminate();
        sway.waitForFinished(10000);
        seatd.terminate();
        seatd.waitForFinished(5000);
        OrvTest::lance(QStringLiteral("udevadm"), {"control", "--exit"});
    }

    // A run set to a screen has its positions offset by that screen's place in the desktop;
    // the pointer lands there on that monitor, at the exact pixel.
    void surLEcranChoisi_data()
    {
        QTest::addColumn<QString>("ecran");
        QTest::addColumn<QPoint>("local");
        QTest::addColumn<int>("attendu");
        QTest::addRow("first, inside") << QStringLiteral("HEADLESS-1") << QPoint(871, 274) << 0;
        QTest::addRow("first, last pixel")
            << QStringLiteral("HEADLESS-1") << QPoint(1279, 719) << 0;
        QTest::addRow("second, inside") << QStringLiteral("HEADLESS-2") << QPoint(871, 274) << 1;
        QTest::addRow("second, origin") << QStringLiteral("HEADLESS-2") << QPoint(0, 0) << 1;
        QTest::addRow("second, last pixel")
            << QStringLiteral("HEADLESS-2") << QPoint(1279, 719) << 1;
        QTest::addRow("no such screen: the first")
            << QStringLiteral("HDMI-9") << QPoint(871, 274) << 0;
    }

    void surLEcranChoisi()
    {
        QFETCH(QString, ecran);
        QFETCH(QPoint, local);
        QFETCH(int, attendu);
        const QRect g = AAC::choisitEcran(ecrans, ecran);
        QPointF dans;
        const int ou = ouArrive(g.topLeft() + local, dans);
        const QString vu = QStringLiteral("landed on %1 at %2,%3")
                               .arg(ou < 0 ? QStringLiteral("no window") : ecrans[ou].nom)
                               .arg(dans.x())
                               .arg(dans.y());
        QVERIFY2(ou == attendu && std::abs(dans.x() - local.x()) < 0.5 &&
                     std::abs(dans.y() - local.y()) < 0.5,
                 qPrintable(vu));
    }

    // A device spanning only the first screen is spread by sway over the whole desktop: a move
    // meant for the first monitor lands on the other one, twice as far. What the test above
    // reads shows that fault.
    void unSeulEcranEtire()
    {
        QString e = nouveauPeripherique(ecrans[0].geometrie);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        QPointF dans;
        const int ou = ouArrive(QPoint(871, 274), dans);
        qInfo("a device over the first screen only: x = 871 landed on output %d at %g,%g", ou + 1,
              dans.x(), dans.y());
        QCOMPARE(ou, 1);
        QVERIFY2(std::abs(dans.x() + 1280 - 1742) < 1.5, qPrintable(QString::number(dans.x())));
        e = nouveauPeripherique(unionEcrans(ecrans));
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }
};

QTEST_GUILESS_MAIN(VmSwayEcrans)
#include "vm_sway_ecrans.moc"
