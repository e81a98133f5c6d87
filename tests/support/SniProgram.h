// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real program (ORVANE_BINARY) in a working folder of its own, seen as a StatusNotifier
// host sees it: its item, its menu and the notifications it sends.

#include "support/BusSession.h"
#include "support/TestMain.h"
#include "support/TrayItem.h"
#include "support/TraySuivi.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace OrvTest {

class SniProgram {
public:
    explicit SniProgram(const BusSession& bus = *OrvTest::bus());
    ~SniProgram();
    SniProgram(const SniProgram&) = delete;
    SniProgram& operator=(const SniProgram&) = delete;

    // Writes the calibration files asked for, starts the program and waits for its item; on
    // false, error() says why.
    bool start(bool colour, bool movement, const QStringList& arguments = {});
    QString error() const { return failure; }
    QString workingDir() const { return dir.path(); }

    QProcess& process() { return program; }
    TrayItem item() const { return TrayItem(bus, itemName); }
    // The notifications the program sent, oldest first.
    QList<Notification> balloons() const;
    // Waits until the item has sent `count` notifications in all.
    bool waitForBalloons(int count) const;
    // Waits until the program has ended; false if it has not in time.
    bool waitForEnd();
    // Everything the program wrote so far.
    QString output();

private:
    const BusSession& bus;
    QTemporaryDir dir;
    QProcess program;
    QString itemName;
    QString failure;
    QByteArray written;
};

// The test's own tray, calibrated and tracking synthetic cameras (Suivi), as a host sees it.
class SuiviSni {
public:
    // Starts the tray; true once it offers "&Start" and its item is on the bus. Without a tray
    // host the tray's constructor would show a box and end the test program, so that is
    // checked first.
    bool start();
    QString error() const { return failure; }

    Suivi& suivi() { return *tray; }
    const TrayItem& item() const { return *view; }

private:
    std::unique_ptr<Suivi> tray;
    std::unique_ptr<TrayItem> view;
    QString failure;
};

// The menu in one line per entry, so that a failure shows all of it: "-" for a separator,
// else the label, "on" or "off", and the entry's icon by nomIcone().
QStringList describe(const QList<MenuEntry>& entries);

// The menu of each state of the tray, as describe() gives it: the state's Start/Stop label,
// whether it is enabled and its icon, then "&Calibrage", "Webcam", "&Aide" and "&Quitter".
QStringList menuOf(const QString& startLabel, bool startEnabled, const QString& startIcon,
                   bool calibrateEnabled, bool helpEnabled, bool quitEnabled);

// Waits until the item shows the icon (at 32 and 22 pixels, the sizes hosts take) and the
// menu, then compares both, so that a failure shows what was there at the end. Through
// CHECK_STATE, a failure also ends the test function.
void checkState(const TrayItem& item, const QString& icon, const QStringList& menu);

} // namespace OrvTest

#define CHECK_STATE(item, icon, menu) ETAPE(OrvTest::checkState(item, icon, menu))
