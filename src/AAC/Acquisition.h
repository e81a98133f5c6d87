#pragma once

#include "Kep/EtatThread.h"

#include <QThread>

namespace Kep {
class Device;
class Enregistreur;
}

namespace AAC {

class Analyzer;
class Controller;

// The tracking thread of one run: opens the webcam, loads the calibration into the
// analyzer, starts the gesture controller, then grabs and analyses frames until asked to
// stop. It stops the controller before it releases the webcam, on every way out.
class Acquisition : public QThread {
    Q_OBJECT

public:
    // On the GUI thread: also measures the primary screen for the analyzer.
    Acquisition();
    ~Acquisition() override;

    // ARRET asks the loop to stop; MARCHE restarts a stopped thread; anything else is ignored.
    void setState(Kep::Tools::ETAT_WEBCAM requested);

    // The parts of the run, for observers; owned by the acquisition.
    Kep::Device* getDevice() const { return device; }
    Analyzer* getAnalyzer() const { return analyzer; }
    Controller* getController() const { return controller; }

signals:
    // Something the user should know that does not stop the run (a recording that cannot be
    // written), as a French text; emitted from the capture thread.
    void avertissement(const QString& message);

protected:
    void run() override;

private:
    // Asks the controller to stop and waits until it has.
    void arreteControleur();
    // Opens this run's recording, when one is asked for; a failure is told and the run goes on.
    void enregistre(Kep::Enregistreur& enregistreur);

    Kep::Device* device;
    Analyzer* analyzer;
    Controller* controller;
    // MARCHE from construction, so that a stop asked before run() begins is kept.
    Kep::Tools::EtatThread state{Kep::Tools::MARCHE};
};

} // namespace AAC
