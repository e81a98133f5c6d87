#include "Orv/Tools.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

namespace Orv {
namespace Tools {

namespace {

// Set on the GUI thread, read by whoever opens a calibration file. Function-local so that
// paths asked for during static initialisation still find them built.
struct Racine {
    QMutex verrou;
    QString chemin;
};

Racine& racineCourante()
{
    static Racine r;
    return r;
}

} // namespace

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

QString Fichiers::racine()
{
    Racine& r = racineCourante();
    QMutexLocker lock(&r.verrou);
    return r.chemin;
}

void Fichiers::setRacine(const QString& racine)
{
    Racine& r = racineCourante();
    QMutexLocker lock(&r.verrou);
    r.chemin = racine;
}

QString Fichiers::dossierCalibrage()
{
    const QString r = racine();
    return r.isEmpty() ? QStringLiteral("calibrage")
                       : QDir(r).filePath(QStringLiteral("calibrage"));
}

QString Fichiers::couleurs()
{
    return dossierCalibrage() + QStringLiteral("/calibrageCouleurs.orv");
}

QString Fichiers::mouvement()
{
    return dossierCalibrage() + QStringLiteral("/calibrageMouvement.orv");
}

} // namespace Tools
} // namespace Orv
