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
