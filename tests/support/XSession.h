// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <sys/types.h>

namespace OrvTest {

// A private X server (Xvfb) on a free display, optionally with a real XEmbed tray host
// (trayer) on it. Both children die with the test process, even when it crashes.
class XSession {
public:
    XSession(bool withTray, int width = 1280, int height = 800);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool isUp() const { return xvfb > 0 && !name.isEmpty(); }
    QString display() const { return name; } // ":N"
    QString error() const { return failure; }

    bool startTray(); // returns once the tray selection has an owner
    void stopTray();
    bool trayRunning() const { return tray > 0; }

private:
    pid_t xvfb = -1;
    pid_t tray = -1;
    QString name;
    QString failure;
};

// Spawns a program with DISPLAY set; stdout/stderr go to the given file (or are inherited).
pid_t spawn(const QStringList& argv, const QString& display, const QString& logFile = QString());
// Spawns a program with the variables of `env` ("NAME=value", or "NAME" to remove one) set
// over the test's own; its standard output comes back through *output, the read end of a pipe
// the caller closes, and its standard error goes to errorLog (or is inherited). The child dies
// with the test.
pid_t spawnReading(const QStringList& argv, const QStringList& env, int* output,
                   const QString& errorLog = QString());
// The first line a child writes on fd, without its line feed; empty when none comes in time.
QByteArray readLine(int fd, int timeoutMs);
void killAndReap(pid_t& pid);

} // namespace OrvTest
