// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

// The stop protocol of the worker threads, on its own so that the tracking side does not
// compile against the calibration's image and array types for one enum.

namespace Kep {
namespace Tools {

// Run state of a worker thread (capture, controller, preview). 1 is used by no component.
enum ETAT_WEBCAM { MARCHE = 0, ARRET = 2 };

// The run state of one worker thread with its request rule, guarded by the worker's own
// non-recursive mutex. The three workers share this instead of three copies of the rule:
// from MARCHE a request for ARRET records the stop, which the loop acts on at its next
// check; from ARRET a request for MARCHE records it and starts the thread again; any other
// request does nothing.
class EtatThread {
public:
    explicit EtatThread(ETAT_WEBCAM initial) : etat(initial) {}
    EtatThread(const EtatThread&) = delete;
    EtatThread& operator=(const EtatThread&) = delete;

    void demande(ETAT_WEBCAM requested, QThread* thread)
    {
        QMutexLocker lock(&mutex);
        appliquer(requested, thread);
    }

    // The preview's toggle: a stop when running, a start when stopped.
    void bascule(QThread* thread)
    {
        QMutexLocker lock(&mutex);
        appliquer(etat == MARCHE ? ARRET : MARCHE, thread);
    }

    ETAT_WEBCAM get() const
    {
        QMutexLocker lock(&mutex);
        return etat;
    }

    // Runs onStop while holding the lock when a stop has been requested, so that a request
    // arriving meanwhile waits for the stop sequence to finish. Returns whether it ran.
    template <typename F> bool siArret(F&& onStop)
    {
        QMutexLocker lock(&mutex);
        if (etat != ARRET)
            return false;
        onStop();
        return true;
    }

private:
    void appliquer(ETAT_WEBCAM requested, QThread* thread)
    {
        if (etat == MARCHE && requested == ARRET) {
            etat = ARRET;
        } else if (etat == ARRET && requested == MARCHE) {
            etat = MARCHE;
            if (thread)
                thread->start(QThread::InheritPriority);
        }
    }

    mutable QMutex mutex;
    ETAT_WEBCAM etat;
};

} // namespace Tools
} // namespace Kep
