// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/XSession.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace OrvTest {

namespace {

// Runs a private Xvfb, an optional trayer and other programs as child processes. The XSession
// constructor forks Xvfb, reads the display number from a pipe and only then starts the tray on
// that display; the destructor stops them in reverse. Each child runs childSetup between fork and
// exec, as the death signal is not inherited through fork but survives an ordinary exec. That
// signal follows the thread that forked, so children should be started from a thread that lasts as
// long as they are needed. A pid of -1 means no child, which killAndReap restores.
void childSetup()
{
    // The child must not outlive the test, whatever happens to the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The result points into the byte arrays of parts, which must stay alive and unchanged until exec.
// The closing null is how execvp finds the end.
std::vector<char*> toArgv(const QList<QByteArray>& parts)
{
    std::vector<char*> argv;
    for (const QByteArray& p : parts)
        argv.push_back(const_cast<char*>(p.constData()));
    argv.push_back(nullptr);
    return argv;
}

// A tray host announces itself by owning this selection for screen 0. Opening a connection for
// each look also makes a server that cannot be reached count as no tray.
bool trayOwned(const QString& display)
{
    Display* dpy = XOpenDisplay(display.toLocal8Bit().constData());
    if (!dpy)
        return false;
    Atom sel = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
    const bool owned = XGetSelectionOwner(dpy, sel) != None;
    XCloseDisplay(dpy);
    return owned;
}

} // namespace

// The first argument is the program, looked up in PATH. A program that cannot be run still gives a
// valid pid and shows up as exit status 127; -1 means that fork failed. An empty display leaves
// the inherited DISPLAY as it is.
pid_t spawn(const QStringList& args, const QString& display, const QString& logFile)
{
    QList<QByteArray> parts;
    for (const QString& a : args)
        parts << a.toLocal8Bit();
    const QByteArray disp = display.toLocal8Bit();
    const QByteArray log = logFile.toLocal8Bit();
    pid_t pid = fork();
    if (pid == 0) {
        childSetup();
        if (!disp.isEmpty())
            setenv("DISPLAY", disp.constData(), 1);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (!log.isEmpty()) {
            int fd = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
        }
        std::vector<char*> argv = toArgv(parts);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the test, which must not run
        // or be written a second time.
        _exit(127);
    }
    return pid;
}

pid_t spawnReading(const QStringList& args, const QStringList& env, int* output,
                   const QString& errorLog)
{
    *output = -1;
    QList<QByteArray> parts;
    for (const QString& a : args)
        parts << a.toLocal8Bit();
    QList<QByteArray> variables;
    for (const QString& v : env)
        variables << v.toLocal8Bit();
    // Ready before fork: the child of a threaded process should not allocate.
    std::vector<char*> assignments;
    // putenv keeps the pointer instead of copying the text, so variables must live until exec. The
    // list needs no closing null, as it is walked by a range loop.
    for (const QByteArray& v : variables)
        assignments.push_back(const_cast<char*>(v.constData()));
    std::vector<char*> argv = toArgv(parts);
    const QByteArray log = errorLog.toLocal8Bit();
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        childSetup();
        close(fds[0]);
        // glibc's putenv removes a variable given without '='.
        for (char* v : assignments)
            putenv(v);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(fds[1], 1);
        close(fds[1]);
        if (!log.isEmpty()) {
            int fd = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                dup2(fd, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held the write end, the reader would never see end of file after the child
    // exits.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    *output = fds[0];
    return pid;
}

// Reads byte by byte so that whatever follows the line feed stays in the pipe for the caller. End
// of file or a timeout drops a partial line, and an empty line looks the same as no line. Polling
// in 200 ms slices lets the wait run over by about that much.
QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray text;
    pollfd p{fd, POLLIN, 0};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (poll(&p, 1, 200) > 0) {
            char c;
            if (read(fd, &c, 1) != 1)
                break;
            if (c == '\n')
                return text;
            text.append(c);
        }
    }
    return QByteArray();
}

void killAndReap(pid_t& pid)
{
    // More than a shortcut: kill with 0 or -1 would signal the test's own process group or every
    // process it may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    QElapsedTimer t;
    t.start();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        // After 3 s without an exit the child is killed outright; the blocking waitpid then
        // collects it so that no zombie stays.
        if (t.elapsed() > 3000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
    pid = -1;
}

XSession::XSession(bool withTray, int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0) {
        failure = QStringLiteral("pipe failed");
        return;
    }
    // pipe() descriptors stay open across exec, so Xvfb can write to the same number that it is
    // given as text after -displayfd.
    const QByteArray fdText = QByteArray::number(fds[1]);
    const QByteArray screen = QByteArray::number(width) + "x" + QByteArray::number(height) + "x24";
    xvfb = fork();
    if (xvfb == 0) {
        childSetup();
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.constData(), "-screen", "0", screen.constData(),
               "-nolisten", "tcp", "-noreset", "+extension", "XTEST", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy closed, an Xvfb that exits early ends readLine at once instead of after the
    // full 20 s.
    close(fds[1]);
    if (xvfb < 0) {
        close(fds[0]);
        failure = QStringLiteral("fork failed");
        return;
    }
    // Xvfb writes the display number it chose once it accepts connections.
    const QByteArray number = readLine(fds[0], 20000).trimmed();
    close(fds[0]);
    if (number.isEmpty()) {
        failure = QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
        killAndReap(xvfb);
        return;
    }
    name = QStringLiteral(":") + QString::fromLatin1(number);
    // startTray sets its own message when trayer exits, and this one covers the timeout. isUp()
    // stays true when only the tray failed, so a test that needs the tray must look at error().
    if (withTray && !startTray() && failure.isEmpty())
        failure = QStringLiteral("trayer did not take the tray selection");
}

XSession::~XSession()
{
    // The tray is a client of the server, so it goes first, while its display still exists.
    stopTray();
    killAndReap(xvfb);
}

bool XSession::startTray()
{
    if (tray > 0)
        return true;
    tray = spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"),
                  QStringLiteral("--align"), QStringLiteral("right"), QStringLiteral("--widthtype"),
                  QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("160"),
                  QStringLiteral("--heighttype"), QStringLiteral("pixel"),
                  QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                  QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false")},
                 name);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        if (trayOwned(name))
            return true;
        int status = 0;
        // This waitpid has already reaped the child, so the pid is cleared to keep stopTray from
        // signalling a number the system may reuse. After a timeout tray keeps its pid, and
        // stopTray ends it.
        if (waitpid(tray, &status, WNOHANG) == tray) {
            tray = -1;
            failure = QStringLiteral("trayer exited at once (is the trayer package installed?)");
            return false;
        }
        QThread::msleep(20);
    }
    return false;
}

void XSession::stopTray()
{
    killAndReap(tray);
}

} // namespace OrvTest
