// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/Reglages.h"

#include <QString>

#include <opencv2/videoio.hpp>

#include <functional>

namespace Kep {

// A video file played as a camera: a read returns once the next frame's time has come, at the
// clip's own rate, from the first read on. A reader that falls behind gets the frame of the
// moment, not a backlog: a frame whose successor is already due is dropped, as a camera drops
// the frames nobody took. The end of the clip is a read that fails, as an unplugged camera.
class Clip : public cv::VideoCapture {
public:
    // Milliseconds of a monotonic clock, and a pause of that many milliseconds; empty members
    // mean the real ones.
    struct Temps {
        std::function<qint64()> maintenant;
        std::function<void(qint64)> pause;
    };

    // The rate of a clip that gives none: the preview's own pace.
    static constexpr double cadenceParDefaut = 1000.0 / AAC::Reglages::PAUSE_IMAGE_MS;

    explicit Clip(const QString& fichier, Temps temps = {});
    ~Clip() override;

    // The rate the clip is played at.
    double cadence() const { return fps; }
    // Frames dropped so far because the reader was late.
    int sautees() const { return sautes; }

    bool open(const cv::String& filename, int apiPreference = cv::CAP_ANY) override;
    bool open(int index, int apiPreference = cv::CAP_ANY) override;
    bool isOpened() const override;
    void release() override;
    bool grab() override;
    bool retrieve(cv::OutputArray image, int flag = 0) override;
    bool read(cv::OutputArray image) override;
    cv::VideoCapture& operator>>(cv::Mat& image) override;
    // CAP_PROP_FPS is the rate played at; other properties are the file's.
    double get(int propId) const override;

private:
    qint64 maintenant() const;
    void pause(qint64 ms) const;
    // When frame k is due, in milliseconds after the first one.
    qint64 echeance(qint64 k) const;

    cv::VideoCapture fichier;
    Temps temps;
    double fps = cadenceParDefaut;
    qint64 suivante = 0; // index of the next frame to grab
    qint64 debut = 0;    // clock reading at the first frame
    int sautes = 0;
};

} // namespace Kep
