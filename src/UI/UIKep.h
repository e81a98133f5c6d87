// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Orv/Tools.h"
#include "ui_UIKep.h"

#include <QString>
#include <QWidget>

class QCloseEvent;

namespace Kep {
class Webcam;
class Display;
class DisplayCouleurs;
class DisplayMouvement;
class Seuil;
} // namespace Kep

// The calibration window: leads the user through the colour and the movement procedures and
// writes their calibration files.
class UIKep : public QWidget, public Ui::UIKep {
    Q_OBJECT

public:
    explicit UIKep(QWidget* parent = nullptr);
    ~UIKep() override;

    void start();
    bool sauvegarde1();
    bool sauvegarde2();

    // Asks the preview to stop and waits at most `delaiMs` for it and for the search; true
    // once both have ended, after which the window can be deleted without waiting.
    bool arrete(int delaiMs);

signals:
    void updateText(const QString& texte);
    void terminate();

public slots:
    void existe(bool flag);
    void etapeChoix();
    void etape11();
    void etape12();
    void etape13();
    void etape14();
    void etape15();
    void etape21();
    void etape22();
    void etape23();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void imageArrivee();
    void sansWebcam();

private:
    // Removes every connection of the action button and leads it to the given step.
    void suivant(void (UIKep::*etape)());
    // The live preview screen shared by both procedures.
    void apercu(Kep::Display* shown, Kep::Display* hidden, void (UIKep::*capture)());
    // After a saved calibration, what to do next: the other calibration while its file does
    // not hold one, else « Start ».
    QString suite(Orv::Tools::Calibrage autre) const;

    // On a preview screen, until "Capture" is clicked: "Capture" is offered once a frame has
    // come, and a preview that ends without one says that no webcam was found.
    bool attendImage = false;

public:
    Kep::Webcam* webcam = nullptr;
    Kep::DisplayCouleurs* displayCouleurs = nullptr;
    Kep::DisplayMouvement* displayMouvement = nullptr;
    Kep::Seuil* seuil = nullptr;
};
