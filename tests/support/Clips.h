// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Video files for the tests that play a clip as the camera or record one: frames that carry
// their own number, and writing and reading whole clips.

#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

namespace OrvTest {

// Writes the frame's number (0..255) into its top rows as eight black or white squares of 16
// pixels, large enough to survive JPEG compression; the frame must be at least 128 x 16.
void marque(cv::Mat& frame, int numero);
// The number marque() wrote, or -1 when the squares are not clearly black or white.
int numero(const cv::Mat& frame);

// A picture as a blue-green-red frame, pixel by pixel.
cv::Mat depuisImage(const QImage& image);

// Writes `count` frames made by `draw` into an MJPG .avi at `fps`, as cv::VideoWriter does.
bool ecritClip(const QString& fichier, int count, double fps,
               const std::function<cv::Mat(int)>& draw);

// Every frame of a video file, read as fast as it decodes.
std::vector<cv::Mat> litClip(const QString& fichier, double* fps = nullptr);

} // namespace OrvTest
