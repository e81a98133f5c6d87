// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog: its French texts and standard buttons, its widgets laid out and bounded
// as the settings table says, what Appliquer, OK, Annuler and "Valeurs par défaut" keep, and
// the webcam page for a video file and for a camera that cannot be opened.

#include "support/TestMain.h"

#include "AAC/Reglages.h"
#include "Orv/Parametres.h"
#include "UI/UIReglages.h"

#include <QComboBox>
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

using Orv::Parametres;

class TestReglages : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir dev; // a /dev with no camera

    // The dialog on a video file, so that no real device is touched.
    std::unique_ptr<UIReglages> dialogue(QSettings* reglages)
    {
        return std::make_unique<UIReglages>(nullptr, QStringLiteral("essai.avi"), reglages,
                                            dev.path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid() && dev.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    }

    void init() { QSettings().clear(); }

    void textsAndButtons()
    {
        QSettings reglages;
        auto d = dialogue(&reglages);
        QCOMPARE(d->windowTitle(), QString::fromUtf8("Orvane — réglages"));
        QCOMPARE(d->boutons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
        QCOMPARE(d->boutons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
        QCOMPARE(d->boutons->button(QDialogButtonBox::Apply)->text(), QStringLiteral("Appliquer"));
        QCOMPARE(d->boutons->button(QDialogButtonBox::RestoreDefaults)->text(),
                 QString::fromUtf8("Valeurs par défaut"));
        QCOMPARE(d->onglets->tabText(0), QStringLiteral("Suivi"));
        QCOMPARE(d->onglets->tabText(1), QStringLiteral("Webcam"));
        // Every label is the table's, and the pages are laid out.
        QCOMPARE(d->labelChamp->text(),
                 Parametres::declaration(Parametres::CHAMP)->libelle + QStringLiteral(" :"));
        QCOMPARE(d->labelDelaiClic->text(),
                 Parametres::declaration(Parametres::DELAI_CLIC)->libelle + QStringLiteral(" :"));
        QVERIFY(d->layout());
        for (QWidget* page : {d->ongletSuivi, d->ongletWebcam})
            QVERIFY(page->layout());
    }

    // The widgets' ranges are the table's.
    void ranges()
    {
        QSettings reglages;
        auto d = dialogue(&reglages);
        QCOMPARE(d->spinChamp->minimum(), 30);
        QCOMPARE(d->spinChamp->maximum(), 100);
        QCOMPARE(d->sliderChamp->minimum(), 30);
        QCOMPARE(d->sliderChamp->maximum(), 100);
        QCOMPARE(d->spinDelaiClic->minimum(), 500);
        QCOMPARE(d->spinDelaiClic->maximum(), 3000);
        QCOMPARE(d->spinDelaiClic->suffix(), QStringLiteral(" ms"));
        QCOMPARE(d->spinRelache->minimum(), 0);
        QCOMPARE(d->spinRelache->maximum(), 60);
        // 0 is "never", as the setting means.
        d->spinRelache->setValue(0);
        QCOMPARE(d->spinRelache->text(), QStringLiteral("jamais"));
        // The defaults shown on an empty file.
        QCOMPARE(d->spinChamp->value(), 70);
        QCOMPARE(d->comboLissage->currentIndex(), 0);
        QVERIFY(!d->sliderReactivite->isEnabled());
        QCOMPARE(d->comboEcran->currentData().toString(), QString());
        QCOMPARE(d->comboEcran->currentText(), QString::fromUtf8("Écran principal"));
        QCOMPARE(d->spinDelaiClic->value(), 1500);
    }

    // Appliquer keeps what is shown; a default is kept as no key; Annuler keeps nothing;
    // "Valeurs par défaut" puts the defaults back on the page, kept once applied.
    void applyCancelDefaults()
    {
        QSettings reglages;
        {
            auto d = dialogue(&reglages);
            d->spinChamp->setValue(45);
            d->comboLissage->setCurrentIndex(1);
            QVERIFY(d->sliderReactivite->isEnabled());
            d->sliderReactivite->setValue(100);
            d->spinDelaiClic->setValue(900);
            d->spinRelache->setValue(4);
            d->boutons->button(QDialogButtonBox::Apply)->click();
            QCOMPARE(reglages.value(Parametres::CHAMP).toInt(), 45);
            QCOMPARE(reglages.value(Parametres::LISSAGE).toString(), QStringLiteral("adaptatif"));
            const double dixFois = 10 * AAC::Reglages::REACTIVITE_ADAPTATIF;
            QCOMPARE(reglages.value(Parametres::REACTIVITE).toDouble(), dixFois);
            QCOMPARE(reglages.value(Parametres::DELAI_CLIC).toInt(), 900);
            QCOMPARE(reglages.value(Parametres::RELACHE).toInt(), 4);
            QVERIFY(!reglages.contains(Parametres::ECRAN));
            const AAC::ParametresSuivi s = Parametres::suivi(&reglages);
            QCOMPARE(s.champ, 0.45);
            QCOMPARE(s.reactivite, dixFois);
            QCOMPARE(s.delaiClicMs, 900LL);
            QCOMPARE(s.relacheSansDelS, 4);

            d->spinChamp->setValue(80);
            d->boutons->button(QDialogButtonBox::Cancel)->click();
            QCOMPARE(reglages.value(Parametres::CHAMP).toInt(), 45);
        }
        {
            // A new dialog shows what was kept.
            auto d = dialogue(&reglages);
            QCOMPARE(d->spinChamp->value(), 45);
            QCOMPARE(d->comboLissage->currentIndex(), 1);
            QCOMPARE(d->sliderReactivite->value(), 100);
            d->boutons->button(QDialogButtonBox::RestoreDefaults)->click();
            QCOMPARE(d->spinChamp->value(), 70);
            QCOMPARE(d->sliderReactivite->value(), 50);
            QCOMPARE(reglages.value(Parametres::CHAMP).toInt(), 45);
            d->boutons->button(QDialogButtonBox::Ok)->click();
            QVERIFY(!d->isVisible());
        }
        QCOMPARE(reglages.allKeys(), QStringList());
        // The middle of the slider is the filter's own tuned coefficient.
        QCOMPARE(Parametres::suivi(&reglages).reactivite, -1.0);
    }

    // A screen chosen on another day and not there now stays chosen.
    void anAbsentScreen()
    {
        QSettings reglages;
        reglages.setValue(Parametres::ECRAN, QStringLiteral("HDMI-9"));
        auto d = dialogue(&reglages);
        QCOMPARE(d->comboEcran->currentData().toString(), QStringLiteral("HDMI-9"));
        QCOMPARE(d->comboEcran->currentText(), QStringLiteral("HDMI-9 (absent)"));
        d->boutons->button(QDialogButtonBox::Apply)->click();
        QCOMPARE(reglages.value(Parametres::ECRAN).toString(), QStringLiteral("HDMI-9"));
        d->comboEcran->setCurrentIndex(0);
        d->boutons->button(QDialogButtonBox::Apply)->click();
        QVERIFY(!reglages.contains(Parametres::ECRAN));
    }

    // A video file has no controls, a node that cannot be opened none to show: the page says
    // which.
    void webcamPage_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("texte");
        QTest::newRow("video file")
            << "essai.avi"
            << QString::fromUtf8("La source est une vidéo (essai.avi) : une vidéo n'a "
                                 "pas de réglages de webcam.");
        QTest::newRow("no such node")
            << "/dev/video77"
            << QString::fromUtf8("La webcam /dev/video77 n'a pas pu être ouverte : "
                                 "ses réglages ne sont pas disponibles.");
    }

    void webcamPage()
    {
        QFETCH(QString, source);
        QFETCH(QString, texte);
        QSettings reglages;
        UIReglages d(nullptr, source, &reglages, dev.path());
        QCOMPARE(d.labelCamera->text(), texte);
        QVERIFY(d.defileControles->isHidden());
        QVERIFY(d.boutonPilote->isHidden());
        QCOMPARE(d.widgetControle(QStringLiteral("brightness")), nullptr);
    }
};

ORVANE_TEST_MAIN(TestReglages)
#include "test_reglages.moc"
