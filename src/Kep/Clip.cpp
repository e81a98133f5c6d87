// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Clip.h"

#include "Kep/Source.h"

#include <QFile>
#include <QThread>

#include <cmath>

namespace Kep {

Clip::Clip(const QString& nom, Temps t) : temps(std::move(t))
{
    // The result isn't kept: the caller learns of a failure through isOpened().
    open(QFile::encodeName(nom).toStdString());
}

Clip::~Clip()
{
    fichier.release();
}

bool Clip::open(const cv::String& filename, int apiPreference)
{
    fichier.release();
    // Back to frame 0, which makes grab() take a new starting time for this file.
    suivante = 0;
    sautes = 0;
    // Any file FFmpeg reads, image sequences ("img_%03d.png") included; the other backends
    // would take a file name for a pipeline or a camera.
    fichier.open(filename, apiPreference == cv::CAP_ANY ? cv::CAP_FFMPEG : apiPreference);
    const double lue = fichier.isOpened() ? Source::cadence(fichier) : 0.0;
    // The fallback is 1000 / 40 = 25 frames a second; a rate above zero also keeps the division in
    // echeance() valid.
    fps = lue > 0.0 ? lue : cadenceParDefaut;
    return fichier.isOpened();
}

bool Clip::open(int, int)
{
    // A clip is a file; an index names a camera.
    release();
    return false;
}

bool Clip::isOpened() const
{
    return fichier.isOpened();
}

void Clip::release()
{
    fichier.release();
}

qint64 Clip::maintenant() const
{
    return temps.maintenant ? temps.maintenant() : Source::maintenant();
}

void Clip::pause(qint64 ms) const
{
    if (temps.pause)
        temps.pause(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

qint64 Clip::echeance(qint64 k) const
{
    // Worked out from the index, not by adding rounded steps, so rounding never builds up: at 30
    // frames a second, frames 1, 2 and 3 are due at 33, 67 and 100 ms.
    return static_cast<qint64>(std::llround(static_cast<double>(k) * 1000.0 / fps));
}

bool Clip::grab()
{
    for (;;) {
        if (!fichier.grab())
            return false;
        const qint64 k = suivante++;
        // The clock starts once the first frame is grabbed, so time spent opening the file doesn't
        // count as lateness.
        if (k == 0)
            debut = maintenant();
        const qint64 ecoule = maintenant() - debut;
        // At 25 frames a second, a reader back at 95 ms loses frame 1, since frame 2 was due at
        // 80, and gets frame 2 at once; back at 10 ms, it waits 30 for frame 1. The last frame can
        // be dropped too, and the next grab then fails.
        if (ecoule >= echeance(k + 1)) {
            ++sautes;
            continue;
        }
        if (echeance(k) > ecoule)
            pause(echeance(k) - ecoule);
        return true;
    }
}

bool Clip::retrieve(cv::OutputArray image, int flag)
{
    return fichier.retrieve(image, flag);
}

bool Clip::read(cv::OutputArray image)
{
    if (grab() && retrieve(image))
        return true;
    // Emptied so that a caller reusing its image doesn't take the previous frame for a new one.
    image.release();
    return false;
}

cv::VideoCapture& Clip::operator>>(cv::Mat& image)
{
    read(image);
    return *this;
}

double Clip::get(int propId) const
{
    if (propId == cv::CAP_PROP_FPS)
        return fichier.isOpened() ? fps : 0.0;
    return fichier.get(propId);
}

} // namespace Kep
