// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QString>

#include <functional>

namespace cv {
class Mat;
class VideoCapture;
} // namespace cv

namespace Kep {

// One opened webcam: the current source, its frame size, a frames-per-second count and the
// running flag its owner's loop tests after every grab. Used by one thread at a time.
class Device {
public:
    // Makes the capture that start() opens. Empty means the current source; tests hand in their
    // own.
    using CaptureFactory = std::function<cv::VideoCapture*()>;
    static void setCaptureFactory(CaptureFactory f);

    // The source every device opens from its next start() on, for the preview and for tracking
    // alike: a camera index ("0", the default), a device node or a video file (Kep::Source).
    static void setSource(const QString& source);
    static QString getSource();

    // Milliseconds of a monotonic clock; empty means the device's own stopwatch.
    using Clock = std::function<qint64()>;

    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Opens the camera and takes its first frame for the size; false when no camera could be
    // made or it gave no first frame. The owner's loop then finds no frame either.
    bool start();
    void stop();
    void update();

    // One grab of the owner's loop: true with the next frame in image while the camera is
    // open, gives a non-empty frame and the device is still running; false means the loop
    // ends. The read comes first: a stopped device still takes the frame, then drops it.
    bool prochaineImage(cv::Mat& image);

    QString getQStringFPS();
    int getFPS() const;
    QString getQStringResolution() const;
    QPoint getResolution() const;
    bool getState() const;
    void setState(const bool& running);
    // Null while the camera is closed, or when no capture could be made at all.
    cv::VideoCapture* getCapture() const;

    // Lets a test drive the frame-rate count with its own clock.
    void setClock(Clock c);

private:
    qint64 elapsed() const;

    int frameCount = 0;
    int currentSecond = -1;
    int fps = 0;
    bool state = false;
    QString fpsText;
    QElapsedTimer timer;
    Clock clock;
    qint64 clockStart = 0;
    cv::VideoCapture* capture = nullptr;
    double width = 0.0;
    double height = 0.0;
};

} // namespace Kep
