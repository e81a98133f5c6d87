// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Display.h"

#include <QMouseEvent>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>

#include <utility>

namespace Kep {

using Kep::Tools::KepRect;

// The keyboard is not grabbed: a grab routes every key of the application to this widget,
// so the rest of the calibration window would stop taking keys, and nothing here reads them.
Display::Display(QWidget* parent)
    : QWidget(parent), image(nullptr), scaledImage(nullptr), rotation(Kep::Tools::MIROIR),
      taille(size())
{
    setMouseTracking(true);
}

Display::~Display()
{
    delete image;
    delete scaledImage;
}

QSize Display::tailleCourante()
{
    // The preview thread may not read the widget's geometry; it uses the size last seen by
    // the GUI thread.
    if (QThread::currentThread() == thread()) {
        QMutexLocker lock(&mutex);
        taille = size();
        return taille;
    }
    QMutexLocker lock(&mutex);
    return taille;
}

QSize Display::getTaille() const
{
    QMutexLocker lock(&mutex);
    return taille;
}

void Display::remplace(QImage* picture, Kep::Tools::TYPE_CONVERSION kind)
{
    // An unusable frame leaves no picture rather than an empty one that would count as held.
    if (picture && picture->isNull()) {
        delete picture;
        picture = nullptr;
    }
    const QSize target = tailleCourante();
    QImage* scaled = nullptr;
    if (picture)
        scaled = new QImage(picture->scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation));

    {
        QMutexLocker lock(&mutex);
        std::swap(image, picture);
        std::swap(scaledImage, scaled);
        rotationImage = kind;
    }
    delete picture;
    delete scaled;
}

void Display::updateQImage(const cv::Mat& frame)
{
    Kep::Tools::TYPE_CONVERSION kind;
    {
        QMutexLocker lock(&mutex);
        kind = rotation;
    }
    remplace(Kep::Tools::Divers::convertionIplImageQImage(frame, kind), kind);
}

void Display::updateQImage(QImage* picture)
{
    remplace(picture ? new QImage(picture->copy()) : nullptr, Kep::Tools::NORMALE);
}

QImage Display::copieImage() const
{
    // A shared copy: the held picture is never changed, only replaced, and the caller's first
    // change detaches its own.
    QMutexLocker lock(&mutex);
    return image ? *image : QImage();
}

void Display::switchRotation()
{
    QMutexLocker lock(&mutex);
    rotation = Kep::Tools::retournee(rotation);
}

Kep::Tools::TYPE_CONVERSION Display::orientation() const
{
    QMutexLocker lock(&mutex);
    return rotation;
}

Kep::Tools::TYPE_CONVERSION Display::orientationImage() const
{
    QMutexLocker lock(&mutex);
    return rotationImage;
}

void Display::mousePressEvent(QMouseEvent*) {}
void Display::mouseReleaseEvent(QMouseEvent*) {}
void Display::mouseMoveEvent(QMouseEvent*) {}
void Display::paintEvent(QPaintEvent*) {}

void Display::resizeEvent(QResizeEvent* event)
{
    {
        QMutexLocker lock(&mutex);
        taille = event->size();
    }
    QWidget::resizeEvent(event);
}

bool Display::peintImage(QPainter& painter)
{
    QImage shown;
    bool held;
    {
        QMutexLocker lock(&mutex);
        if (scaledImage)
            shown = *scaledImage;
        held = image != nullptr;
    }
    if (!shown.isNull())
        painter.drawImage(0, 0, shown);
    return held;
}

DisplayMarques::DisplayMarques(QWidget* parent) : Display(parent)
{
    for (int i = 0; i < 3; ++i)
        rectangles.append(new KepRect(QRect(0, 0, 0, 0), false, false, false));
}

DisplayMarques::~DisplayMarques()
{
    qDeleteAll(rectangles);
}

DisplayMarques::EtatMarque DisplayMarques::etat(KepRect* slot)
{
    if (slot->existe())
        return EtatMarque::Placee;
    return slot->traite() ? EtatMarque::EnCours : EtatMarque::Libre;
}

KepRect* DisplayMarques::premierLibre() const
{
    for (KepRect* slot : rectangles)
        if (etat(slot) != EtatMarque::Placee)
            return slot;
    return nullptr;
}

KepRect* DisplayMarques::premierEnCours() const
{
    for (KepRect* slot : rectangles)
        if (etat(slot) == EtatMarque::EnCours)
            return slot;
    return nullptr;
}

void DisplayMarques::commence(KepRect* slot, const QRect& rect)
{
    slot->rectangle() = rect;
    slot->traite() = true;
}

void DisplayMarques::place(KepRect* slot, const QRect& rect)
{
    slot->rectangle() = rect;
    slot->existe() = true;
    slot->traite() = false;
}

void DisplayMarques::abandonne(KepRect* slot)
{
    // Left as "being drawn", the slot would be placed by the release of any later click,
    // even a right click beside every mark, as a phantom mark at the origin.
    slot->rectangle().setCoords(0, 0, 0, 0);
    slot->traite() = false;
}

void DisplayMarques::libere(KepRect* slot)
{
    slot->rectangle().setCoords(0, 0, 0, 0);
    slot->existe() = false;
}

void DisplayMarques::retire(const QPoint& point)
{
    for (KepRect* slot : rectangles) {
        if (etat(slot) == EtatMarque::Placee && slot->rectangle().contains(point)) {
            libere(slot);
            return;
        }
    }
}

void DisplayMarques::effaceElements()
{
    for (KepRect* slot : rectangles)
        libere(slot);
    update();
}

void DisplayMarques::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool picture = peintImage(painter);
    bool all = true;
    // Outlines only, so that the LED a mark frames stays in sight; drawn twice, dark and wide
    // under light and thin, to be seen on a bright picture as on a dark one.
    painter.setBrush(Qt::NoBrush);
    for (const QPen& pen : {QPen(QColor(0, 0, 0), 3), QPen(QColor(255, 255, 255), 1)}) {
        painter.setPen(pen);
        for (KepRect* slot : rectangles) {
            // A free slot is the pixel at the origin: nothing to draw.
            if (etat(slot) != EtatMarque::Libre)
                dessineMarque(painter, slot->rectangle());
        }
    }
    for (KepRect* slot : rectangles)
        all = all && slot->existe();
    if (picture && all)
        emit existe(true);
    painter.end();
}

} // namespace Kep
