// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The wizard's preview on whatever the current source is: a display of a given size, the
// preview thread pointed at it, and the frame-rate texts it sent, received on the GUI thread.

#include "Kep/Display.h"
#include "Kep/Webcam.h"

#include <QSize>
#include <QStringList>

namespace OrvTest {

struct Apercu {
    Kep::Display display;
    Kep::Webcam webcam{nullptr};
    QStringList rates;

    explicit Apercu(const QSize& taille)
    {
        display.resize(taille);
        webcam.setDisplay(&display);
        QObject::connect(&webcam, &Kep::Webcam::updateFPS, &webcam,
                         [this](const QString& t) { rates << t; });
    }
    ~Apercu()
    {
        webcam.setEtatWebcam(Kep::Tools::ARRET);
        webcam.wait();
    }
};

} // namespace OrvTest
