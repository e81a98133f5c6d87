// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Device.h"

#include "Kep/Controles.h"
#include "Kep/Source.h"

#include <QMutex>
#include <QMutexLocker>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace Kep {

namespace {
// Opens the current source, or a capture made by the factory, and hands its frames one by one to
// the owner's loop while counting frames per second. The factory and the source name are shared by
// every device under one mutex; start() copies them, so a change reaches a device at its next
// start. start() also resets the time base and counters that update() works from, and the capture
// belongs to the device until stop(), a restart or the destructor releases it.
QMutex factoryMutex;
// Returns a reference to the shared object, so the caller must hold factoryMutex for as long as it
// uses it.
Device::CaptureFactory& factory()
{
    static Device::CaptureFactory f;
    return f;
}
QString& source()
{
    static QString s = QStringLiteral("0");
    return s;
}
} // namespace

void Device::setCaptureFactory(CaptureFactory f)
{
    QMutexLocker lock(&factoryMutex);
    factory() = std::move(f);
}

void Device::setSource(const QString& s)
{
    QMutexLocker lock(&factoryMutex);
    source() = s;
}

QString Device::getSource()
{
    QMutexLocker lock(&factoryMutex);
    return source();
}

Device::Device() {}

Device::~Device()
{
    if (capture) {
        capture->release();
        delete capture;
    }
}

bool Device::start()
{
    // A restart without stop() must not leak the previous capture.
    if (capture) {
        capture->release();
        delete capture;
        capture = nullptr;
    }
    CaptureFactory make;
    QString from;
    {
        // Copies only: the lock is gone before the camera opens, so a slow open does not block
        // setSource() or getSource() in another thread.
        QMutexLocker lock(&factoryMutex);
        make = factory();
        from = source();
    }
    capture = make ? make() : Source::ouvre(from);
    // The user's settings of this camera (exposure, gain, ...) before its first frame.
    if (!make && capture->isOpened())
        Controles(Controles::noeud(from)).appliqueRetenus();

    // The first frame only tells the size; it is neither analysed nor shown.
    cv::Mat first;
    const bool premiere = capture && capture->read(first) && !first.empty();
    if (premiere) {
        width = static_cast<double>(first.cols);
        height = static_cast<double>(first.rows);
    }

    state = true;
    if (clock)
        clockStart = clock();
    else
        timer.start();
    // No elapsed second equals -1, so the first update() stores an fps of 0 and starts a new
    // count.
    currentSecond = -1;
    frameCount = 0;
    return premiere;
}

void Device::stop()
{
    if (capture) {
        capture->release();
        delete capture;
        capture = nullptr;
    }
    state = false;
}

bool Device::prochaineImage(cv::Mat& image)
{
    return capture && capture->read(image) && !image.empty() && state;
}

qint64 Device::elapsed() const
{
    if (clock)
        return clock() - clockStart;
    return timer.isValid() ? timer.elapsed() : 0;
}

void Device::update()
{
    // With 30 calls between 0 and 999 ms, the first call at 1000 ms or later sets fps to 30, then
    // counts itself as frame 1 of the new second.
    const int s = static_cast<int>(elapsed() / 1000);
    if (s != currentSecond) {
        currentSecond = s;
        fps = frameCount;
        frameCount = 0;
    }
    frameCount += 1;
}

QString Device::getQStringFPS()
{
    fpsText.setNum(fps, 10);
    return fpsText;
}

int Device::getFPS() const
{
    return fps;
}

QString Device::getQStringResolution() const
{
    return QString::number(width, 'f', 0) + QStringLiteral(" x ") + QString::number(height, 'f', 0);
}

QPoint Device::getResolution() const
{
    return QPoint(static_cast<int>(width), static_cast<int>(height));
}

bool Device::getState() const
{
    return state;
}

void Device::setState(const bool& running)
{
    state = running;
}

cv::VideoCapture* Device::getCapture() const
{
    return capture;
}

void Device::setClock(Clock c)
{
    clock = std::move(c);
}

} // namespace Kep
