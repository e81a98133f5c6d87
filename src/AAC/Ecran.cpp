// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/Ecran.h"

#include <QGuiApplication>
#include <QScreen>

namespace AAC {

namespace {
// The primary screen first, as choisitEcran() expects.
QList<EcranNomme> ecransDeQt()
{
    QList<EcranNomme> out;
    // Before the application object exists there is nothing to ask Qt: the list stays empty and
    // the callers end up with an empty rectangle.
    if (!qGuiApp)
        return out;
    QScreen* principal = QGuiApplication::primaryScreen();
    if (principal)
        out << EcranNomme{principal->name(), principal->geometry()};
    for (QScreen* s : QGuiApplication::screens()) {
        // Already put first above; without this test the primary screen would be listed twice.
        if (s != principal)
            out << EcranNomme{s->name(), s->geometry()};
    }
    return out;
}
} // namespace

QSize tailleEcranPrincipal()
{
    QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->geometry().size() : QSize(0, 0);
}

QRect choisitEcran(const QList<EcranNomme>& ecrans, const QString& nom)
{
    if (ecrans.isEmpty())
        return QRect();
    // An empty name skips the search, so it can't match a screen that has no name itself.
    if (!nom.isEmpty()) {
        for (const EcranNomme& e : ecrans) {
            if (e.nom == nom)
                return e.geometrie;
        }
    }
    return ecrans.first().geometrie;
}

QRect unionEcrans(const QList<EcranNomme>& ecrans)
{
    // A null rectangle adds nothing to a union, not even the origin: 1920x1080 at (0,0) and
    // 1280x1024 at (1920,0) give 3200x1080.
    QRect u;
    for (const EcranNomme& e : ecrans)
        u = u.united(e.geometrie);
    return u;
}

QRect geometrieEcran(const QString& nom)
{
    return choisitEcran(ecransDeQt(), nom);
}

QRect geometrieBureau()
{
    return unionEcrans(ecransDeQt());
}

} // namespace AAC
