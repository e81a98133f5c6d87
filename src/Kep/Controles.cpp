// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Controles.h"

#include "Kep/Cameras.h"
#include "Kep/FichierReglages.h"
#include "Kep/Source.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kep {

namespace {
// Repeats the ioctl for as long as a signal interrupts it, so a negative result is a real failure.
// errno then still holds the cause, which ecrit passes to raison.
int appel(int fd, unsigned long requete, void* arg)
{
    int rc;
    do {
        rc = ::ioctl(fd, requete, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Why the driver refused a value, in the words of the dialog that shows it.
QString raison(int erreur)
{
    switch (erreur) {
    case EACCES:
        return QCoreApplication::translate("Kep::Controles",
                                           "réglage inactif (un mode automatique le commande) "
                                           "ou en lecture seule");
    case EBUSY:
        return QCoreApplication::translate("Kep::Controles", "la webcam est occupée");
    case ERANGE:
    case EINVAL:
        return QCoreApplication::translate("Kep::Controles", "valeur refusée par le pilote");
    case ENODEV:
        return QCoreApplication::translate("Kep::Controles", "la webcam a été débranchée");
    // strerror gives its text in the locale's encoding, hence fromLocal8Bit and not UTF-8.
    default:
        return QString::fromLocal8Bit(std::strerror(erreur));
    }
}

// Reads a fixed-size character field filled by the driver. The length stops at the first NUL or at
// taille, whichever comes first, so a field with no terminator is not read past its end.
QString texteFixe(const void* octets, size_t taille)
{
    const char* c = static_cast<const char*>(octets);
    return QString::fromUtf8(c, int(qstrnlen(c, uint(taille)))).trimmed();
}

} // namespace

// Tells whether v may be written to this control; appliqueRetenus relies on it to filter stored
// values. Buttons hold no value, so they accept none.
bool Controle::accepte(qint64 v) const
{
    if (genre == Genre::BOUTON || lectureSeule || v < min || v > max)
        return false;
    // Being within min..max is not enough for a menu: liste leaves out the indices the driver
    // refuses, so with entries 0, 1 and 3 the value 2 is rejected here.
    if (genre == Genre::MENU) {
        for (const auto& entree : menu)
            if (entree.first == v)
                return true;
        return false;
    }
    // Steps count from min, not from zero: with min 1 and pas 4, the values 1, 5 and 9 pass while
    // 4 and 8 do not.
    return pas <= 1 || (v - min) % pas == 0;
}

// Turns a control's name into its settings key: each run of characters outside a-z and 0-9 becomes
// one underscore, and those at the ends go. "White Balance, Auto" gives "white_balance_auto".
// Values are stored under this key, so changing the rule would orphan those already kept.
QString cleControle(const QString& nom)
{
    static const QRegularExpression autres(QStringLiteral("[^a-z0-9]+"));
    QString c = nom.toLower().replace(autres, QStringLiteral("_"));
    while (c.startsWith(QLatin1Char('_')))
        c.remove(0, 1);
    while (c.endsWith(QLatin1Char('_')))
        c.chop(1);
    return c;
}

// Gives the device path of a source: index 2 becomes /dev/video2, and a device path is returned as
// it is. A file has no controls and yields an empty string, for which the constructor opens
// nothing.
QString Controles::noeud(const QString& source)
{
    switch (Source::genre(source)) {
    case Source::INDEX:
        return QStringLiteral("/dev/video%1").arg(source.toInt());
    case Source::PERIPHERIQUE:
        return source;
    case Source::FICHIER:
        break;
    }
    return QString();
}

Controles::Controles(const QString& chemin, const QString& dev)
{
    if (chemin.isEmpty())
        return;
    // The source comes from the command line or the settings file: only a V4L2 device is
    // kept open, never a terminal that would become ours or anything that is not a device.
    fd = ::open(QFile::encodeName(chemin).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st {};
    v4l2_capability cap{};
    // The order matters: the short-circuit sends the V4L2 query only to a character device, never
    // to an ordinary file or a pipe.
    if (::fstat(fd, &st) < 0 || !S_ISCHR(st.st_mode) || appel(fd, VIDIOC_QUERYCAP, &cap) < 0) {
        ::close(fd);
        // The destructor and the other methods take a negative fd as closed. Keeping the old
        // number would make the destructor close it again, perhaps after it had been given to
        // another file.
        fd = -1;
        return;
    }
    const QString stable = cheminStable(chemin, dev);
    // Only USB devices get a by-id link; a built-in driver's bus name is as lasting.
    nom = QFileInfo(stable).isSymLink()
              ? QFileInfo(stable).fileName()
              : texteFixe(cap.driver, sizeof cap.driver) + QLatin1Char('-') +
                    texteFixe(cap.bus_info, sizeof cap.bus_info);
    // The name is the device's own words (a USB serial number among them) and becomes a
    // settings group: nothing in it may open a subgroup.
    static const QRegularExpression autres(QStringLiteral("[^A-Za-z0-9._-]+"));
    // A slash separates groups in QSettings, so "a:b/c" must become "a_b_c" to stay a single level
    // under "camera/".
    nom.replace(autres, QStringLiteral("_"));
}

Controles::~Controles()
{
    if (fd >= 0)
        ::close(fd);
}

QString Controles::groupe() const
{
    return QStringLiteral("camera/") + nom;
}

// Walks the driver's controls in the order it gives them, which appliqueRetenus depends on. The
// list is empty when the device is closed.
QVector<Controle> Controles::liste() const
{
    QVector<Controle> out;
    if (fd < 0)
        return out;
    v4l2_query_ext_ctrl q{};
    // With this flag the driver returns the first control whose id is above the one given, so
    // starting from 0 finds the first. The call fails after the last one, which ends the loop.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (appel(fd, VIDIOC_QUERY_EXT_CTRL, &q) == 0) {
        // The driver has replaced q.id with the id it found; the next search starts from there,
        // even when this control is not kept.
        const quint32 suivant = q.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        Controle c;
        c.id = q.id;
        bool garde = !(q.flags & V4L2_CTRL_FLAG_DISABLED);
        switch (q.type) {
        case V4L2_CTRL_TYPE_INTEGER:
        case V4L2_CTRL_TYPE_INTEGER64:
            c.genre = Controle::Genre::ENTIER;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            c.genre = Controle::Genre::BOOLEEN;
            break;
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            c.genre = Controle::Genre::MENU;
            break;
        case V4L2_CTRL_TYPE_BUTTON:
            c.genre = Controle::Genre::BOUTON;
            break;
        default:
            // Class headings, strings, bit masks and compound values: nothing a person tunes.
            garde = false;
            break;
        }
        if (garde) {
            c.nom = texteFixe(q.name, sizeof q.name);
            c.cle = cleControle(c.nom);
            c.min = q.minimum;
            c.max = q.maximum;
            // A step of zero, or one too large for a signed 64-bit integer, becomes 1, which
            // accepte treats as no step constraint.
            c.pas = qint64(q.step) > 0 ? qint64(q.step) : 1;
            c.defaut = q.default_value;
            c.large = q.type == V4L2_CTRL_TYPE_INTEGER64;
            c.lectureSeule = q.flags & V4L2_CTRL_FLAG_READ_ONLY;
            c.inactif = q.flags & V4L2_CTRL_FLAG_INACTIVE;
            if (c.genre == Controle::Genre::MENU) {
                // A menu may leave indices out; the driver refuses those.
                for (qint64 i = c.min; i <= c.max; ++i) {
                    v4l2_querymenu m{};
                    m.id = q.id;
                    m.index = quint32(i);
                    if (appel(fd, VIDIOC_QUERYMENU, &m) < 0)
                        continue;
                    const QString texte = q.type == V4L2_CTRL_TYPE_MENU
                                              ? texteFixe(m.name, sizeof m.name)
                                              : QString::number(static_cast<qlonglong>(m.value));
                    // The index is what gets stored, checked and written; the text is only its
                    // label, even for an integer menu where that label is a number.
                    c.menu.append({i, texte});
                }
            }
            out.append(c);
        }
        // Starts from a cleared structure, so nothing from the previous answer goes back to the
        // driver as part of the request.
        q = v4l2_query_ext_ctrl{};
        q.id = suivant;
    }
    return out;
}

// Reads the current value from the device. On false, valeur is left untouched.
bool Controles::lit(const Controle& c, qint64& valeur) const
{
    if (fd < 0 || c.genre == Controle::Genre::BOUTON)
        return false;
    v4l2_ext_control x{};
    x.id = c.id;
    v4l2_ext_controls xs{};
    xs.which = V4L2_CTRL_WHICH_CUR_VAL;
    xs.count = 1;
    xs.controls = &x;
    if (appel(fd, VIDIOC_G_EXT_CTRLS, &xs) < 0)
        return false;
    // The 64-bit member overlays the 32-bit one: read the one of the control's size.
    valeur = c.large ? x.value64 : x.value;
    return true;
}

// Writes one value to the device without storing it in the settings. erreur may be null; it is
// filled only on failure.
bool Controles::ecrit(const Controle& c, qint64 valeur, QString* erreur)
{
    if (fd < 0) {
        if (erreur)
            *erreur = QCoreApplication::translate("Kep::Controles", "webcam fermée");
        return false;
    }
    v4l2_ext_control x{};
    x.id = c.id;
    if (c.large)
        x.value64 = valeur;
    else
        x.value = qint32(valeur);
    v4l2_ext_controls xs{};
    xs.which = V4L2_CTRL_WHICH_CUR_VAL;
    xs.count = 1;
    xs.controls = &x;
    if (appel(fd, VIDIOC_S_EXT_CTRLS, &xs) < 0) {
        // errno must be read before any other call can overwrite it.
        if (erreur)
            *erreur = raison(errno);
        return false;
    }
    return true;
}

// Checks all the stored values first, then writes them, and returns how many the driver took. The
// loop runs over the device's controls, so a stored key that matches none of them is passed over
// silently.
int Controles::appliqueRetenus(QSettings* donnes)
{
    if (fd < 0)
        return 0;
    FichierReglages fichier(donnes);
    QSettings& reglages = *fichier;
    reglages.beginGroup(groupe());
    const QStringList retenues = reglages.childKeys();
    QVector<QPair<Controle, qint64>> aFaire;
    for (const Controle& c : liste()) {
        if (!retenues.contains(c.cle))
            continue;
        bool ok = false;
        const QVariant brut = reglages.value(c.cle);
        // Text that is not a whole number, such as "12.5" or an empty string, clears ok and is
        // reported like an out-of-range value.
        const qint64 v = brut.toString().trimmed().toLongLong(&ok);
        if (!ok || !c.accepte(v)) {
            std::fprintf(stderr,
                         "Reglage ignore : %s/%s = \"%s\" (attendu : une valeur de %lld a %lld "
                         "que la webcam accepte), valeur du pilote gardee\n",
                         groupe().toUtf8().constData(), c.cle.toUtf8().constData(),
                         brut.toString().toUtf8().constData(), static_cast<long long>(c.min),
                         static_cast<long long>(c.max));
            continue;
        }
        aFaire.append({c, v});
    }
    reglages.endGroup();
    // The driver's order puts an auto mode before the value it governs; one more round sets a
    // value the driver refused while its auto mode was still on.
    int faits = 0;
    for (int tour = 0; tour < 2 && !aFaire.isEmpty(); ++tour) {
        QVector<QPair<Controle, qint64>> refuses;
        for (const auto& cv : aFaire) {
            if (ecrit(cv.first, cv.second))
                ++faits;
            else
                refuses.append(cv);
        }
        // Only the refused values go into the second round, so faits counts each control at most
        // once, and what remains afterwards is reported.
        aFaire = refuses;
    }
    for (const auto& cv : aFaire)
        std::fprintf(stderr, "Reglage refuse par la webcam : %s/%s = %lld\n",
                     groupe().toUtf8().constData(), cv.first.cle.toUtf8().constData(),
                     static_cast<long long>(cv.second));
    return faits;
}

// Stores the value under the same group and key that appliqueRetenus reads; the device itself is
// not changed.
void Controles::retiens(const Controle& c, qint64 valeur, QSettings* donnes)
{
    FichierReglages fichier(donnes);
    fichier->setValue(groupe() + QLatin1Char('/') + c.cle, static_cast<qlonglong>(valeur));
}

void Controles::valeursPilote(QSettings* donnes)
{
    FichierReglages fichier(donnes);
    // Removing a group removes all the keys under it, so a later appliqueRetenus finds nothing to
    // set for this camera.
    fichier->remove(groupe());
    if (fd < 0)
        return;
    // Twice, as when setting kept values: an auto mode back on may refuse its manual value,
    // which then needs no setting anyway.
    const QVector<Controle> tous = liste();
    // Refusals are not tracked here: the second round writes every default again, including those
    // already accepted.
    for (int tour = 0; tour < 2; ++tour)
        for (const Controle& c : tous)
            if (!c.lectureSeule && c.genre != Controle::Genre::BOUTON)
                ecrit(c, c.defaut);
}

} // namespace Kep
