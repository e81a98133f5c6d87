#include "Orv/Tools.h"

#include <QFile>
#include <QTextStream>

namespace Orv {
namespace Tools {

QVector<QPoint> Divers::getPoints(const QString& path)
{
    QVector<QPoint> points;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return points;

    QTextStream in(&file);
    for (int i = 0; i < 3; ++i) {
        int x = 0;
        int y = 0;
        in >> x >> y;
        points.append(QPoint(x, y));
    }
    file.close();
    return points;
}

} // namespace Tools
} // namespace Orv
