// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/EventCases.h"
#include "support/RecordingBackend.h"
#include "support/TestMain.h"
#include "support/XPointer.h"

#include "AAC/EE/Backends.h"
#include "AAC/EE/Events.h"
#include "AAC/EE/x11/XTestBackend.h"

#include <QTemporaryDir>

#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

using AAC::EE::Bouton;
using AAC::EE::Events;
using AAC::EE::TypeEvenement;

using Pointer = OrvTest::PointerState;

// The operations against a real X server: where the pointer ends up and which buttons the
// server holds, read back on a connection of our own.
class TestEventsXTest : public QObject {
    Q_OBJECT

    Display* dpy = nullptr;
    // The window that events are selected on and, in initTestCase, the root of the default screen.
    // The pointer positions compared in the tests are in its coordinates.
    Window root = 0;

    Pointer pointer() { return OrvTest::queryPointer(dpy); }

    // Button presses and releases the server delivered to the root window since the last call.
    QStringList buttonEvents() { return OrvTest::takeButtonEvents(dpy, true); }

private slots:
    void initTestCase()
    {
        dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        root = DefaultRootWindow(dpy);
        // The selection must be in force before any test posts an event, because the server does
        // not keep events for a client that had not yet asked for them. XSync sends the buffered
        // request and waits until the server has handled it; without it, the first events from
        // another connection could overtake the selection and be missing from the lists.
        XSelectInput(dpy, root, PointerMotionMask | ButtonPressMask | ButtonReleaseMask);
        XSync(dpy, False);
        // Passing null puts the default backend back, which the comparison below confirms. The
        // tests that go through Events therefore reach the server dpy is connected to.
        Events::setBackend(nullptr);
        QCOMPARE(Events::getBackend(), AAC::EE::XTestBackend::defaultInstance());
    }

    void cleanupTestCase()
    {
        // dpy stays null when the display could not be opened, and XCloseDisplay must not be given
        // a null pointer.
        if (dpy)
            XCloseDisplay(dpy);
    }

    void init()
    {
        const Pointer p = pointer();
        // Runs before each test row. A button still held from an earlier failure would upset the
        // mask comparisons, so the row stops here instead of failing later for a confusing reason.
        QCOMPARE(p.mask & (Button1Mask | Button3Mask), 0u);
        // Called for its side effect: it empties the queue, so that the next list holds just the
        // row's own presses and releases.
        buttonEvents();
    }

    void move_data()
    {
        QTest::addColumn<cv::Point>("p");
        QTest::addRow("inside") << cv::Point(871, 274);
        QTest::addRow("origin") << cv::Point(0, 0);
        // Coordinates start at 0, so on a 1280x800 screen the furthest pixel is 1279,799. The
        // server keeps the pointer on the screen, so a smaller one would fail this row.
        QTest::addRow("last pixel") << cv::Point(1279, 799);
        QTest::addRow("back inside") << cv::Point(17, 402);
    }

    void move()
    {
        QFETCH(cv::Point, p);
        Events::deplaceCurseurPt(p);
        const Pointer now = pointer();
        QCOMPARE(now.x, p.x);
        QCOMPARE(now.y, p.y);
        QCOMPARE(buttonEvents(), QStringList());
    }

    void pressRelease_data()
    {
        QTest::addColumn<bool>("left");
        QTest::addColumn<unsigned int>("mask");
        QTest::addColumn<int>("xButton");
        // X numbers the left button 1 and the right one 3, as 2 is the middle one. The cast gives
        // the value the exact type of its column, which QtTest checks when the row is filled.
        QTest::addRow("left") << true << unsigned(Button1Mask) << 1;
        QTest::addRow("right") << false << unsigned(Button3Mask) << 3;
    }

    // The press lands at its own position even though the pointer was elsewhere; a drag moves
    // the pointer with the button held; the release lets it go.
    void pressRelease()
    {
        QFETCH(bool, left);
        QFETCH(unsigned int, mask);
        QFETCH(int, xButton);
        // Parks the pointer away from 300,200, so that the position check after the press can't
        // pass by accident.
        Events::deplaceCurseurPt(cv::Point(5, 5));

        left ? Events::clickGaucheDown(cv::Point(300, 200))
             : Events::clickDroitDown(cv::Point(300, 200));
        Pointer p = pointer();
        QCOMPARE(p.x, 300);
        QCOMPARE(p.y, 200);
        QCOMPARE(p.mask & (Button1Mask | Button3Mask), mask);

        left ? Events::glisseCurseurGauchePt(cv::Point(340, 260))
             : Events::glisseCurseurDroitPt(cv::Point(340, 260));
        p = pointer();
        QCOMPARE(p.x, 340);
        QCOMPARE(p.y, 260);
        QCOMPARE(p.mask & (Button1Mask | Button3Mask), mask);

        // The release is given a point the drag never reached: 350,270 after 340,260. It has to
        // move the pointer as well as let the button go, and the event must carry the new
        // position.
        left ? Events::clickGaucheUp(cv::Point(350, 270))
             : Events::clickDroitUp(cv::Point(350, 270));
        p = pointer();
        QCOMPARE(p.x, 350);
        QCOMPARE(p.y, 270);
        QCOMPARE(p.mask & (Button1Mask | Button3Mask), 0u);

        const QString b = QString::number(xButton);
        QCOMPARE(buttonEvents(),
                 QStringList({"press " + b + " 300,200", "release " + b + " 350,270"}));
    }

