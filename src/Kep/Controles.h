// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPair>
#include <QString>
#include <QVector>

class QSettings;

namespace Kep {

// One control a V4L2 camera driver offers (exposure, gain, white balance, brightness, ...), as
// VIDIOC_QUERY_EXT_CTRL describes it.
struct Controle {
    enum class Genre { ENTIER, BOOLEEN, MENU, BOUTON };

    quint32 id = 0;
    Genre genre = Genre::ENTIER;
    QString nom; // the driver's name, "Brightness", "Auto Exposure"
    QString cle; // the same as a settings key: "brightness", "auto_exposure"
    qint64 min = 0;
    qint64 max = 0;
    qint64 pas = 1;
    qint64 defaut = 0;
    bool large = false; // a 64-bit value
    bool lectureSeule = false;
    bool inactif = false; // driven by another control just now (a manual value under an auto mode)
    // MENU: the values the driver names, with their names (numbers for an integer menu).
    QVector<QPair<qint64, QString>> menu;

    // Whether `v` is a value the driver takes: within the range, on a step, an entry of a menu.
    bool accepte(qint64 v) const;
};

// The controls of one camera node, through a descriptor of its own: V4L2 lets a second opening
// of a node set controls while another one captures, so this works on the camera in use.
class Controles {
public:
    // The node a source opens ("0" is /dev/video0, a node is itself); empty for a video file,
    // which has no controls.
    static QString noeud(const QString& source);

    explicit Controles(const QString& noeud, const QString& dev = QStringLiteral("/dev"));
    ~Controles();
    Controles(const Controles&) = delete;
    Controles& operator=(const Controles&) = delete;

    bool ouvert() const { return fd >= 0; }

    // The name the camera's settings are kept under: the node's v4l/by-id link, which stays when
    // cameras are plugged in another order; for a camera without one (not on USB), the driver
    // and bus it sits on.
    QString nomStable() const { return nom; }
    // The settings group of this camera: "camera/<nomStable>".
    QString groupe() const;

    // Every control but the class headings and the compound ones, in the driver's order; the
    // inactive flags are those of the moment.
    QVector<Controle> liste() const;

    bool lit(const Controle& c, qint64& valeur) const;
    // False with the driver's reason in `erreur` when it refuses.
    bool ecrit(const Controle& c, qint64 valeur, QString* erreur = nullptr);

    // Sets what the user kept for this camera under groupe() in `reglages` (the user's own when
    // null). A kept value the driver does not take is left out with one line on the standard
    // error naming its key. Controls that depend on another (a manual exposure under the auto
    // mode) are tried again once the others are set. Returns how many were set.
    int appliqueRetenus(QSettings* reglages = nullptr);
    // Keeps `valeur` of `c` for the next openings.
    void retiens(const Controle& c, qint64 valeur, QSettings* reglages = nullptr);
    // Back to the driver's defaults, on the camera and in the settings (the kept values go).
    void valeursPilote(QSettings* reglages = nullptr);

private:
    int fd = -1;
    QString nom;
};

// The settings key of a driver's control name: lower case, words joined by '_'.
QString cleControle(const QString& nom);

} // namespace Kep
