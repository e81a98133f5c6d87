// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace Orv {

// Turns every signal that would end the process without a fault (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM, the real-time ones...) into an ordinary quit of the event loop
// with exit code 0, so that tracking stops the way "&Quitter" stops it and no mouse button is
// left held; SIGPIPE is made harmless, since a closed output is no reason to stop. The handler
// only writes the signal's number into a pipe; everything else happens on the GUI thread when
// the pipe becomes readable. One object at a time; the previous dispositions come back when
// it is destroyed, unless gardeJusquALaFin() was called.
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

    // For the program's own object: once it is destroyed, the handlers stay and do nothing,
    // so that a signal that comes while the process ends cannot change its exit code.
    void gardeJusquALaFin();

private slots:
    void lit();

private:
    QSocketNotifier* notifier = nullptr;
    bool installe = false;
    bool quitteDemande = false;
};

} // namespace Orv
