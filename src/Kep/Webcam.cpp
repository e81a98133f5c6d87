// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Webcam.h"

#include "AAC/Reglages.h"
#include "Kep/Device.h"
#include "Kep/Display.h"

#include <opencv2/core.hpp>

namespace Kep {

Webcam::Webcam(Kep::Display* display)
    : QThread(nullptr), etatWebcam(Kep::Tools::ARRET), device(new Kep::Device()), display(display)
{
}

Webcam::~Webcam()
{
    delete device;
}

void Webcam::setEtatWebcam(Kep::Tools::ETAT_WEBCAM etat)
{
    etatWebcam.demande(etat, this);
}

void Webcam::changeState()
{
    etatWebcam.bascule(this);
}

void Webcam::setDisplay(Kep::Display* d)
{
    setEtatWebcam(Kep::Tools::ARRET);
    wait();
    display = d;
}

void Webcam::run()
{
    // Whoever started the thread has already recorded MARCHE.
    device->start();
    bool montree = false;
    cv::Mat frame;
    while (device->prochaineImage(frame)) {
        device->update();
        emit updateFPS(device->getQStringFPS());
        if (display) {
            display->updateQImage(frame);
            // The repaint belongs to the GUI thread.
            QMetaObject::invokeMethod(display, qOverload<>(&QWidget::update), Qt::QueuedConnection);
        }
        if (!montree) {
            montree = true;
            emit premiereImage();
        }
        QThread::msleep(AAC::Reglages::PAUSE_IMAGE_MS);
        etatWebcam.siArret([this] { device->setState(false); });
    }
    device->stop();
    // A stop that was asked for is no news; a preview that never showed a frame is.
    if (!montree && etatWebcam.get() == Kep::Tools::MARCHE)
        emit aucuneImage();
}

} // namespace Kep
