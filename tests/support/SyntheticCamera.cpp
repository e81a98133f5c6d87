// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SyntheticCamera.h"

#include "Orv/Tools.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <opencv2/imgproc.hpp>

namespace OrvTest {

// Stands in for a video device by asking a generator for each frame, and provides the scopes that
// put such a camera and its calibration files in place for a test. grab() fetches a frame into a
// pending image and retrieve() copies it out; read() and the stream operator go through both. The
// two scope classes change process-wide state, the capture factory and the working directory, and
// reset it in their destructors.
SyntheticCamera::SyntheticCamera(Generator g, int pause) : generator(std::move(g)), pauseMs(pause)
{
}

SyntheticCamera::~SyntheticCamera()
{
    if (onDestroy)
        onDestroy();
}

bool SyntheticCamera::open(int, int)
{
    // Reopening does not reset the read count, so the generator's index carries on from before the
    // release.
    opened = true;
    return true;
}

bool SyntheticCamera::open(const cv::String&, int)
{
    opened = true;
    return true;
}

bool SyntheticCamera::isOpened() const
{
    return opened.load();
}

void SyntheticCamera::release()
{
    // A repeated release neither calls the callback nor raises the count.
    if (!opened.load())
        return;
    if (onRelease)
        onRelease();
    opened = false;
    ++releaseCount;
}

bool SyntheticCamera::grab()
{
    // A grab on a closed camera uses up no index and does not call onRead.
    if (!opened.load())
        return false;
    if (pauseMs > 0)
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    const int index = readCount++;
    // An empty frame counts as a failed read even if the generator returned true. A failed read
    // still uses its index.
    const bool ok = generator && generator(index, pending) && !pending.empty();
    // Dropping the image keeps retrieve() from handing out an older frame.
    if (!ok)
        pending.release();
    grabbed = ok;
    if (onRead)
        onRead(index, ok);
    return ok;
}

bool SyntheticCamera::retrieve(cv::OutputArray image, int)
{
    if (!grabbed.load() || pending.empty()) {
        image.release();
        return false;
    }
    // The copy gives the caller its own pixels, since the next grab passes pending to the
    // generator again.
    pending.copyTo(image);
    return true;
}

bool SyntheticCamera::read(cv::OutputArray image)
{
    if (grab())
        return retrieve(image);
    image.release();
    return false;
}

cv::VideoCapture& SyntheticCamera::operator>>(cv::Mat& image)
{
    // The operator has no result to return, so a failed read shows only as an empty image.
    read(image);
    return *this;
}

void SyntheticCamera::setOnRelease(std::function<void()> callback)
{
    onRelease = std::move(callback);
}

void SyntheticCamera::setOnRead(std::function<void(int, bool)> callback)
{
    onRead = std::move(callback);
}

void SyntheticCamera::setOnDestroy(std::function<void()> callback)
{
    onDestroy = std::move(callback);
}

void drawLeds(cv::Mat& frame, const std::vector<cv::Point>& centres, int radius, cv::Scalar bgr)
{
    for (const cv::Point& c : centres)
        cv::circle(frame, c, radius, bgr, cv::FILLED, cv::LINE_8);
}

cv::Mat darkFrame(int width, int height)
{
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(20, 20, 20));
}

CameraScope::CameraScope(Kep::Device::CaptureFactory factory)
{
    Kep::Device::setCaptureFactory(std::move(factory));
}

CameraScope::~CameraScope()
{
    // This clears the factory instead of restoring an earlier one, so ending a nested scope also
    // ends the outer one's effect.
    Kep::Device::setCaptureFactory({});
}

CalibrationDir::CalibrationDir() : previous(QDir::currentPath())
{
    // The old path was saved in the initialiser list, before this changes the current directory.
    // The change happens only if the folders exist.
    ok = dir.isValid() && QDir(dir.path()).mkpath(Orv::Tools::Fichiers::dossierCalibrage()) &&
         QDir::setCurrent(dir.path());
}

CalibrationDir::~CalibrationDir()
{
    // Leaving the folder comes first, because the dir member deletes it after this body.
    QDir::setCurrent(previous);
}

bool CalibrationDir::isValid() const
{
    return ok;
}

QString CalibrationDir::path() const
{
    return dir.path();
}

bool CalibrationDir::writeColours(const QByteArray& content)
{
    return write(Orv::Tools::Fichiers::couleurs(), content);
}

bool CalibrationDir::writeMovement(const QByteArray& content)
{
    return write(Orv::Tools::Fichiers::mouvement(), content);
}

bool CalibrationDir::write(const QString& relativePath, const QByteArray& content)
{
    // The path is resolved against the temporary folder, whatever the current directory is.
    QFile f(dir.filePath(relativePath));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

} // namespace OrvTest
