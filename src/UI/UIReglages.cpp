// SPDX-License-Identifier: GPL-3.0-or-later
#include "UI/UIReglages.h"

#include "Kep/Device.h"
#include "Kep/Source.h"
#include "Orv/Parametres.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>

#include <cmath>
#include <limits>

using Orv::Parametre;
using Orv::Parametres;

namespace {
// The spin boxes hold an int; a 64-bit control's range is shown within it.
int borne(qint64 v)
{
    // A bound of 5 000 000 000, for example, becomes 2 147 483 647.
    return int(qBound(qint64(std::numeric_limits<int>::min()), v,
                      qint64(std::numeric_limits<int>::max())));
}

// A setting's label and, for numbers, its range and unit, as the table declares them.
void prepare(QLabel* label, const QString& cle, QSpinBox* spin = nullptr)
{
    // The result is used without a null test, so the key must be one the table declares.
    const Parametre* p = Parametres::declaration(cle);
    label->setText(p->libelle + QStringLiteral(" :"));
    if (!spin)
        return;
    // The table's bounds are floating-point numbers and are cut to whole ones here. Settings shown
    // by a list or a slider pass no spin box and stop at the label.
    spin->setRange(int(p->min), int(p->max));
    if (!p->unite.isEmpty())
        spin->setSuffix(QLatin1Char(' ') + p->unite);
}
} // namespace

UIReglages::UIReglages(QWidget* parent, const QString& source, QSettings* donnes,
                       const QString& dev)
    : QDialog(parent), reglages(donnes)
{
    if (!reglages) {
        // Settings passed in stay the caller's to delete; those made here belong to `propres` and
        // go with the dialog. The rest of the class uses `reglages` without caring which it is.
        propres = std::make_unique<QSettings>();
        reglages = propres.get();
    }
    setupUi(this);
    boutons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    boutons->button(QDialogButtonBox::Cancel)->setText(tr("Annuler"));
    boutons->button(QDialogButtonBox::Apply)->setText(tr("Appliquer"));
    boutons->button(QDialogButtonBox::RestoreDefaults)->setText(tr("Valeurs par défaut"));
    // OK saves and then closes. Cancel goes through reject(), which also undoes what was changed
    // on the webcam.
    connect(boutons, &QDialogButtonBox::accepted, this, [this] {
        applique();
        accept();
    });
    connect(boutons, &QDialogButtonBox::rejected, this, &UIReglages::reject);
    // Apply and Restore Defaults trigger neither accepted nor rejected, so their buttons are
    // connected one by one.
    connect(boutons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &UIReglages::applique);
    connect(boutons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &UIReglages::valeursParDefaut);
    connect(boutonPilote, &QPushButton::clicked, this, &UIReglages::valeursPilote);

    prepare(labelChamp, Parametres::CHAMP, spinChamp);
    // Takes its range from the spin box, so prepare() has to run first. The two then follow each
    // other, and the exchange stops by itself because setting an unchanged value emits nothing.
    sliderChamp->setRange(spinChamp->minimum(), spinChamp->maximum());
    connect(sliderChamp, &QSlider::valueChanged, spinChamp, &QSpinBox::setValue);
    connect(spinChamp, qOverload<int>(&QSpinBox::valueChanged), sliderChamp, &QSlider::setValue);
    prepare(labelLissage, Parametres::LISSAGE);
    prepare(labelReactivite, Parametres::REACTIVITE);
    // These are positions along the log scale, in hundredths, not coefficients; the two methods
    // below convert between them.
    sliderReactivite->setRange(0, 100);
    // The coefficient only tunes the adaptive filter.
    connect(comboLissage, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { sliderReactivite->setEnabled(i == 1); });
    prepare(labelEcran, Parametres::ECRAN);
    prepare(labelDelaiClic, Parametres::DELAI_CLIC, spinDelaiClic);
    prepare(labelRelache, Parametres::RELACHE, spinRelache);

    // Comes after the ranges are set, since a spin box or a slider clamps a value to the range it
    // has at that moment.
    chargeSuivi();
    prepareWebcam(source.isEmpty() ? Kep::Device::getSource() : source, dev);
    setSuiviEnCours(false);
}

UIReglages::~UIReglages() = default;

void UIReglages::setSuiviEnCours(bool enCours)
{
    labelSuiviEnCours->setVisible(enCours);
}

