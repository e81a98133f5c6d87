// SPDX-License-Identifier: GPL-3.0-or-later
// Checks, before the ThreadSanitizer pass runs the tests, that the run sees what it must:
//   qt-tsan-check ordered   a worker's queued signal with an argument of our own type, received
//                           by a main thread that never sleeps (so no wake-up through the event
//                           dispatcher's descriptor orders it): must stay silent;
//   qt-tsan-check race      two threads writing one int with nothing between them: must be
//                           reported, or the pass would prove nothing.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <thread>

class Travail : public QThread {
    Q_OBJECT

public:
    enum Fin { ENCORE, FINI };
    static constexpr int APPELS = 40;
    Q_ENUM(Fin)

signals:
    void termine(Travail::Fin fin, const QString& texte);

protected:
    void run() override
    {
        // Whether the main thread happens to be woken through the dispatcher's descriptor
        // (which orders the call by itself) varies from call to call: enough calls, spaced so
        // that each is handled before the next emission, make the unordered case certain.
        for (int i = 0; i < APPELS; ++i) {
            emit termine(i + 1 < APPELS ? ENCORE : FINI, QStringLiteral("fin"));
            QThread::msleep(5);
        }
    }
};

int partage = 0;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "ordered") == 0) {
        Travail travail;
        int recus = 0;
        bool fini = false;
        QObject::connect(&travail, &Travail::termine, &app, [&](Travail::Fin fin, const QString&) {
            ++recus;
            fini = fin == Travail::FINI;
        });
        travail.start();
        while (!fini)
            QCoreApplication::processEvents();
        travail.wait();
        return recus == Travail::APPELS ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "race") == 0) {
        // The writer is still alive at the second write: a race with a thread that has ended
        // goes unreported.
        std::thread autre([] {
            partage = 1;
            QThread::msleep(200);
        });
        QThread::msleep(50);
        partage = 2;
        autre.join();
        return 0;
    }
    std::fprintf(stderr, "usage: %s ordered|race\n", argv[0]);
    return 2;
}

#include "qt-tsan-check.moc"
