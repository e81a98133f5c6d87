// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/ApercuSuivi.h"

#include "AAC/EE/Etat.h"
#include "Orv/Tray.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace Orv {

namespace MarquesApercu {
// Draws what the running tracking sees and shows it in a two-page window: a stopped page with a
// start button, and a live page with the marked frame and a line of figures. The tray's state
// picks the page. While the window is shown it asks the shared Observation for views; each notice
// then makes it fetch the latest view, paint it and keep the result. The drawing and the spread
// class depend on the view alone, so they work without a window.
const QRgb couleurPixels = qRgb(255, 0, 255);
const QRgb couleurBlob = qRgb(0, 255, 0);
const QRgb couleurCentre = qRgb(255, 255, 0);
const QRgb couleurMain = qRgb(255, 0, 0);
const QRgb couleurRepos = qRgb(255, 255, 255);
const QRgb couleurEnsemble = qRgb(0, 160, 255);
const QRgb couleurEcarte = qRgb(255, 140, 0);
} // namespace MarquesApercu

namespace {

// A cross of half-size n at p.
void croix(QPainter& p, const QPointF& c, double n)
{
    // Uses the pen already set on the painter, so the caller picks the colour first.
    p.drawLine(QPointF(c.x() - n, c.y()), QPointF(c.x() + n, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - n), QPointF(c.x(), c.y() + n));
}

} // namespace

ApercuSuivi::ApercuSuivi(Tray* tray) : QWidget(nullptr), tray(tray)
{
    setWindowTitle(tr("Orvane — aperçu du suivi"));
    setObjectName(QStringLiteral("apercuSuivi"));

    pages = new QStackedWidget(this);

    QWidget* arret = new QWidget(pages);
    QVBoxLayout* colonneArret = new QVBoxLayout(arret);
    QLabel* texteArret = new QLabel(tr("Le suivi est arrêté."), arret);
    texteArret->setObjectName(QStringLiteral("texteArret"));
    texteArret->setAlignment(Qt::AlignCenter);
    lancer = new QPushButton(tr("&Lancer le suivi"), arret);
    lancer->setObjectName(QStringLiteral("lancerSuivi"));
    refus = new QLabel(arret);
    refus->setObjectName(QStringLiteral("refus"));
    refus->setWordWrap(true);
    refus->setAlignment(Qt::AlignCenter);
    colonneArret->addStretch();
    colonneArret->addWidget(texteArret);
    colonneArret->addWidget(lancer, 0, Qt::AlignCenter);
    colonneArret->addWidget(refus);
    colonneArret->addStretch();
    // demarre() returns before setText runs, so a state change signalled during the call cannot
    // wipe the text it gives back.
    connect(lancer, &QPushButton::clicked, this, [this] { refus->setText(this->tray->demarre()); });

    QWidget* suivi = new QWidget(pages);
    QVBoxLayout* colonneSuivi = new QVBoxLayout(suivi);
    dessin = new QLabel(suivi);
    dessin->setObjectName(QStringLiteral("image"));
    dessin->setAlignment(Qt::AlignCenter);
    dessin->setMinimumSize(320, 240);
    infos = new QLabel(suivi);
    infos->setObjectName(QStringLiteral("infos"));
    colonneSuivi->addWidget(dessin, 1);
    colonneSuivi->addWidget(infos);

    // The order matters: etatChange selects page 0 for stopped and page 1 for tracking.
    pages->addWidget(arret);
    pages->addWidget(suivi);
    QVBoxLayout* racine = new QVBoxLayout(this);
    racine->addWidget(pages);
    resize(680, 560);

    // Queued, so the drawing runs from this widget's event loop whichever thread emits the signal.
    connect(&AAC::Observation::instance(), &AAC::Observation::nouvelleVue, this,
            &ApercuSuivi::nouvelleVue, Qt::QueuedConnection);
    connect(tray, &Tray::etatChange, this, &ApercuSuivi::etatChange);
    // Called last, since it touches the labels, the button and the pages built above.
    etatChange();
}

