// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real tray tracking three LEDs from synthetic cameras, for the tests that break the
// camera or the calibration under it.

#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TrayObserve.h"

#include "Orv/Tray.h"

#include <QAction>
#include <QByteArray>
#include <QString>

#include <atomic>

namespace OrvTest {

// The size of the frames diodes() draws.
constexpr int largeurDiodes = 160;
constexpr int hauteurDiodes = 120;

// Three LEDs drifting a little from frame to frame, so that the pointer moves.
bool diodes(int index, cv::Mat& frame);

// A calibration under which diodes() is tracked: the colour file's and the movement file's
// contents.
QByteArray couleursDiodes();
QByteArray mouvementDiodes();
// Writes both into the directory; false when it is not usable.
bool calibreDiodes(CalibrationDir& dir);

// Every camera the device opens; the test says what the next ones deliver.
struct Cameras {
    std::atomic<bool> absente{false};
    SyntheticCamera::Generator images = diodes;
    std::atomic<int> appels{0};
    std::atomic<int> faites{0};
    std::atomic<int> detruites{0};
    std::atomic<int> lues{0};

    Kep::Device::CaptureFactory fabrique();
};

// The tray, checked with both calibration files in place, with the events, the console and
// the balloons recorded.
struct Suivi {
    CalibrationDir dir;
    Cameras cameras;
    CameraScope scope{cameras.fabrique()};
    CoutRecorder console;
    RecordingBackend events;
    TrayObserve tray;
    QAction* startStop = nullptr;
    QAction* calibrate = nullptr;

    // Writes the calibration and starts the tray; true once it offers "&Start".
    bool pret();

    bool suit() const { return startStop->text() == QStringLiteral("&Stop"); }
    bool arrete() const
    {
        return startStop->text() == QStringLiteral("&Start") && calibrate->isEnabled();
    }
    // How many console lines start with `debut`.
    int lignes(const QString& debut) const;
    // The text of the latest balloon, when it is a Warning titled "Orvane" shown for 5 s;
    // otherwise a description of what was shown instead.
    QString avertissement() const;
};

} // namespace OrvTest
