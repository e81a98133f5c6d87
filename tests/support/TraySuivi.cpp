// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TraySuivi.h"

namespace OrvTest {

// Supplies moving LED frames with a matching calibration, counts what happens to the cameras that
// deliver them, and checks the tray that tracks them. Suivi::pret() writes the calibration before
// it starts the tray.
bool diodes(int index, cv::Mat& frame)
{
    frame = darkFrame(largeurDiodes, hauteurDiodes);
    // The offset runs from 0 to 4 and starts over: frame 7 gives 2, so the LEDs sit at x = 42, 82
    // and 122.
    const int d = index % 5;
    drawLeds(frame, {{40 + d, 70}, {80 + d, 90}, {120 + d, 70}}, 5, cv::Scalar(90, 120, 255));
    return true;
}

QByteArray couleursDiodes()
{
    return QByteArrayLiteral("200 255 0 120 0 90\n");
}

QByteArray mouvementDiodes()
{
    return QByteArrayLiteral("312 240 355 198 398 236\n");
}

bool calibreDiodes(CalibrationDir& dir)
{
    return dir.isValid() && dir.writeColours(couleursDiodes()) &&
           dir.writeMovement(mouvementDiodes());
}

Kep::Device::CaptureFactory Cameras::fabrique()
{
    // The factory and its cameras' callbacks keep this pointer, so the Cameras object must outlive
    // them. Calls made while `absente` is set raise `appels` but not `faites`.
    return [this]() -> cv::VideoCapture* {
        ++appels;
        if (absente)
            return nullptr;
        ++faites;
        auto* camera = new SyntheticCamera(images, 2);
        camera->setOnRead([this](int, bool ok) {
            if (ok)
                ++lues;
        });
        camera->setOnDestroy([this] { ++detruites; });
        return camera;
    };
}

bool Suivi::pret()
{
    if (!calibreDiodes(dir))
        return false;
    tray.start();
    // suit() and arrete() use these pointers unchecked, so pret() must have succeeded first.
    startStop = tray.findChild<QAction*>(QStringLiteral("startStopAction"));
    calibrate = tray.findChild<QAction*>(QStringLiteral("calibrateAction"));
    return startStop && calibrate && startStop->text() == QStringLiteral("&Start") &&
           startStop->isEnabled();
}

int Suivi::lignes(const QString& debut) const
{
    int n = 0;
    for (const QString& l : console.lines())
        n += l.startsWith(debut) ? 1 : 0;
    return n;
}

QString Suivi::avertissement() const
{
    // The bracketed answers make a failed comparison show what happened instead.
    if (tray.messages.isEmpty())
        return QStringLiteral("(no balloon)");
    const Message& m = tray.messages.last();
    if (m.titre != QStringLiteral("Orvane") || m.icone != QSystemTrayIcon::Warning ||
        m.duree != 5000)
        return QStringLiteral("(not a warning: %1, %2, %3 ms) %4")
            .arg(m.titre)
            .arg(int(m.icone))
            .arg(m.duree)
            .arg(m.texte);
    return m.texte;
}

} // namespace OrvTest
