// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WaylandSession.h"

#include "support/XSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace OrvTest {

namespace {

// True once something accepts connections on the socket.
bool accepts(const QString& path)
{
    const QByteArray p = path.toLocal8Bit();
    sockaddr_un address{};
    // The path needs room for its closing zero, which the zeroed structure supplies: with Linux's
    // 108-byte sun_path, 107 bytes fit and 108 do not.
    if (p.size() >= int(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, p.constData(), size_t(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

// Returns as soon as weston's socket accepts a connection, or with the reason in `failure` once a
// step fails or about 20 s have passed.
WaylandSession::WaylandSession(int width, int height) : w(width), h(height)
{
    dir = std::make_unique<QTemporaryDir>();
    // Wayland clients refuse a runtime folder that others may read.
    if (!dir->isValid() || chmod(dir->path().toLocal8Bit().constData(), 0700) != 0) {
        failure = QStringLiteral("cannot make a runtime folder for weston");
        return;
    }
    static std::atomic<int> count{0};
    // The pid separates test programs running side by side, and the counter separates sessions
    // within one: the second session of process 1234 is "orvane-1234-2".
    name = QStringLiteral("orvane-%1-%2").arg(getpid()).arg(++count);
    log = dir->path() + QStringLiteral("/weston.log");
    int output = -1;
    // The proto scope logs every request of every client: how the test sees windows.
    weston =
        spawnReading({QStringLiteral("weston"), QStringLiteral("--backend=headless-backend.so"),
                      QStringLiteral("--socket=") + name, QStringLiteral("--width=%1").arg(width),
                      QStringLiteral("--height=%1").arg(height), QStringLiteral("--use-pixman"),
                      QStringLiteral("--idle-time=0"), QStringLiteral("--logger-scopes=log,proto"),
                      QStringLiteral("--log=") + log},
                     {QStringLiteral("XDG_RUNTIME_DIR=") + dir->path(), QStringLiteral("DISPLAY"),
                      QStringLiteral("WAYLAND_DISPLAY")},
                     &output, dir->path() + QStringLiteral("/weston.err"));
    // Nothing is read from this descriptor; the log and the error text are taken from files in the
    // runtime folder.
    if (output >= 0)
        close(output);
    if (weston <= 0) {
        failure = QStringLiteral("cannot start weston");
        return;
    }
    const QString socketPath = dir->path() + QLatin1Char('/') + name;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        // Connecting is a stronger test than looking for the socket file, which can exist before
        // the server listens.
        if (accepts(socketPath))
            return;
        int status = 0;
        // Catches an early exit without blocking, so that a weston that cannot run is reported at
        // once and not after 20 s.
        if (waitpid(weston, &status, WNOHANG) == weston) {
            // waitpid() has already reaped the child and its pid may be reused, so it is forgotten
            // before the destructor runs.
            weston = -1;
            QFile err(dir->path() + QStringLiteral("/weston.err"));
            err.open(QIODevice::ReadOnly);
            failure = QStringLiteral("weston exited at once (are the weston and qt6-wayland "
                                     "packages installed?): ") +
                      QString::fromLocal8Bit(err.readAll()).trimmed();
            return;
        }
        QThread::msleep(20);
    }
    failure = QStringLiteral("weston's socket %1 accepts no connection").arg(socketPath);
    killAndReap(weston);
}

WaylandSession::~WaylandSession()
{
    killAndReap(weston);
}

QString WaylandSession::runtimeDir() const
{
    return dir ? dir->path() : QString();
}

// Must run before the QApplication is built, since Qt chooses its platform then. Programs started
// afterwards inherit the same settings.
void WaylandSession::applyToEnvironment() const
{
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", name.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "wayland");
    qunsetenv("DISPLAY");
}

QString WaylandSession::logText() const
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Replays the whole log on each call. get_xdg_surface ties an xdg_surface to its wl_surface,
// get_toplevel adds a window, and later requests update that window through the maps. Destroyed
// windows stay in the list, marked as such.
QList<WaylandWindow> WaylandSession::windows() const
{
    // "client 0x55cb rq xdg_toplevel@14.set_title("Calibrage")"
    static const QRegularExpression request(
        QStringLiteral(R"(\[proto\] client (\S+) rq (\w+)@(\d+)\.(\w+)\((.*)\)\s*$)"));
    // The type may be logged as [unknown], so only the number is captured: "new id xdg_surface@21"
    // gives 21.
    static const QRegularExpression newId(QStringLiteral(R"(new id (?:\w+|\[unknown\])@(\d+))"));
    static const QRegularExpression surfaceArg(QStringLiteral(R"(wl_surface@(\d+))"));

    QList<WaylandWindow> list;
    // Per client: the surface of each xdg_surface, the window of each toplevel and of each
    // surface; ids come back after a destroy, so each new toplevel takes its id afresh.
    QHash<QString, QString> surfaceOfXdg;
    // These hold positions in the list, not pointers, because appending a window may move the
    // others.
    QHash<QString, int> windowOfToplevel;
    QHash<QString, int> windowOfSurface;
    // Remembers whether the surface's latest attach brought a buffer; nothing is shown until a
    // commit follows.
    QHash<QString, bool> bufferAttached;
    for (const QString& line : logText().split(QLatin1Char('\n'))) {
        const auto m = request.match(line);
        if (!m.hasMatch())
            continue;
        const QString client = m.captured(1);
        // Object ids are unique only within one client, so the keys join the two: "0x55cb 14".
        const QString object = client + QLatin1Char(' ') + m.captured(3);
        const QString type = m.captured(2);
        const QString method = m.captured(4);
        const QString args = m.captured(5);
        if (type == QLatin1String("xdg_wm_base") && method == QLatin1String("get_xdg_surface")) {
            const QString xdg = client + QLatin1Char(' ') + newId.match(args).captured(1);
            // For client 0x55cb, "new id xdg_surface@21, wl_surface@17" stores "0x55cb 21" ->
            // "0x55cb 17".
            surfaceOfXdg[xdg] = client + QLatin1Char(' ') + surfaceArg.match(args).captured(1);
        } else if (type == QLatin1String("xdg_surface") &&
                   method == QLatin1String("get_toplevel")) {
            const QString toplevel = client + QLatin1Char(' ') + newId.match(args).captured(1);
            WaylandWindow window;
            window.client = client;
            list << window;
            windowOfToplevel[toplevel] = int(list.size()) - 1;
            // From here on, attach and commit requests on the wl_surface find this window without
            // going through the xdg_surface.
            windowOfSurface[surfaceOfXdg.value(object)] = int(list.size()) - 1;
        } else if (type == QLatin1String("xdg_toplevel") && windowOfToplevel.contains(object)) {
            // The title argument is logged in quotes, so the first and last characters are cut:
            // the 11 characters of "Calibrage" with its quotes become 9.
            WaylandWindow& window = list[windowOfToplevel[object]];
            if (method == QLatin1String("set_title") && args.size() >= 2)
                window.title = args.mid(1, args.size() - 2);
            else if (method == QLatin1String("destroy")) {
                window.destroyed = true;
                // Dropping the id keeps requests on a later object that reuses it from changing
                // this window.
                windowOfToplevel.remove(object);
            }
        } else if (type == QLatin1String("wl_surface") && windowOfSurface.contains(object)) {
            // A commit counts as drawing only with a buffer attached: the first, empty commit of a
            // new window does not set `drawn`, nor does one after attach(nil). Once set, `drawn`
            // stays true.
            if (method == QLatin1String("attach"))
                bufferAttached[object] = !args.startsWith(QLatin1String("nil"));
            else if (method == QLatin1String("commit") && bufferAttached.value(object))
                list[windowOfSurface[object]].drawn = true;
            else if (method == QLatin1String("destroy"))
                windowOfSurface.remove(object);
        }
    }
    return list;
}

} // namespace OrvTest
