// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace AAC {

// The primary screen's size in pixels. Empty without a screen. GUI thread only: a QScreen
// belongs to it.
QSize tailleEcranPrincipal();

// The screen the hand drives, at its place in the desktop: the one Qt names `nom`, else (no
// name, or no screen of that name now) the primary one. Empty without a screen. GUI thread.
QRect geometrieEcran(const QString& nom);

// The whole desktop: the union of every screen's geometry, which is what the uinput device's
// axes span (a compositor spreads an absolute device over its whole layout). GUI thread.
QRect geometrieBureau();

// The same choices over geometries handed in, by name, the primary one first.
struct EcranNomme {
    QString nom;
    QRect geometrie;
};
QRect choisitEcran(const QList<EcranNomme>& ecrans, const QString& nom);
QRect unionEcrans(const QList<EcranNomme>& ecrans);

} // namespace AAC
