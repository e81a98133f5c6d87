// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/Observation.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace Orv {

class Tray;

// Colours of the marks drawn over the frame, also read back by the tests.
namespace MarquesApercu {
extern const QRgb couleurPixels;   // pixels inside the colour calibration's intervals
extern const QRgb couleurBlob;     // each blob's bounding rectangle
extern const QRgb couleurCentre;   // each blob's centre
extern const QRgb couleurMain;     // the hand's centre
extern const QRgb couleurRepos;    // the calibrated rest radius
extern const QRgb couleurEnsemble; // the threshold under which the LEDs are together
extern const QRgb couleurEcarte;   // the threshold over which they are spread apart
} // namespace MarquesApercu

// "Orvane — aperçu du suivi": the frames the running tracking analyses, as the pointer moves
// (mirrored left to right, as the mapping is), with what the run found in them. It shows the
// run's own frames and opens no camera; it asks for them only while it is shown, so that a
// closed view costs tracking nothing.
class ApercuSuivi : public QWidget {
    Q_OBJECT

public:
    explicit ApercuSuivi(Tray* tray);
    ~ApercuSuivi() override;

    // The frame with its marks, mirrored; blob i's rectangle, its centre, the hand's centre
    // (the blobs' mean) and, around it, the rest radius and the two thresholds brought back to
    // frame pixels.
    static QImage dessine(const AAC::Vue& vue);
    // The spread class in words ("ensemble", "repos", "écarté"), as the controller decides it
    // from the three screen points; empty unless exactly three LEDs are seen.
    static QString classe(const AAC::Vue& vue);

    // What is shown now, for tests.
    QImage imageAffichee() const { return image; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void nouvelleVue();
    void etatChange();

    Tray* tray;
    bool observe = false;
    QImage image;
    QStackedWidget* pages;
    QLabel* dessin;
    QLabel* infos;
    QLabel* refus;
    QPushButton* lancer;
};

} // namespace Orv
