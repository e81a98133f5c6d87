#include "support/TestMain.h"

#include <QTimer>

namespace OrvTest {
namespace {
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

int boucle(const std::function<void()>& depuisLaBoucle, int borneMs)
{
    QTimer::singleShot(0, qApp, depuisLaBoucle);
    QTimer garde;
    garde.setSingleShot(true);
    QObject::connect(&garde, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    garde.start(borneMs);
    return QCoreApplication::exec();
}
} // namespace OrvTest
