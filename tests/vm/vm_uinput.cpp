// SPDX-License-Identifier: GPL-3.0-or-later
// The uinput backend against a real kernel: this program runs inside the test VM (see
// tests/vm/CMakeLists.txt), with the kernel's uinput and evdev modules loaded, and reads back
// what the backend wrote from the device's own event node through libevdev.

#include "support/EventCases.h"

#include "AAC/EE/Events.h"
#include "AAC/EE/uinput/UinputBackend.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <libevdev/libevdev.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using AAC::EE::Bouton;
using AAC::EE::Events;
using AAC::EE::TypeEvenement;
using AAC::EE::UinputBackend;

namespace {

// One event node opened for reading, through libevdev.
class Noeud {
public:
    explicit Noeud(const QString& chemin)
    {
        fd = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && libevdev_new_from_fd(fd, &dev) < 0)
            dev = nullptr;
    }
    ~Noeud()
    {
        if (dev)
            libevdev_free(dev);
        if (fd >= 0)
            ::close(fd);
    }
    Noeud(const Noeud&) = delete;
    Noeud& operator=(const Noeud&) = delete;

    libevdev* get() const { return dev; }
    QString nom() const { return dev ? QString::fromUtf8(libevdev_get_name(dev)) : QString(); }

    // Everything readable now, as "EV_ABS ABS_X 300"; a dropped or failed read says so.
    QStringList brut()
    {
        QStringList out;
        input_event ev;
        while (suivant(ev, out))
            out << texte(ev);
        return out;
    }

    // Everything readable now, in the words of the shared case table: a group that moved the
    // pointer is one move; a button says where the pointer was (libevdev keeps the axes' state).
    QStringList decrit()
    {
        QStringList out;
        bool bouge = false;
        input_event ev;
        auto position = [&](int code) { return libevdev_get_event_value(dev, EV_ABS, code); };
        while (suivant(ev, out)) {
            if (ev.type == EV_ABS && (ev.code == ABS_X || ev.code == ABS_Y)) {
                bouge = true;
                continue;
            }
            if (bouge && (ev.type != EV_SYN || ev.code == SYN_REPORT)) {
                out << OrvTest::describeMove(position(ABS_X), position(ABS_Y));
                bouge = false;
            }
            if (ev.type == EV_KEY && (ev.code == BTN_LEFT || ev.code == BTN_RIGHT))
                out << OrvTest::describeButton(ev.value == 1, ev.code == BTN_LEFT, position(ABS_X),
                                               position(ABS_Y));
            else if (!(ev.type == EV_SYN && ev.code == SYN_REPORT))
                out << QStringLiteral("unexpected ") + texte(ev);
        }
        return out;
    }

private:
    // The next event readable now; false at the end, or after a failed read, which `out` notes.
    bool suivant(input_event& ev, QStringList& out)
    {
        const int rc = libevdev_next_event(dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS)
            return true;
        if (rc != -EAGAIN)
            out << QStringLiteral("read failed: %1").arg(rc);
        return false;
    }

    static QString texte(const input_event& ev)
    {
        return QStringLiteral("%1 %2 %3")
            .arg(libevdev_event_type_get_name(ev.type),
                 libevdev_event_code_get_name(ev.type, ev.code))
            .arg(ev.value);
    }

    int fd = -1;
    libevdev* dev = nullptr;
};

// The event nodes whose device carries the given name.
QStringList noeudsNommes(const QString& nom)
{
    QStringList out;
    const QDir input(QStringLiteral("/dev/input"));
    for (const QString& n : input.entryList({QStringLiteral("event*")}, QDir::System)) {
        Noeud noeud(input.filePath(n));
        if (noeud.nom() == nom)
            out << input.filePath(n);
    }
    return out;
}

// The kernel's mixer of every mouse (/dev/input/mice) outlives any one device: it shows the
// buttons the kernel releases when a device goes, after which the device's own event node
// only answers that it is gone.
class Souris {
public:
    Souris() : fd(::open("/dev/input/mice", O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Souris()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool ouverte() const { return fd >= 0; }

    // The buttons held as of the last packet readable now (bit 0 left, 1 right, 2 middle), or
    // `avant` when nothing changed since the last call.
    int boutons(int avant)
    {
        unsigned char paquet[3];
        while (::read(fd, paquet, sizeof paquet) == sizeof paquet)
            avant = paquet[0] & 0x07;
        return avant;
    }

private:
    int fd;
};

} // namespace

class VmUinput : public QObject {
    Q_OBJECT

    std::unique_ptr<UinputBackend> backend;
    std::unique_ptr<Noeud> lu;

    // Puts the pointer at the current row's start, forgets what that sent, makes the row's calls.
    void rejoue()
    {
        QFETCH(cv::Point, start);
        QFETCH(OrvTest::EventCalls, calls);
        Events::deplaceCurseurPt(start);
        lu->brut();
        calls();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/dev/uinput")),
                 "no /dev/uinput: this program runs inside the test VM, with uinput loaded");
        backend = std::make_unique<UinputBackend>(OrvTest::eventCaseScreen());
        QVERIFY2(backend->isAvailable(), qPrintable(backend->erreur()));
        QCOMPARE(backend->erreur(), QString());
        QCOMPARE(backend->codeErreur(), 0);
        Events::setBackend(backend.get());

