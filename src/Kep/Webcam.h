// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Tools.h"

#include <QString>
#include <QThread>

namespace Kep {

class Device;
class Display;

// The live preview of the calibration window: grabs frames from its own camera and hands
// them to a display until asked to stop.
class Webcam : public QThread {
    Q_OBJECT

public:
    explicit Webcam(Kep::Display* display);
    ~Webcam() override;

    void setEtatWebcam(Kep::Tools::ETAT_WEBCAM etat);
    // Stops a running preview and returns once its thread has ended; does not restart it.
    void setDisplay(Kep::Display* display);

signals:
    void updateFPS(const QString& chaine);
    void updateResolution(const QString& chaine);
    void updateLog(const QString& chaine);
    // The first frame of a preview run has been handed to the display.
    void premiereImage();
    // The preview ended by itself before any frame came: no camera, or one without frames.
    void aucuneImage();

public slots:
    void changeState();

protected:
    void run() override;

private:
    Kep::Tools::EtatThread etatWebcam;
    Kep::Device* device;
    Kep::Display* display;
};

} // namespace Kep
