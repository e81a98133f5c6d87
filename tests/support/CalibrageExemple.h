// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>

namespace OrvTest {

// The worked calibration many tests load: the LED centres marked at rest, seen by a 640 x 480
// camera, the pointer on a 1280 x 800 screen.
namespace Exemple {

const QByteArray centres = QByteArrayLiteral("300 200 330 210 315 240\n");
const QPoint webcam(640, 480);
const QPoint ecran(1280, 800);

// Its spread thresholds as the diagnostics print them (six significant digits), worked out by
// hand: calibrated radius 20.6957 times 0.5 x 2.85714 and 1.5 x 2.38095.
constexpr double RAYON_GAUCHE = 29.5653;
constexpr double RAYON_DROIT = 73.9133;

// Its mapping, worked out by hand: the origin offset is twice the centres' mean distance
// from their centroid (315, 216) per axis, (2 x 10, 2 x 46 / 3); 70 % of the field spans the
// screen, 1280 / 448 and 800 / 336 screen pixels per webcam pixel.
constexpr double ORIGINE_X = 20.0;
constexpr double ORIGINE_Y = 92.0 / 3.0;
constexpr double COEFFICIENT_X = 1280.0 / 448.0;
constexpr double COEFFICIENT_Y = 800.0 / 336.0;

// The controller's two lines at the start of each run.
inline QString ligneRayonGauche()
{
    return QStringLiteral("Rayon Gauche : ") + QString::number(RAYON_GAUCHE);
}

inline QString ligneRayonDroit()
{
    return QStringLiteral("Rayon Droit : ") + QString::number(RAYON_DROIT);
}

} // namespace Exemple
} // namespace OrvTest
