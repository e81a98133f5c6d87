// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace Orv {

// Turns SIGTERM, SIGINT and SIGHUP (kill, Ctrl-C, the end of the session) into an ordinary
// quit of the event loop with exit code 0, so that tracking stops the way "&Quitter" stops it
// and no mouse button is left held. The handler only writes the signal's number into a pipe;
// everything else happens on the GUI thread when the pipe becomes readable. One object at a
// time; the previous dispositions come back when it is destroyed.
class Signaux : public QObject {
    Q_OBJECT

public:
    explicit Signaux(QObject* parent = nullptr);
    ~Signaux() override;
    Signaux(const Signaux&) = delete;
    Signaux& operator=(const Signaux&) = delete;

    // False when the pipe or a handler could not be set up; the signals then keep their
    // default action.
    bool estInstalle() const { return installe; }

private slots:
    void lit();

private:
    QSocketNotifier* notifier = nullptr;
    bool installe = false;
};

} // namespace Orv
