// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/VmModules.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace OrvTest {

namespace {
// Loads and removes kernel modules by direct system calls, and runs the programs that set up udev.
// The functions return an empty string on success and otherwise a readable reason, so callers can
// chain the steps and stop at the first non-empty result.
QString raison(const char* what, const QString& name, int e)
{
    return QStringLiteral("%1 %2: %3").arg(what, name, QString::fromLocal8Bit(std::strerror(e)));
}
} // namespace

QString chargeModule(const QString& name, const QString& parameters)
{
    const QByteArray dir = qgetenv("ORVANE_VM_MODULES");
    if (dir.isEmpty())
        return QStringLiteral("ORVANE_VM_MODULES is not set: not inside the test VM");
    const QByteArray path = dir + '/' + QFile::encodeName(name) + ".ko";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return raison("cannot open", QString::fromLocal8Bit(path), errno);
    const long rc = ::syscall(SYS_finit_module, fd, parameters.toLocal8Bit().constData(), 0);
    // Saved at once, because close() may overwrite errno before the message is made.
    const int e = errno;
    ::close(fd);
    return rc == 0 ? QString() : raison("cannot load", name, e);
}

QString retireModule(const QString& name)
{
    // With O_NONBLOCK the call fails at once on a module in use.
    const long rc = ::syscall(SYS_delete_module, name.toLocal8Bit().constData(), O_NONBLOCK);
    return rc == 0 ? QString() : raison("cannot remove", name, errno);
}

QString lance(const QString& programme, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, args);
    // The exit code means something only after a normal exit, so it is tested last. On a timeout,
    // the QProcess destructor kills the program.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 %2 failed: %3")
            .arg(programme, args.join(' '), QString::fromLocal8Bit(p.readAll()));
    return QString();
}

QString demarreUdev()
{
    QString e = lance(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "mode=755", "tmpfs", "/run"});
    if (!e.isEmpty())
        return e;
    if (!QDir().mkpath(QStringLiteral("/run/udev")))
        return QStringLiteral("cannot make /run/udev");
    // With --daemon the command detaches and returns; in the foreground it would run into
    // lance()'s 30 s limit.
    return lance(QStringLiteral("/usr/lib/systemd/systemd-udevd"),
                 {"--daemon", "--resolve-names=never"});
}

} // namespace OrvTest
