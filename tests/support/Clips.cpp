// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Clips.h"

#include <QFile>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace OrvTest {

namespace {
// Makes and reads clips whose frames carry their own number, so that a test can tell which frame
// it got. marque() paints the bits along the top edge, lowest at the left, and numero() samples
// the same squares, so both depend on this side length. Whole clips go through OpenCV's video
// writer and reader.
const int cote = 16;
}

void marque(cv::Mat& frame, int numero)
{
    for (int bit = 0; bit < 8; ++bit) {
        // Number 5 gives white, black, white, then five black squares; higher bits are dropped, so
        // 256 reads back as 0.
        const bool un = (numero >> bit) & 1;
        cv::rectangle(frame, cv::Rect(bit * cote, 0, cote, cote),
                      un ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0), cv::FILLED);
    }
}

int numero(const cv::Mat& frame)
{
    if (frame.empty() || frame.cols < 8 * cote || frame.rows < cote || frame.type() != CV_8UC3)
        return -1;
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Averages only the inner 8 x 8 pixels, away from the edges that compression blurs.
        const cv::Scalar m = cv::mean(frame(cv::Rect(bit * cote + 4, 4, cote - 8, cote - 8)));
        const double gris = (m[0] + m[1] + m[2]) / 3.0;
        if (gris > 200)
            n |= 1 << bit;
        else if (gris > 55)
            return -1;
    }
    return n;
}

cv::Mat depuisImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    cv::Mat out(rgb.height(), rgb.width(), CV_8UC3);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(qBlue(p)), uchar(qGreen(p)), uchar(qRed(p)));
        }
    return out;
}

bool ecritClip(const QString& fichier, int count, double fps,
               const std::function<cv::Mat(int)>& draw)
{
    cv::VideoWriter writer;
    // Drawn before opening because the writer needs the frame size, so one frame is written even
    // when count is 0.
    const cv::Mat first = draw(0);
    if (!writer.open(QFile::encodeName(fichier).toStdString(),
                     cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, first.size(), true))
        return false;
    writer.write(first);
    for (int i = 1; i < count; ++i)
        writer.write(draw(i));
    writer.release();
    return QFile::exists(fichier);
}

std::vector<cv::Mat> litClip(const QString& fichier, double* fps)
{
    std::vector<cv::Mat> frames;
    cv::VideoCapture capture(QFile::encodeName(fichier).toStdString());
    if (fps)
        *fps = capture.isOpened() ? capture.get(cv::CAP_PROP_FPS) : 0.0;
    cv::Mat f;
    // read() may reuse f's pixels, so each stored frame needs its own copy.
    while (capture.isOpened() && capture.read(f) && !f.empty())
        frames.push_back(f.clone());
    return frames;
}

} // namespace OrvTest
