// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Cameras.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Kep {

namespace {
// The capabilities of the node itself: a driver's `capabilities` are those of the whole
// device, all its nodes together, so a webcam's metadata node would look like a camera too.
bool capture(const QString& chemin, QString& carte)
{
    // Opening for reading and writing needs both permissions, and a node that refuses is treated
    // as no camera. The descriptor isn't inherited by programs started meanwhile.
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    int rc;
    // A signal can interrupt the call without the node having answered, so only other errors count
    // as a failure.
    do {
        rc = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
    } while (rc < 0 && errno == EINTR);
    ::close(fd);
    if (rc < 0)
        return false;
    // device_caps is filled in only when the driver sets this flag; otherwise the device-wide set
    // is all there is.
    const quint32 caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // The length is bounded by the array, so a name filling it without a final zero isn't read
    // past its end.
    carte =
        QString::fromUtf8(reinterpret_cast<const char*>(cap.card),
                          int(qstrnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card)))
            .trimmed();
    // Tests the single-planar capture bit alone: a node that offers only multi-planar capture is
    // left out.
    return caps & V4L2_CAP_VIDEO_CAPTURE;
}
} // namespace

QVector<CameraInfo> listeCameras(const QString& dev, const QString& sys)
{
    // Anchored at both ends, so the whole entry name must be "video" and digits; video10 gives
    // index 10.
    static const QRegularExpression nomNoeud(QStringLiteral("^video(\\d+)$"));
    QVector<CameraInfo> out;
    const QDir classe(sys);
    for (const QString& n : classe.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = nomNoeud.match(n);
        if (!m.hasMatch())
            continue;
        CameraInfo info;
        info.index = m.captured(1).toInt();
        info.chemin = QDir(dev).filePath(n);
        if (!capture(info.chemin, info.nom))
            continue;
        // A blank card name falls back to the one the kernel publishes in the class directory; if
        // that can't be read, the name stays empty.
        if (info.nom.isEmpty()) {
            QFile nom(classe.filePath(n + QStringLiteral("/name")));
            if (nom.open(QIODevice::ReadOnly))
                info.nom = QString::fromUtf8(nom.readAll()).trimmed();
        }
        out.append(info);
    }
    // The directory listing is in name order, which puts video10 before video2.
    std::sort(out.begin(), out.end(),
              [](const CameraInfo& a, const CameraInfo& b) { return a.index < b.index; });
    return out;
}

QString cheminCanonique(const QString& chemin)
{
    const QString c = QFileInfo(chemin).canonicalFilePath();
    return c.isEmpty() ? chemin : c;
}

QString cheminStable(const QString& chemin, const QString& dev)
{
    // Both sides are compared resolved, so `chemin` may itself be a link to the node.
    const QString cible = cheminCanonique(chemin);
    const QDir parId(dev + QStringLiteral("/v4l/by-id"));
    // The System filter is needed because the links lead to device nodes, not regular files. Name
    // order makes the choice repeatable when several links reach one node.
    for (const QFileInfo& lien : parId.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        if (lien.isSymLink() && cheminCanonique(lien.absoluteFilePath()) == cible)
            return lien.absoluteFilePath();
    return chemin;
}

} // namespace Kep