        const QStringList noeuds = noeudsNommes(QString::fromUtf8(UinputBackend::NOM_PERIPHERIQUE));
        QCOMPARE(noeuds, QStringList{backend->noeud()});
        lu = std::make_unique<Noeud>(noeuds.first());
        QVERIFY(lu->get());
    }

    void cleanupTestCase()
    {
        Events::setBackend(nullptr);
        lu.reset();
        backend.reset();
    }

    // An absolute mouse over the screen's pixels, with nothing that would make udev or
    // libinput take it for a touchscreen or a tablet pen.
    void device()
    {
        libevdev* d = lu->get();
        QCOMPARE(QString::fromUtf8(libevdev_get_name(d)),
                 QStringLiteral("Orvane pointeur virtuel"));
        QCOMPARE(libevdev_get_id_bustype(d), BUS_VIRTUAL);

        QStringList types, codes;
        for (unsigned int t = 0; t <= EV_MAX; ++t) {
            if (!libevdev_has_event_type(d, t) || t == EV_SYN)
                continue;
            types << libevdev_event_type_get_name(t);
            for (unsigned int c = 0; c <= unsigned(libevdev_event_type_get_max(t)); ++c)
                if (libevdev_has_event_code(d, t, c))
                    codes << libevdev_event_code_get_name(t, c);
        }
        QCOMPARE(types, (QStringList{"EV_KEY", "EV_ABS"}));
        QCOMPARE(codes, (QStringList{"BTN_LEFT", "BTN_RIGHT", "BTN_MIDDLE", "ABS_X", "ABS_Y"}));
        for (unsigned int p = 0; p <= INPUT_PROP_MAX; ++p)
            QVERIFY2(!libevdev_has_property(d, p), libevdev_property_get_name(p));

        const input_absinfo* x = libevdev_get_abs_info(d, ABS_X);
        const input_absinfo* y = libevdev_get_abs_info(d, ABS_Y);
        QVERIFY(x && y);
        QCOMPARE(x->minimum, 0);
        QCOMPARE(x->maximum, 1279);
        QCOMPARE(y->minimum, 0);
        QCOMPARE(y->maximum, 799);
    }

    // A desktop of several screens, one left of and above the primary one: the device's axes
    // span their union and a global position lands at its place in it.
    void bureau_data()
    {
        QTest::addColumn<QPoint>("global");
        QTest::addColumn<QPoint>("axes");
        QTest::addRow("desktop's top left") << QPoint(-800, -200) << QPoint(0, 0);
        QTest::addRow("primary's origin") << QPoint(0, 0) << QPoint(800, 200);
        QTest::addRow("desktop's last pixel") << QPoint(1279, 799) << QPoint(2079, 999);
        QTest::addRow("beyond it") << QPoint(5000, -900) << QPoint(2079, 0);
    }

    void bureau()
    {
        QFETCH(QPoint, global);
        QFETCH(QPoint, axes);
        UinputBackend b(QRect(-800, -200, 2080, 1000));
        QVERIFY2(b.isAvailable(), qPrintable(b.erreur()));
        Noeud n(b.noeud());
        QVERIFY(n.get());
        const input_absinfo* x = libevdev_get_abs_info(n.get(), ABS_X);
        const input_absinfo* y = libevdev_get_abs_info(n.get(), ABS_Y);
        QVERIFY(x && y);
        QCOMPARE(QPoint(x->maximum, y->maximum), QPoint(2079, 999));
        // From elsewhere first: the kernel leaves out an axis that did not change.
        b.postMouseEvent(AAC::EE::TypeEvenement::MOUSE_MOVED, {300.0, 300.0},
                         AAC::EE::Bouton::DROIT);
        n.brut();
        b.postMouseEvent(AAC::EE::TypeEvenement::MOUSE_MOVED,
                         {double(global.x()), double(global.y())}, AAC::EE::Bouton::DROIT);
        QCOMPARE(n.brut(), (QStringList{QStringLiteral("EV_ABS ABS_X %1").arg(axes.x()),
                                        QStringLiteral("EV_ABS ABS_Y %1").arg(axes.y()),
                                        QStringLiteral("EV_SYN SYN_REPORT 0")}));
    }

    void eventCases_data() { OrvTest::addEventCaseRows(); }

    void eventCases()
    {
        rejoue();
        QFETCH(QStringList, expected);
        QCOMPARE(lu->decrit(), expected);
        QCOMPARE(libevdev_get_event_value(lu->get(), EV_KEY, BTN_LEFT), 0);
        QCOMPARE(libevdev_get_event_value(lu->get(), EV_KEY, BTN_RIGHT), 0);
    }