// The slider spans the coefficient on a log scale, its middle on the default.
int UIReglages::positionReactivite(double coefficient) const
{
    const Parametre* p = Parametres::declaration(Parametres::REACTIVITE);
    // With bounds of 1 and 100, a coefficient of 10 gives 100 * log(10) / log(100) = 50. Both
    // bounds and the coefficient must be above zero, and the bounds must differ.
    return int(std::lround(100.0 * std::log(coefficient / p->min) / std::log(p->max / p->min)));
}

double UIReglages::coefficientReactivite(int position) const
{
    const Parametre* p = Parametres::declaration(Parametres::REACTIVITE);
    // The default's own position gives the default itself, not a rounding of it.
    if (position == positionReactivite(p->defaut.toDouble()))
        return p->defaut.toDouble();
    // Reverse of positionReactivite(): with bounds of 1 and 100, position 25 gives 100^0.25, about
    // 3.16. The clamp catches a rounding error that would step just past a bound at either end.
    return qBound(p->min, p->min * std::pow(p->max / p->min, position / 100.0), p->max);
}

void UIReglages::chargeSuivi()
{
    spinChamp->setValue(Parametres::valeur(Parametres::CHAMP, reglages).toInt());
    // Any stored word other than "adaptatif" shows as the first entry, which applique() writes as
    // "moyenne".
    comboLissage->setCurrentIndex(Parametres::valeur(Parametres::LISSAGE, reglages).toString() ==
                                          QLatin1String("adaptatif")
                                      ? 1
                                      : 0);
    // Set by hand because the list emits no signal when its index does not change, in which case
    // the connected lambda does not run.
    sliderReactivite->setEnabled(comboLissage->currentIndex() == 1);
    sliderReactivite->setValue(
        positionReactivite(Parametres::valeur(Parametres::REACTIVITE, reglages).toDouble()));

    const QString ecran = Parametres::valeur(Parametres::ECRAN, reglages).toString();
    comboEcran->clear();
    // Must stay the first entry: valeursParDefaut() selects index 0 to mean the primary screen.
    comboEcran->addItem(tr("Écran principal"), QString());
    // The label shows the geometry, but the item data, and so the stored setting, is the screen's
    // name; a screen that changes size or place is still found.
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        comboEcran->addItem(tr("%1 (%2 x %3 à %4, %5)")
                                .arg(s->name())
                                .arg(g.width())
                                .arg(g.height())
                                .arg(g.x())
                                .arg(g.y()),
                            s->name());
    }
    int i = comboEcran->findData(ecran);
    if (i < 0) {
        // A screen unplugged now is still the one chosen: it is driven again once it is back.
        comboEcran->addItem(tr("%1 (absent)").arg(ecran), ecran);
        i = comboEcran->count() - 1;
    }
    comboEcran->setCurrentIndex(i);

    spinDelaiClic->setValue(Parametres::valeur(Parametres::DELAI_CLIC, reglages).toInt());
    spinRelache->setValue(Parametres::valeur(Parametres::RELACHE, reglages).toInt());
}

// Fills in the fields only: nothing is stored until applique(), and the webcam's controls are left
// alone. Both lists go back to their first entry.
void UIReglages::valeursParDefaut()
{
    const auto defaut = [](const QString& cle) { return Parametres::declaration(cle)->defaut; };
    spinChamp->setValue(defaut(Parametres::CHAMP).toInt());
    comboLissage->setCurrentIndex(0);
    sliderReactivite->setValue(positionReactivite(defaut(Parametres::REACTIVITE).toDouble()));
    comboEcran->setCurrentIndex(0);
    spinDelaiClic->setValue(defaut(Parametres::DELAI_CLIC).toInt());
    spinRelache->setValue(defaut(Parametres::RELACHE).toInt());
}

void UIReglages::applique()
{
    Parametres::ecrit(Parametres::CHAMP, spinChamp->value(), reglages);
    Parametres::ecrit(Parametres::LISSAGE,
                      comboLissage->currentIndex() == 1 ? QStringLiteral("adaptatif")
                                                        : QStringLiteral("moyenne"),
                      reglages);
    // The slider has 101 positions, so a stored value may move slightly when applied again. With
    // bounds of 1 and 100, a stored 3 shows at position 24, which is written back as about 3.02.
    Parametres::ecrit(Parametres::REACTIVITE, coefficientReactivite(sliderReactivite->value()),
                      reglages);
    Parametres::ecrit(Parametres::ECRAN, comboEcran->currentData().toString(), reglages);
    Parametres::ecrit(Parametres::DELAI_CLIC, spinDelaiClic->value(), reglages);
    Parametres::ecrit(Parametres::RELACHE, spinRelache->value(), reglages);
    // There is no controls object when the source is a video or the webcam could not be opened.
    if (controles) {
        // Only controls changed in this dialog are kept, with the value that was asked for, even
        // if the driver rounded it.
        for (const Kep::Controle& c : liste)
            if (changees.contains(c.id))
                controles->retiens(c, changees.value(c.id), reglages);
    }
    changees.clear();
    // What is kept now is what Annuler leaves.
    avant.clear();
    // Writes the settings out now rather than at a later moment of Qt's choosing.
    reglages->sync();
}