// A window destroyed while shown must still withdraw its request: once QWidget's own destructor
// runs, the hideEvent override is no longer reached.
ApercuSuivi::~ApercuSuivi()
{
    if (observe)
        AAC::Observation::instance().observe(false);
}

void ApercuSuivi::showEvent(QShowEvent* event)
{
    // The flag pairs each observe(true) with one observe(false), even if show or hide events
    // repeat.
    if (!observe) {
        observe = true;
        AAC::Observation::instance().observe(true);
    }
    etatChange();
    QWidget::showEvent(event);
}

void ApercuSuivi::hideEvent(QHideEvent* event)
{
    if (observe) {
        observe = false;
        AAC::Observation::instance().observe(false);
    }
    QWidget::hideEvent(event);
}

void ApercuSuivi::etatChange()
{
    const bool suit = tray->etat() == Tray::Etat::SUIVI;
    // Dropping the old image makes the next run begin with the waiting text rather than the last
    // frame of the previous run.
    if (!suit) {
        image = QImage();
        dessin->clear();
        infos->clear();
    } else if (image.isNull()) {
        dessin->setText(tr("En attente des images de la webcam…"));
    }
    pages->setCurrentIndex(suit ? 1 : 0);
    lancer->setEnabled(tray->etat() == Tray::Etat::PRET);
    // A refusal stays readable until the next state change that finds the tray ready.
    if (tray->etat() == Tray::Etat::PRET)
        refus->clear();
}