    void doubleClick()
    {
        Events::deplaceCurseurPt(cv::Point(5, 5));
        Events::doubleClick(cv::Point(640, 123));
        const Pointer p = pointer();
        QCOMPARE(p.x, 640);
        QCOMPARE(p.y, 123);
        QCOMPARE(p.mask & (Button1Mask | Button3Mask), 0u);
        // Two complete pairs at one position. The mask check above sees just the final state, so a
        // single click would pass it; this list is what tells the two apart.
        QCOMPARE(buttonEvents(), QStringList({"press 1 640,123", "release 1 640,123",
                                              "press 1 640,123", "release 1 640,123"}));
    }

    // The table of cases every backend runs, read back from the server's own events.
    void eventCases_data() { OrvTest::addEventCaseRows(); }

    void eventCases()
    {
        QFETCH(cv::Point, start);
        QFETCH(OrvTest::EventCalls, calls);
        QFETCH(QStringList, expected);
        // The expected events of the table hold for one screen size, so a server of another size
        // is reported here and not as a puzzling difference in the events.
        QCOMPARE(QSize(DisplayWidth(dpy, 0), DisplayHeight(dpy, 0)), OrvTest::eventCaseScreen());
        Events::deplaceCurseurPt(start);
        // Throws away the motion caused by going to the start point, which is not part of the
        // case.
        OrvTest::takePointerEvents(dpy);
        Pointer at = pointer();
        QCOMPARE(at.x, start.x);
        QCOMPARE(at.y, start.y);
        calls();
        QCOMPARE(OrvTest::takePointerEvents(dpy, &at), expected);
        QCOMPARE(pointer().mask & (Button1Mask | Button3Mask), 0u);
    }

    // A working display prints nothing; a backend naming another display works there too.
    void quietWithDisplayAndNamedDisplay()
    {
        // Created before the named backend, so anything printed while that one is constructed
        // counts too.
        OrvTest::CoutRecorder console;
        AAC::EE::XTestBackend named(qgetenv("DISPLAY"));
        QVERIFY(named.isAvailable());
        QVERIFY(Events::getBackend()->isAvailable());
        // The two backends take turns, at 77,88, then 78,89, then 79,90. The pointer ends at 79,90
        // only if the last move reaches the server after the one before it.
        named.postMouseEvent(TypeEvenement::MOUSE_MOVED, {77, 88}, Bouton::DROIT);
        Events::deplaceCurseurPt(cv::Point(78, 89));
        named.postMouseEvent(TypeEvenement::MOUSE_MOVED, {79, 90}, Bouton::DROIT);
        const Pointer p = pointer();
        QCOMPARE(p.x, 79);
        QCOMPARE(p.y, 90);
        QCOMPARE(console.lines(), QStringList());
    }

    // A server without the XTEST extension: events are dropped and one line says why.
    void serverWithoutXTest()
    {
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        QTemporaryDir tmp;
        pid_t pid = OrvTest::spawn({"Xvfb", "-displayfd", QString::number(fds[1]), "-extension",
                                    "XTEST", "-nolisten", "tcp", "-screen", "0", "320x240x24"},
                                   QString(), tmp.filePath("xvfb.log"));
        // The child now holds the only write end. If it dies early, the pipe reports end of file
        // and the loop stops at once instead of waiting out the 20 seconds.
        close(fds[1]);
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        QDeadlineTimer deadline(20000);
        // The display number is complete once its newline arrives, as a read may return just part
        // of it. Polling in slices of 200 ms lets the deadline be checked while nothing comes.
        while (!number.contains('\n') && !deadline.hasExpired() && poll(&p, 1, 200) >= 0) {
            char buf[16];
            if (p.revents & (POLLIN | POLLHUP)) {
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                number.append(buf, int(n));
            }
        }
        close(fds[0]);
        // For example, "7" and a newline become ":7".
        const QByteArray name = ":" + number.trimmed();
        if (number.trimmed().isEmpty()) {
            OrvTest::killAndReap(pid);
            QFAIL("the second Xvfb did not start");
        }

        OrvTest::CoutRecorder console;
        {
            // The inner block ends the backend's life before its server is killed, since Xlib by
            // default exits the whole process when a connection in use breaks.
            AAC::EE::XTestBackend backend(name);
            QVERIFY(!backend.isAvailable());
            backend.postMouseEvent(TypeEvenement::MOUSE_MOVED, {10, 10}, Bouton::DROIT);
            backend.postMouseEvent(TypeEvenement::LEFT_MOUSE_DOWN, {10, 10}, Bouton::GAUCHE);
            backend.postLegacyButton({10, 10}, false);
        }
        OrvTest::killAndReap(pid);
        // Three events were posted through two different methods, yet the line must appear exactly
        // once.
        QCOMPARE(console.lines(),
                 QStringList{"Evenements souris ignores, extension XTEST absente : " +
                             QString::fromLatin1(name)});
    }
};

ORVANE_X_TEST_MAIN(TestEventsXTest, false)
#include "test_events_xtest.moc"