void UIReglages::reject()
{
    // Controls act on the webcam as soon as they are moved, so cancelling has to write back the
    // values they had before. The other settings need nothing, since they are stored only by
    // applique(). Escape and closing the dialog come through here as well.
    if (controles) {
        for (const Kep::Controle& c : liste)
            if (avant.contains(c.id))
                controles->ecrit(c, avant.value(c.id));
    }
    avant.clear();
    changees.clear();
    QDialog::reject();
}

void UIReglages::prepareWebcam(const QString& source, const QString& dev)
{
    // An empty node means that the source is not a webcam, so there are no controls to open.
    const QString noeud = Kep::Controles::noeud(source);
    if (noeud.isEmpty()) {
        labelCamera->setText(tr("La source est une vidéo (%1) : une vidéo n'a pas de réglages "
                                "de webcam.")
                                 .arg(source));
        defileControles->hide();
        boutonPilote->hide();
        return;
    }
    controles = std::make_unique<Kep::Controles>(noeud, dev);
    if (!controles->ouvert()) {
        labelCamera->setText(
            tr("La webcam %1 n'a pas pu être ouverte : ses réglages ne sont pas disponibles.")
                .arg(noeud));
        // Back to null, so that the tests on `controles` in the other methods also cover a webcam
        // that did not open.
        controles.reset();
        defileControles->hide();
        boutonPilote->hide();
        return;
    }
    // From here on, a non-null `controles` means that the error label and the widgets exist, which
    // changeControle() and valeursPilote() count on.
    construitControles();
    if (liste.isEmpty()) {
        labelCamera->setText(tr("La webcam %1 n'offre aucun réglage.").arg(noeud));
        defileControles->hide();
        boutonPilote->hide();
        return;
    }
    labelCamera->setText(tr("Réglages de la webcam %1 (%2), gardés pour elle seule. Pour des "
                            "DEL bien distinctes, baissez l'exposition : voir le guide.")
                             .arg(noeud, controles->nomStable()));
}

void UIReglages::construitControles()
{
    // This list stays for the life of the dialog and gives applique() and reject() the controls to
    // go through. The lambdas below capture their own copy of the control, so they do not depend
    // on the loop variable.
    liste = controles->liste();
    for (const Kep::Controle& c : liste) {
        QWidget* w = nullptr;
        switch (c.genre) {
        case Kep::Controle::Genre::ENTIER: {
            auto* ligne = new QWidget(pageControles);
            auto* h = new QHBoxLayout(ligne);
            h->setContentsMargins(0, 0, 0, 0);
            auto* slider = new QSlider(Qt::Horizontal, ligne);
            auto* spin = new QSpinBox(ligne);
            // Ranges are set before the signals are connected: a minimum above zero moves the
            // value at once, and that must not be sent to the webcam.
            slider->setRange(borne(c.min), borne(c.max));
            slider->setSingleStep(borne(c.pas));
            spin->setRange(borne(c.min), borne(c.max));
            spin->setSingleStep(borne(c.pas));
            h->addWidget(slider, 1);
            h->addWidget(spin);
            connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            connect(spin, qOverload<int>(&QSpinBox::valueChanged), slider, &QSlider::setValue);
            // The spin box alone reports changes. The slider reaches the webcam through it, so one
            // movement is not written twice.
            connect(spin, qOverload<int>(&QSpinBox::valueChanged), this,
                    [this, c](int v) { changeControle(c, v); });
            // rafraichitControles() finds the spin box in its row by this name.
            spin->setObjectName(QStringLiteral("valeur"));
            w = ligne;
            break;
        }
        case Kep::Controle::Genre::BOOLEEN: {
            auto* box = new QCheckBox(pageControles);
            connect(box, &QCheckBox::toggled, this,
                    [this, c](bool v) { changeControle(c, v ? 1 : 0); });
            w = box;
            break;
        }
        case Kep::Controle::Genre::MENU: {
            auto* combo = new QComboBox(pageControles);
            // The driver's own value is kept as item data, as it need not match the entry's
            // position.
            for (const auto& entree : c.menu)
                combo->addItem(entree.second, static_cast<qlonglong>(entree.first));
            // activated comes from the user's choice alone, so filling the list or refreshing it
            // writes nothing.
            connect(combo, qOverload<int>(&QComboBox::activated), this, [this, c, combo](int i) {
                changeControle(c, combo->itemData(i).toLongLong());
            });
            w = combo;
            break;
        }
        case Kep::Controle::Genre::BOUTON: {
            auto* bouton = new QPushButton(c.nom, pageControles);
            // Push buttons in a dialog are auto-default, so without this the Enter key could
            // trigger an action on the webcam.
            bouton->setAutoDefault(false);
            // An action has no value to bring back or to keep, so it goes straight to the webcam
            // without changeControle(); Annuler does not undo it.
            connect(bouton, &QPushButton::clicked, this, [this, c] {
                QString erreur;
                if (!controles->ecrit(c, 1, &erreur))
                    erreurControle->setText(tr("La webcam refuse %1 : %2").arg(c.nom, erreur));
            });
            w = bouton;
            break;
        }
        }
        w->setObjectName(QStringLiteral("controle_") + c.cle);
        widgets.insert(c.id, w);
        // The button already bears the control's name, so its row gets an empty label.
        formControles->addRow(
            c.genre == Kep::Controle::Genre::BOUTON ? QString() : c.nom + QStringLiteral(" :"), w);
    }
    erreurControle = new QLabel(pageControles);
    erreurControle->setObjectName(QStringLiteral("erreurControle"));
    erreurControle->setWordWrap(true);
    formControles->addRow(erreurControle);
    // The widgets still hold their initial values; this puts the webcam's own in, without writing
    // anything to it.
    rafraichitControles();
}