void ApercuSuivi::nouvelleVue()
{
    AAC::Vue vue;
    // A queued notice can arrive after the window was hidden or tracking stopped; it is then
    // ignored.
    if (!observe || tray->etat() != Tray::Etat::SUIVI ||
        !AAC::Observation::instance().derniere(vue))
        return;
    image = dessine(vue);
    // Only the pixmap is scaled; image keeps the frame's own size.
    dessin->setPixmap(QPixmap::fromImage(image).scaled(dessin->size(), Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
    const QString c = classe(vue);
    const QString bouton = vue.gauche ? tr("gauche") : vue.droit ? tr("droit") : tr("aucun");
    infos->setText(tr("DEL vues : %1    Position : %2    Bouton tenu : %3    Images analysées "
                      "par seconde : %4")
                       .arg(vue.boites.size())
                       .arg(c.isEmpty() ? QStringLiteral("—") : c)
                       .arg(bouton)
                       .arg(qRound(vue.imagesParSeconde)));
}

QString ApercuSuivi::classe(const AAC::Vue& vue)
{
    // A frame of more than three blobs is dropped by the analyzer: the controller still sees
    // the points before it. The view says what this frame holds.
    if (vue.boites.size() != 3 || vue.points.size() != 3)
        return QString();
    const QVector<cv::Point>& p = vue.points;
    // Integer division truncates the centre. Points (100, 100), (110, 100) and (105, 112) give
    // (105, 104), distances of about 6.4, 6.4 and 8, and a mean radius of about 6.9. These are
    // screen pixels, so the thresholds are passed unscaled.
    const cv::Point c((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3);
    double somme = 0.0;
    for (int i = 0; i < 3; ++i)
        somme += std::hypot(double(p[i].x - c.x), double(p[i].y - c.y));
    switch (AAC::EE::Etat3::classeRayon(somme / 3.0, vue.rayonGauche, vue.rayonDroit)) {
    case AAC::EE::Etat3::Classe::ENSEMBLE:
        return tr("ensemble");
    case AAC::EE::Etat3::Classe::ECARTE:
        return tr("écarté");
    case AAC::EE::Etat3::Classe::REPOS:
        break;
    }
    return tr("repos");
}

QImage ApercuSuivi::dessine(const AAC::Vue& vue)
{
    if (vue.image.empty() || vue.image.type() != CV_8UC3)
        return QImage();
    const int w = vue.image.cols;
    const int h = vue.image.rows;
    cv::Mat miroir;
    // Flipped into a separate matrix, which leaves the view's frame untouched.
    cv::flip(vue.image, miroir, 1);
    QImage resultat(w, h, QImage::Format_RGB888);
    // Shares the picture's memory. QImage pads rows to four bytes, so the step must be given: 321
    // pixels take 963 bytes but a row occupies 964.
    cv::Mat rgb(h, w, CV_8UC3, resultat.bits(), size_t(resultat.bytesPerLine()));
    cv::cvtColor(miroir, rgb, cv::COLOR_BGR2RGB);

    // The pixels the colour calibration keeps, in the frame's blue-green-red order.
    if (vue.couleurs.size() >= 3) {
        // couleurs runs red, green, blue, so it is read backwards to match the frame. Both bounds
        // are inclusive.
        const cv::Scalar bas(vue.couleurs[2].x(), vue.couleurs[1].x(), vue.couleurs[0].x());
        const cv::Scalar haut(vue.couleurs[2].y(), vue.couleurs[1].y(), vue.couleurs[0].y());
        cv::Mat masque;
        cv::inRange(miroir, bas, haut, masque);
        // The mask comes from the mirrored frame, so it lines up with rgb, whose channels run red
        // first.
        rgb.setTo(cv::Scalar(qRed(MarquesApercu::couleurPixels),
                             qGreen(MarquesApercu::couleurPixels),
                             qBlue(MarquesApercu::couleurPixels)),
                  masque);
    }

    QPainter p(&resultat);
    // Without smoothing, the marks keep their exact colours.
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto miroirX = [w](double x) { return w - 1 - x; };
    QPointF main(0.0, 0.0);
    for (const cv::Rect& r : vue.boites) {
        // The rectangle mirrored: its right edge becomes its left one.
        const QRect boite(w - r.x - r.width, r.y, r.width, r.height);
        p.setPen(QPen(QColor(MarquesApercu::couleurBlob), 1));
        p.setBrush(Qt::NoBrush);
        // Leaves a one-pixel gap around the blob: a box over columns 530 to 539 is outlined at 528
        // and 541.
        p.drawRect(boite.adjusted(-2, -2, 1, 1));
        // The middle of the pixels covered: x 100 and width 10 give 104.5, mirrored to 534.5 in a
        // 640-pixel frame.
        const QPointF centre(miroirX(r.x + (r.width - 1) / 2.0), r.y + (r.height - 1) / 2.0);
        p.setPen(QPen(QColor(MarquesApercu::couleurCentre), 1));
        croix(p, centre, 3);
        main += centre;
    }
    // Without blobs there is no mean to divide for and no hand to mark.
    if (!vue.boites.empty()) {
        main /= double(vue.boites.size());
        // The thresholds are screen pixels: brought back to the frame by the mapping's scale.
        const double cx = vue.coefficient.x() > 0.0 ? vue.coefficient.x() : 1.0;
        const double cy = vue.coefficient.y() > 0.0 ? vue.coefficient.y() : 1.0;
        // A threshold of 40 screen pixels at a scale of 2 is drawn with a radius of 20; vue.rayon
        // is used as it stands.
        const struct {
            double rayon;
            QRgb couleur;
        } cercles[] = {{vue.rayon, MarquesApercu::couleurRepos},
                       {vue.rayonGauche / cx, MarquesApercu::couleurEnsemble},
                       {vue.rayonDroit / cy, MarquesApercu::couleurEcarte}};
        for (const auto& c : cercles) {
            // A radius of zero or less has no circle to show.
            if (c.rayon <= 0.0)
                continue;
            p.setPen(QPen(QColor(c.couleur), 1));
            p.drawEllipse(main, c.rayon, c.rayon);
        }
        // Drawn last, larger and thicker, so that it stays visible over the other marks.
        p.setPen(QPen(QColor(MarquesApercu::couleurMain), 2));
        croix(p, main, 6);
    }
    return resultat;
}

} // namespace Orv
