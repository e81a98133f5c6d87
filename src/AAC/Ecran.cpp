// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/Ecran.h"

#include <QGuiApplication>
#include <QScreen>

namespace AAC {

QSize tailleEcranPrincipal()
{
    QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->geometry().size() : QSize(0, 0);
}

} // namespace AAC
