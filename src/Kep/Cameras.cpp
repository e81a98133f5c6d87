// Stand-in until the real listing lands: names from sysfs, no capability check.
#include "Kep/Cameras.h"

#include <QDir>
#include <QFile>

namespace Kep {

QVector<CameraInfo> listeCameras(const QString& dev, const QString& sys)
{
    QVector<CameraInfo> out;
    for (const QString& n : QDir(sys).entryList({QStringLiteral("video*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(sys + QLatin1Char('/') + n + QStringLiteral("/name"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        out.push_back({dev + QLatin1Char('/') + n, n.mid(5).toInt(), QString::fromUtf8(f.readAll()).trimmed()});
    }
    std::sort(out.begin(), out.end(), [](const CameraInfo& a, const CameraInfo& b) { return a.index < b.index; });
    return out;
}

} // namespace Kep
