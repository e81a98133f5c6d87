// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/uinput/UinputBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include "AAC/Reglages.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace AAC {
namespace EE {

const char* const UinputBackend::NOM_PERIPHERIQUE = "Orvane pointeur virtuel";

namespace {
QString texteOuverture(const QString& chemin, int e)
{
    switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QCoreApplication::translate("AAC::EE::UinputBackend",
                                           "%1 n'existe pas (module uinput du noyau non chargé)")
            .arg(chemin);
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("AAC::EE::UinputBackend", "accès refusé à %1")
            .arg(chemin);
    default:
        return QCoreApplication::translate("AAC::EE::UinputBackend", "impossible d'ouvrir %1 : %2")
            .arg(chemin, QString::fromLocal8Bit(std::strerror(e)));
    }
}

// One value of an axis, in the device's range, from a global position on that axis: the X
// server keeps its pointer on the desktop in the same way, so both backends end up at the
// same pixel.
int pixel(double v, int debut, int taille)
{
    return static_cast<int>(std::clamp<long>(std::lround(v) - debut, 0L, long(taille) - 1));
}
} // namespace

UinputBackend::UinputBackend(const QSize& ecran, const QString& cheminUinput)
    : UinputBackend(QRect(QPoint(0, 0), ecran), cheminUinput)
{
}

