// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestMain.h"

#include <QTimer>

namespace OrvTest {
namespace {
// Starts a private X session for a test program, points Qt at it and runs the event loop under a
// time bound. The pointer here only borrows the session that demarreSessionX() hands to its
// caller, so it must be reset before that owner goes.
XSession* current = nullptr;
}
XSession* session()
{
    return current;
}
void setSession(XSession* s)
{
    current = s;
}

QProcessEnvironment environnementAvec(const QMap<QString, QString>& changes)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isEmpty())
            e.remove(it.key());
        else
            e.insert(it.key(), it.value());
    }
    return e;
}

std::unique_ptr<XSession> demarreSessionX(bool withTray)
{
    auto x = std::make_unique<XSession>(withTray);
    if (!x->isUp() || !x->error().isEmpty()) {
        std::fprintf(stderr, "X session: %s\n", qPrintable(x->error()));
        return nullptr;
    }
    setSession(x.get());
    // Qt reads both variables when the application object is built, so this has to come first.
    qputenv("DISPLAY", x->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return x;
}

int boucle(const std::function<void()>& depuisLaBoucle, int borneMs)
{
    // A zero timer fires only once exec() runs; an exit() called before that would be lost.
    QTimer::singleShot(0, qApp, depuisLaBoucle);
    QTimer garde;
    garde.setSingleShot(true);
    QObject::connect(&garde, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    garde.start(borneMs);
    return QCoreApplication::exec();
}
} // namespace OrvTest
