#pragma once

#include <QPoint>
#include <QString>
#include <QVector>

namespace Orv {
namespace Tools {

// Static helpers of the application shell; never instantiated.
class Divers {
public:
    virtual ~Divers() {}

    // Reads a calibration file: three points (x, y pairs of the six numbers), or an empty
    // list when the file cannot be opened. Missing or unreadable numbers read as 0.
    static QVector<QPoint> getPoints(const QString& path);
};

} // namespace Tools
} // namespace Orv
