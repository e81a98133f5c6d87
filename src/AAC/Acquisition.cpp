#include "AAC/Acquisition.h"

#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "AAC/Reglages.h"
#include "Kep/Device.h"

#include <QGuiApplication>
#include <QScreen>

#include <opencv2/core.hpp>

namespace AAC {

Acquisition::Acquisition()
    : QThread(nullptr), device(new Kep::Device()), analyzer(new Analyzer()),
      controller(new Controller(analyzer))
{
    // A QScreen belongs to the GUI thread: measure it here, not on the capture thread.
    QPoint ecran(0, 0);
    if (qGuiApp) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            ecran = QPoint(g.width(), g.height());
        }
    }
    analyzer->setScreenSize(ecran);
}

Acquisition::~Acquisition()
{
    delete controller;
    delete analyzer;
    delete device;
}

void Acquisition::setState(Kep::Tools::ETAT_WEBCAM requested)
{
    state.demande(requested, this);
}

void Acquisition::run()
{
    // A stop asked before the thread got here: the camera is not even opened.
    if (state.get() == Kep::Tools::ARRET)
        return;

    device->start();
    if (analyzer->update(device->getResolution())) {
        controller->setState(Kep::Tools::MARCHE);

        cv::Mat frame;
        while (device->prochaineImage(frame)) {
            analyzer->analyze(frame);
            QThread::msleep(Reglages::PAUSE_IMAGE_MS);
            state.siArret([this] {
                arreteControleur();
                device->setState(false);
            });
        }
    }

    // The loop may also end on a missing frame; the controller must be over before the
    // camera goes and before anyone may delete the analyzer it reads.
    arreteControleur();
    device->stop();
}

void Acquisition::arreteControleur()
{
    controller->setState(Kep::Tools::ARRET);
    controller->wait();
}

} // namespace AAC
