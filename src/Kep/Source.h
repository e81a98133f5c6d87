// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace cv {
class VideoCapture;
}

namespace Kep {

// Where a device takes its frames, as the user names it: a camera index ("0"), a device node
// ("/dev/video2", "/dev/v4l/by-id/...") or a video file played as a camera.
class Source {
public:
    enum Genre { INDEX = 0, PERIPHERIQUE = 1, FICHIER = 2 };

    static Genre genre(const QString& source);

    // A new capture on the source, owned by the caller. It is not opened when the source cannot
    // be read; it is never null.
    static cv::VideoCapture* ouvre(const QString& source);

    // The rate a capture says it delivers, in frames per second from 1 to 1000, or 0 when it
    // says nothing usable.
    static double cadence(const cv::VideoCapture& capture);

    // Milliseconds on one monotonic clock, for what paces frames (a clip's playing, a
    // recording's slots).
    static qint64 maintenant();
};

} // namespace Kep