    // What the device itself sends: each event one group closed by SYN_REPORT, a move both
    // axes (the kernel leaves out an axis that did not change), a button alone.
    void groups_data()
    {
        QTest::addColumn<cv::Point>("start");
        QTest::addColumn<OrvTest::EventCalls>("calls");
        QTest::addColumn<QStringList>("expected");
        const QString syn = QStringLiteral("EV_SYN SYN_REPORT 0");
        QTest::newRow("move") << cv::Point(5, 5) << OrvTest::EventCalls([] {
            Events::deplaceCurseurPt(cv::Point(871, 274));
        }) << QStringList{"EV_ABS ABS_X 871", "EV_ABS ABS_Y 274", syn};
        QTest::newRow("one axis") << cv::Point(871, 274) << OrvTest::EventCalls([] {
            Events::deplaceCurseurPt(cv::Point(10, 274));
        }) << QStringList{"EV_ABS ABS_X 10", syn};
        QTest::newRow("right press and release") << cv::Point(5, 5) << OrvTest::EventCalls([] {
            Events::clickDroitDown(cv::Point(20, 30));
            Events::clickDroitUp(cv::Point(20, 30));
        }) << QStringList{"EV_ABS ABS_X 20",
                          "EV_ABS ABS_Y 30",
                          syn,
                          "EV_KEY BTN_RIGHT 1",
                          syn,
                          "EV_KEY BTN_RIGHT 0",
                          syn};
        QTest::newRow("double click") << cv::Point(20, 30) << OrvTest::EventCalls([] {
            Events::doubleClick(cv::Point(20, 30));
        }) << QStringList{"EV_KEY BTN_LEFT 1", syn, "EV_KEY BTN_LEFT 0", syn,
                          "EV_KEY BTN_LEFT 1", syn, "EV_KEY BTN_LEFT 0", syn};
        QTest::newRow("left drag") << cv::Point(5, 5) << OrvTest::EventCalls([] {
            Events::glisseCurseurGauchePt(cv::Point(0, 799));
        }) << QStringList{"EV_ABS ABS_X 0", "EV_ABS ABS_Y 799", syn};
    }

    void groups()
    {
        rejoue();
        QFETCH(QStringList, expected);
        QCOMPARE(lu->brut(), expected);
    }

    // When the device goes with buttons held, by its destructor or because the process was
    // killed, the kernel releases them, and the device's node goes too.
    void releaseWhenGone_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("destroyed") << false;
        QTest::newRow("process killed") << true;
    }

    void releaseWhenGone()
    {
        QFETCH(bool, killed);
        Souris souris;
        QVERIFY(souris.ouverte());
        int boutons = souris.boutons(0);
        QCOMPARE(boutons, 0);

        QString noeud;
        pid_t enfant = -1;
        std::unique_ptr<UinputBackend> second;
        auto presse = [](UinputBackend& b) {
            b.postMouseEvent(TypeEvenement::MOUSE_MOVED, {400, 300}, Bouton::DROIT);
            b.postMouseEvent(TypeEvenement::LEFT_MOUSE_DOWN, {400, 300}, Bouton::GAUCHE);
            b.postMouseEvent(TypeEvenement::RIGHT_MOUSE_DOWN, {400, 300}, Bouton::DROIT);
        };
        if (!killed) {
            second = std::make_unique<UinputBackend>(OrvTest::eventCaseScreen());
            QVERIFY2(second->isAvailable(), qPrintable(second->erreur()));
            noeud = second->noeud();
            presse(*second);
        } else {
            int tube[2];
            QCOMPARE(::pipe(tube), 0);
            enfant = ::fork();
            QVERIFY(enfant >= 0);
            if (enfant == 0) {
                // The child makes its own device, presses, says where its node is, and waits
                // to be killed.
                ::close(tube[0]);
                UinputBackend b(OrvTest::eventCaseScreen());
                presse(b);
                const QByteArray n = b.noeud().toLocal8Bit() + '\n';
                if (!b.isAvailable() || ::write(tube[1], n.constData(), n.size()) != n.size())
                    ::_exit(1);
                for (;;)
                    ::pause();
            }
            ::close(tube[1]);
            QByteArray recu;
            char c;
            while (::read(tube[0], &c, 1) == 1 && c != '\n')
                recu += c;
            ::close(tube[0]);
            noeud = QString::fromLocal8Bit(recu);
        }
        QVERIFY2(noeud.startsWith(QStringLiteral("/dev/input/event")), qPrintable(noeud));
        QVERIFY(QFile::exists(noeud));
        boutons = souris.boutons(boutons);
        QCOMPARE(boutons, 0x3);

        Noeud avantFin(noeud);
        QVERIFY(avantFin.get());
        if (!killed) {
            second.reset();
        } else {
            QCOMPARE(::kill(enfant, SIGKILL), 0);
            int status = 0;
            QCOMPARE(::waitpid(enfant, &status, 0), enfant);
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        QCOMPARE(souris.boutons(boutons), 0);
        QCOMPARE(avantFin.brut(), QStringList{QStringLiteral("read failed: %1").arg(-ENODEV)});
        QVERIFY(!QFile::exists(noeud));
        // The program's own device is still there and holds nothing.
        QCOMPARE(noeudsNommes(QString::fromUtf8(UinputBackend::NOM_PERIPHERIQUE)),
                 QStringList{backend->noeud()});
    }
};

QTEST_GUILESS_MAIN(VmUinput)
#include "vm_uinput.moc"
