// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Controles.h"

#include "ui_UIReglages.h"

#include <QDialog>
#include <QHash>

#include <memory>

class QSettings;

// "Orvane — réglages": the tracking settings, kept when applied and used from the next start,
// and the webcam's own controls, which the camera takes at once and keeps from its next opening
// once applied. Annuler puts back what the camera had when the dialog opened.
class UIReglages : public QDialog, public Ui::UIReglages {
    Q_OBJECT

public:
    // `source` is the camera whose controls are shown (Kep::Device's current source when
    // empty); `reglages` where the settings are read and kept (the user's when null), not owned.
    explicit UIReglages(QWidget* parent = nullptr, const QString& source = QString(),
                        QSettings* reglages = nullptr, const QString& dev = QStringLiteral("/dev"));
    ~UIReglages() override;

    // While a run is going, a change waits for the next start: the dialog says so.
    void setSuiviEnCours(bool enCours);

    // The widget that shows control `cle` ("brightness"), or null.
    QWidget* widgetControle(const QString& cle) const;

public slots:
    // Keeps every value shown.
    void applique();
    // The tracking settings back to their defaults on the page; kept once applied.
    void valeursParDefaut();
    // The camera back to its driver's defaults, at once, and its kept values forgotten.
    void valeursPilote();

protected:
    void reject() override;

private:
    void chargeSuivi();
    void prepareWebcam(const QString& source, const QString& dev);
    void construitControles();
    void rafraichitControles();
    void changeControle(const Kep::Controle& c, qint64 valeur);
    int positionReactivite(double coefficient) const;
    double coefficientReactivite(int position) const;

    QSettings* reglages;
    std::unique_ptr<QSettings> propres;
    std::unique_ptr<Kep::Controles> controles;
    QVector<Kep::Controle> liste;
    QHash<quint32, QWidget*> widgets;
    // What the camera had before the user changed it here, for Annuler.
    QHash<quint32, qint64> avant;
    // Changed here and not yet kept.
    QHash<quint32, qint64> changees;
    QLabel* erreurControle = nullptr;
};
