// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Source.h"

#include "Kep/Clip.h"

#include "AAC/Reglages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <opencv2/videoio.hpp>

#include <cmath>
#include <sys/stat.h>

namespace Kep {

Source::Genre Source::genre(const QString& source)
{
    static const QRegularExpression chiffres(QStringLiteral("^[0-9]{1,4}$"));
    if (chiffres.match(source).hasMatch())
        return INDEX;
    // A node that is missing or unplugged still names a camera, not a file to decode.
    if (source.startsWith(QStringLiteral("/dev/")))
        return PERIPHERIQUE;
    struct stat st {};
    if (::stat(QFile::encodeName(source).constData(), &st) == 0 && S_ISCHR(st.st_mode))
        return PERIPHERIQUE;
    return FICHIER;
}

cv::VideoCapture* Source::ouvre(const QString& source)
{
    // Cameras go through V4L2 itself rather than the first backend that answers (GStreamer
    // here): it takes a node by path, asks for 640x480, the size the movement calibration is
    // marked at, and reports an unplugged camera as a failed read.
    cv::VideoCapture* camera = nullptr;
    switch (genre(source)) {
    case INDEX:
        camera = new cv::VideoCapture(source.toInt(), cv::CAP_V4L2);
        break;
    case PERIPHERIQUE:
        camera = new cv::VideoCapture(QFile::encodeName(source).toStdString(), cv::CAP_V4L2);
        break;
    case FICHIER:
        return new Clip(source);
    }
    // The driver fills its queued buffers in turn and a read takes the oldest filled one: with
    // OpenCV's four, a pass that falls behind is handed a frame up to four periods old. With
    // the fewest buffers the driver takes (two, for most), it is at most one behind.
    if (camera->isOpened())
        camera->set(cv::CAP_PROP_BUFFERSIZE, AAC::Reglages::TAMPONS_CAMERA);
    return camera;
}

double Source::cadence(const cv::VideoCapture& capture)
{
    const double fps = capture.get(cv::CAP_PROP_FPS);
    // A raw MJPG stream reports its time base (a million and more) for lack of a rate.
    return std::isfinite(fps) && fps >= 1.0 && fps <= 1000.0 ? fps : 0.0;
}

qint64 Source::maintenant()
{
    static const QElapsedTimer depart = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return depart.elapsed();
}

} // namespace Kep