UinputBackend::UinputBackend(const QRect& b, const QString& cheminUinput)
    : bureau(b), ecartBoutons(Reglages::ECART_BOUTONS_UINPUT_MS), chemin(cheminUinput)
{
    const QSize ecran = b.size();
    if (ecran.width() <= 0 || ecran.height() <= 0) {
        texteErreur = QCoreApplication::translate("AAC::EE::UinputBackend",
                                                  "taille d'écran invalide : %1 x %2")
                          .arg(ecran.width())
                          .arg(ecran.height());
        code = EINVAL;
        return;
    }
    fd = ::open(QFile::encodeName(chemin).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        code = errno;
        texteErreur = texteOuverture(chemin, code);
        return;
    }

    libevdev* modele = libevdev_new();
    libevdev_set_name(modele, NOM_PERIPHERIQUE);
    libevdev_set_id_bustype(modele, BUS_VIRTUAL);
    libevdev_set_id_vendor(modele, 0x4f52); // "OR"
    libevdev_set_id_product(modele, 0x0001);
    libevdev_set_id_version(modele, 1);
    // Absolute axes over the screen's pixels and mouse buttons, without touch or tool codes:
    // udev and libinput then take it for an absolute mouse, not a touchscreen or a tablet pen.
    libevdev_enable_event_type(modele, EV_ABS);
    input_absinfo x{};
    x.maximum = ecran.width() - 1;
    input_absinfo y{};
    y.maximum = ecran.height() - 1;
    libevdev_enable_event_code(modele, EV_ABS, ABS_X, &x);
    libevdev_enable_event_code(modele, EV_ABS, ABS_Y, &y);
    libevdev_enable_event_type(modele, EV_KEY);
    for (unsigned int b : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
        libevdev_enable_event_code(modele, EV_KEY, b, nullptr);
    const int rc = libevdev_uinput_create_from_device(modele, fd, &peripherique);
    libevdev_free(modele);
    if (rc < 0) {
        peripherique = nullptr;
        code = -rc;
        texteErreur =
            QCoreApplication::translate("AAC::EE::UinputBackend",
                                        "le noyau refuse de créer le périphérique %1 : %2")
                .arg(chemin, QString::fromLocal8Bit(std::strerror(code)));
        ::close(fd);
        fd = -1;
    }
}

UinputBackend::~UinputBackend()
{
    if (peripherique)
        libevdev_uinput_destroy(peripherique);
    if (fd >= 0)
        ::close(fd);
}

QString UinputBackend::nom() const
{
    return QStringLiteral("uinput");
}

bool UinputBackend::isAvailable()
{
    QMutexLocker lock(&mutex);
    return peripherique != nullptr;
}

QString UinputBackend::erreur() const
{
    QMutexLocker lock(&mutex);
    return texteErreur;
}

int UinputBackend::codeErreur() const
{
    QMutexLocker lock(&mutex);
    return code;
}

QString UinputBackend::noeud() const
{
    QMutexLocker lock(&mutex);
    const char* n = peripherique ? libevdev_uinput_get_devnode(peripherique) : nullptr;
    return n ? QString::fromLocal8Bit(n) : QString();
}

bool UinputBackend::pret()
{
    if (peripherique)
        return true;
    if (!signale) {
        signale = true;
        std::cout << "Evenements souris ignores, peripherique uinput indisponible : "
                  << texteErreur.toStdString() << std::endl;
    }
    return false;
}

// A write fails only when the device is gone; like the platform calls of the XTest backend,
// the event layer has no failure path, so the event is lost.
void UinputBackend::ecrit(unsigned int type, unsigned int c, int value)
{
    libevdev_uinput_write_event(peripherique, type, c, value);
}

// Each event is one group closed by SYN_REPORT, as a real device sends them. A button
// carries no position: it acts where the pointer is, and the event layer moves it there first.
void UinputBackend::postMouseEvent(TypeEvenement type, const Position& position, Bouton)
{
    const bool bouton =
        type == TypeEvenement::LEFT_MOUSE_DOWN || type == TypeEvenement::LEFT_MOUSE_UP ||
        type == TypeEvenement::RIGHT_MOUSE_DOWN || type == TypeEvenement::RIGHT_MOUSE_UP;
    if (bouton)
        espaceBouton();
    QMutexLocker lock(&mutex);
    if (!pret())
        return;
    switch (type) {
    case TypeEvenement::MOUSE_MOVED:
    case TypeEvenement::LEFT_MOUSE_DRAGGED:
    case TypeEvenement::RIGHT_MOUSE_DRAGGED:
        // A drag is a move while the button is held down.
        ecrit(EV_ABS, ABS_X, pixel(position.x, bureau.x(), bureau.width()));
        ecrit(EV_ABS, ABS_Y, pixel(position.y, bureau.y(), bureau.height()));
        break;
    case TypeEvenement::LEFT_MOUSE_DOWN:
        ecrit(EV_KEY, BTN_LEFT, 1);
        break;
    case TypeEvenement::LEFT_MOUSE_UP:
        ecrit(EV_KEY, BTN_LEFT, 0);
        break;
    case TypeEvenement::RIGHT_MOUSE_DOWN:
        ecrit(EV_KEY, BTN_RIGHT, 1);
        break;
    case TypeEvenement::RIGHT_MOUSE_UP:
        ecrit(EV_KEY, BTN_RIGHT, 0);
        break;
    }
    ecrit(EV_SYN, SYN_REPORT, 0);
}

void UinputBackend::setEcartBoutons(int ms)
{
    QMutexLocker lock(&mutex);
    ecartBoutons = ms;
}

// The kernel stamps each event as it is written, and libinput takes a release and a press of
// one button that come closer than its debounce time for a bouncing switch and drops them: the
// four events of a double click written back to back reach the desktop as one click. Spacing
// every button event keeps them apart; the gestures' own clicks are ticks apart and never wait.
void UinputBackend::espaceBouton()
{
    qint64 attente = 0;
    {
        QMutexLocker lock(&mutex);
        if (dernierBouton.isValid())
            attente = ecartBoutons - dernierBouton.elapsed();
    }
    if (attente > 0)
        QThread::msleep(static_cast<unsigned long>(attente));
    QMutexLocker lock(&mutex);
    dernierBouton.start();
}

void UinputBackend::postLegacyButton(const Position&, bool down)
{
    espaceBouton();
    QMutexLocker lock(&mutex);
    if (!pret())
        return;
    ecrit(EV_KEY, BTN_LEFT, down ? 1 : 0);
    ecrit(EV_SYN, SYN_REPORT, 0);
}

} // namespace EE
} // namespace AAC
