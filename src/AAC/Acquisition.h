// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/ParametresSuivi.h"
#include "Kep/EtatThread.h"

#include <QString>
#include <QThread>

#include <atomic>

namespace Kep {
class Device;
class Enregistreur;
} // namespace Kep

namespace AAC {

class Analyzer;
class Controller;

// The tracking thread of one run: opens the webcam, loads the calibration into the
// analyzer, starts the gesture controller, then grabs and analyses frames until asked to
// stop. It stops the controller before it releases the webcam, on every way out, and says
// how the run ended.
class Acquisition : public QThread {
    Q_OBJECT

public:
    // How a run ended. Every run that was asked to stop ends with ARRET_DEMANDE, whatever the
    // camera did meanwhile; the others ended by themselves.
    enum Fin {
        ARRET_DEMANDE,
        WEBCAM_ABSENTE,       // no camera could be opened, or it gave no first frame
        WEBCAM_PERDUE,        // the camera stopped giving frames during tracking
        COULEURS_ILLISIBLES,  // the colour calibration file is gone or cannot be read
        MOUVEMENT_ILLISIBLE,  // the movement calibration file is gone or cannot be read
        COULEURS_ENDOMMAGEES, // the colour calibration file does not hold a calibration
        MOUVEMENT_ENDOMMAGE   // the movement calibration file does not hold a calibration
    };
    Q_ENUM(Fin)

    // On the GUI thread: also measures the screen the run drives for the analyzer. The
    // settings are held for the whole run.
    explicit Acquisition(const ParametresSuivi& parametres = {});
    ~Acquisition() override;

    // ARRET asks the loop to stop; MARCHE restarts a stopped thread; anything else is ignored.
    void setState(Kep::Tools::ETAT_WEBCAM requested);

    // For a run whose thread does not end (a camera driver that never returns): stops the
    // controller, which releases the buttons it holds, and says whether it ended in time.
    bool arreteControleurDans(int delaiMs);

    // Whether the run got past opening its camera (with a first frame or without a camera),
    // or was stopped before it began. Read from any thread.
    bool ouvertureFinie() const { return ouverture.load(); }

    // The parts of the run, for observers; owned by the acquisition.
    Kep::Device* getDevice() const { return device; }
    Analyzer* getAnalyzer() const { return analyzer; }
    Controller* getController() const { return controller; }
    const ParametresSuivi& getParametres() const { return parametres; }

signals:
    // Emitted by the capture thread as the run ends, just before the thread finishes; `fichier`
    // names the calibration file of the calibration cases.
    void terminee(AAC::Acquisition::Fin fin, const QString& fichier);
    // Something the user should know that does not stop the run (a recording that cannot be
    // written), as a French text; emitted from the capture thread.
    void avertissement(const QString& message);
    // Which file this run records into, as a French text; emitted from the capture thread.
    void enregistrement(const QString& message);

protected:
    void run() override;

private:
    // Asks the controller to stop and waits until it has.
    void arreteControleur();
    // Opens this run's recording, when one is asked for; a failure is told and the run goes on.
    void enregistre(Kep::Enregistreur& enregistreur);

    const ParametresSuivi parametres;
    Kep::Device* device;
    Analyzer* analyzer;
    Controller* controller;
    // MARCHE from construction, so that a stop asked before run() begins is kept.
    Kep::Tools::EtatThread state{Kep::Tools::MARCHE};
    std::atomic<bool> ouverture{false};
};

} // namespace AAC