QWidget* UIReglages::widgetControle(const QString& cle) const
{
    for (const Kep::Controle& c : liste)
        if (c.cle == cle)
            return widgets.value(c.id);
    return nullptr;
}

// The values and the enabled states as the driver has them now: setting an auto mode changes
// which manual values may be set, and the driver may round a value.
void UIReglages::rafraichitControles()
{
    if (!controles)
        return;
    const QVector<Kep::Controle> maintenant = controles->liste();
    for (const Kep::Controle& c : maintenant) {
        // Widgets are looked up by id in a fresh list; a control that had no widget built for it
        // is passed over.
        QWidget* w = widgets.value(c.id);
        if (!w)
            continue;
        w->setEnabled(!c.lectureSeule && !c.inactif);
        qint64 v = 0;
        // A control that cannot be read keeps the value on show, though its enabled state has
        // already been updated.
        if (!controles->lit(c, v))
            continue;
        // Without it, setting the value would pass for a change by the user, write to the webcam
        // and come back here. For a row it blocks the container only, hence the separate blockers
        // on the spin box and the slider.
        const QSignalBlocker bloque(w);
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setChecked(v != 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A value that is not in the menu gives index -1, which leaves the list without a
            // selection.
            combo->setCurrentIndex(combo->findData(static_cast<qlonglong>(v)));
        } else if (auto* spin = w->findChild<QSpinBox*>(QStringLiteral("valeur"))) {
            const QSignalBlocker bloqueSpin(spin);
            auto* slider = w->findChild<QSlider*>();
            const QSignalBlocker bloqueSlider(slider);
            spin->setValue(borne(v));
            slider->setValue(borne(v));
        }
    }
}

void UIReglages::changeControle(const Kep::Controle& c, qint64 valeur)
{
    qint64 actuelle = 0;
    // The value is read before the first change only. Going from 100 to 120 and then 140 leaves
    // 100 here for Annuler and 140 in `changees` for Appliquer. If the read fails, Annuler has
    // nothing to write back for this control.
    if (!avant.contains(c.id) && controles->lit(c, actuelle))
        avant.insert(c.id, actuelle);
    QString erreur;
    if (controles->ecrit(c, valeur, &erreur)) {
        changees.insert(c.id, valeur);
        erreurControle->clear();
    } else {
        erreurControle->setText(
            tr("La webcam refuse %1 = %2 : %3").arg(c.nom).arg(valeur).arg(erreur));
    }
    // Also runs after a refusal, which puts the widget back on the value the webcam really has.
    rafraichitControles();
}

// Takes effect at once, without Appliquer. Both maps are emptied, so Annuler does not bring back
// the earlier values and a later Appliquer does not store changes made before this click.
void UIReglages::valeursPilote()
{
    if (!controles)
        return;
    controles->valeursPilote(reglages);
    reglages->sync();
    avant.clear();
    changees.clear();
    erreurControle->clear();
    rafraichitControles();
}
