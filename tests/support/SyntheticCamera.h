// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Device.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <vector>

namespace OrvTest {

// A camera for tests: frames come from a generator instead of a device. The generator gets
// the index of the read (0 for the device's first frame) and fills the frame; returning
// false means the camera has no more frames. Counters may be read from any thread.
class SyntheticCamera : public cv::VideoCapture {
public:
    using Generator = std::function<bool(int index, cv::Mat& frame)>;

    explicit SyntheticCamera(Generator generator, int pauseMs = 0);
    ~SyntheticCamera() override;

    bool open(int index, int apiPreference = cv::CAP_ANY) override;
    bool open(const cv::String& filename, int apiPreference = cv::CAP_ANY) override;
    bool isOpened() const override;
    void release() override;
    bool grab() override;
    bool retrieve(cv::OutputArray image, int flag = 0) override;
    bool read(cv::OutputArray image) override;
    cv::VideoCapture& operator>>(cv::Mat& image) override;

    // Called on the releasing thread, before the camera counts as closed.
    void setOnRelease(std::function<void()> callback);
    // Called on the reading thread after each read, with the read's index and result.
    void setOnRead(std::function<void(int index, bool ok)> callback);
    // Called when the camera object is deleted.
    void setOnDestroy(std::function<void()> callback);

    int reads() const { return readCount.load(); }
    int releases() const { return releaseCount.load(); }

private:
    Generator generator;
    int pauseMs;
    std::function<void()> onRelease;
    std::function<void(int, bool)> onRead;
    std::function<void()> onDestroy;
    std::atomic<bool> opened{true};
    std::atomic<int> readCount{0};
    std::atomic<int> releaseCount{0};
    std::atomic<bool> grabbed{false};
    cv::Mat pending;
};

// Draws filled discs of the given colour (blue, green, red) at the given centres.
void drawLeds(cv::Mat& frame, const std::vector<cv::Point>& centres, int radius, cv::Scalar bgr);

// A dark 640x480 frame (grey 20) with LED discs, for generators.
cv::Mat darkFrame(int width = 640, int height = 480);

// Installs a capture factory for the life of the scope and puts the real camera back after.
class CameraScope {
public:
    explicit CameraScope(Kep::Device::CaptureFactory factory);
    ~CameraScope();
    CameraScope(const CameraScope&) = delete;
    CameraScope& operator=(const CameraScope&) = delete;
};

// A temporary working directory with a "calibrage" subdirectory, made current for the life
// of the object; the previous working directory comes back afterwards.
class CalibrationDir {
public:
    CalibrationDir();
    ~CalibrationDir();
    CalibrationDir(const CalibrationDir&) = delete;
    CalibrationDir& operator=(const CalibrationDir&) = delete;

    bool isValid() const;
    QString path() const;
    // Writes the colour or the movement calibration file as given.
    bool writeColours(const QByteArray& content);
    bool writeMovement(const QByteArray& content);
    bool write(const QString& relativePath, const QByteArray& content);

private:
    QTemporaryDir dir;
    QString previous;
    bool ok = false;
};

} // namespace OrvTest
