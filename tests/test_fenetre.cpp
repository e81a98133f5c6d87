// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window on a real X server at the size it opens at, large and small: the
// picture keeps its aspect and stays centred, marks stay on their LEDs, no label is cut, and
// each step's text is in sight without scrolling. With ORVANE_CAPTURES=DOSSIER set, the window
// is also saved there as PNG pictures at each size, to be looked at.

#include "support/TestMain.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"
#include "Kep/Webcam.h"
#include "UI/UIKep.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>

#include <opencv2/imgproc.hpp>

#include <memory>

namespace {

const int attente = 10000;

void capture(QWidget* w, const char* nom)
{
    const QString dossier = qEnvironmentVariable("ORVANE_CAPTURES");
    if (!dossier.isEmpty())
        QVERIFY(w->grab().save(QDir(dossier).filePath(QString::fromLatin1(nom) + ".png")));
}

// A picture whose sides and corners can be told apart.
cv::Mat scene()
{
    cv::Mat f(480, 640, CV_8UC3, cv::Scalar(40, 60, 40));
    cv::rectangle(f, cv::Rect(0, 0, 60, 40), cv::Scalar(0, 200, 0), cv::FILLED);
    cv::circle(f, cv::Point(500, 300), 8, cv::Scalar(40, 40, 230), cv::FILLED);
    return f;
}

} // namespace

class TestFenetre : public QObject {
    Q_OBJECT

    std::unique_ptr<UIKep> w;

    void redimensionne(const QSize& t)
    {
        w->resize(t);
        QTRY_COMPARE_WITH_TIMEOUT(w->size(), t.expandedTo(w->minimumSize()), attente);
        QCoreApplication::processEvents();
    }

    // The displays: 4:3, as large as their box allows, centred in it, one above the other.
    void verifieImages()
    {
        const QRect r = w->displayCouleurs->geometry();
        QCOMPARE(w->displayMouvement->geometry(), r);
        QVERIFY2(std::abs(r.width() * 3 - r.height() * 4) <= 4,
                 qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));
        const QRect boite = w->groupBox_Visualisation->rect();
        QVERIFY(boite.contains(r));
        QVERIFY(std::abs(r.center().x() - boite.center().x()) <= 1);
        // Either the width or the height is all the box gives.
        QVERIFY(r.width() >= boite.width() - 32 || r.height() >= boite.height() - 42);
    }

    // No text cut: every button, list and field at least as wide as it asks to be.
    void verifieLibelles()
    {
        for (QWidget* c :
             QList<QWidget*>{w->pushButton_Control, w->pushButton_Rotation, w->comboBox_Etape,
                             w->comboBox_Heuristique, w->progressBar_Seuil}) {
            QVERIFY2(c->width() >= c->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(c->objectName())
                                    .arg(c->width())
                                    .arg(c->sizeHint().width())));
            QVERIFY2(c->height() >= c->minimumSizeHint().height(), qPrintable(c->objectName()));
        }
        // The frame-rate label keeps its narrow field: its word fits in it.
        QVERIFY(w->line_FPS->width() >
                QFontMetrics(w->line_FPS->font()).horizontalAdvance(w->line_FPS->text()));
        const QFontMetrics fm(w->comboBox_Etape->font());
        for (int i = 0; i < w->comboBox_Etape->count(); ++i)
            QVERIFY(w->comboBox_Etape->width() >
                    fm.horizontalAdvance(w->comboBox_Etape->itemText(i)));
    }

    // The step's whole text in sight.
    void verifieTexte()
    {
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(w->textBrowser_Control->verticalScrollBar()->maximum(), 0,
                                  attente);
        QVERIFY(!w->textBrowser_Control->toPlainText().isEmpty());
    }

private slots:
    void init()
    {
        w = std::make_unique<UIKep>();
        w->displayCouleurs->updateQImage(scene());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanup()
    {
        w->arrete(attente);
        w.reset();
    }

    void ouvertureALaTailleDeLaWebcam()
    {
        QCOMPARE(w->displayCouleurs->size(), QSize(640, 480));
        ETAPE(verifieImages());
        ETAPE(verifieLibelles());
        ETAPE(verifieTexte());
        QVERIFY(!w->windowIcon().isNull());
        QVERIFY(w->progressBar_Seuil->isTextVisible());
        capture(w.get(), "calibrage-defaut");
    }

    void chaqueTexteSansDefilement()
    {
        // The longest texts: the opening, both previews, the rectangles, the threshold.
        ETAPE(verifieTexte());
        w->etape21();
        ETAPE(verifieTexte());
        capture(w.get(), "calibrage-apercu");
        w->webcam->setEtatWebcam(Kep::Tools::ARRET);
        w->webcam->wait();
        for (const char* t : {"etape11", "etape12"}) {
            QMetaObject::invokeMethod(w.get(), t);
            ETAPE(verifieTexte());
        }
    }

    void grandeEtPetite_data()
    {
        QTest::addColumn<QSize>("taille");
        QTest::addColumn<QString>("nom");
        const QSize ecran = QGuiApplication::primaryScreen()->availableGeometry().size();
        QTest::newRow("screen-sized") << ecran << QStringLiteral("calibrage-ecran");
        QTest::newRow("wide") << QSize(1400, 700) << QStringLiteral("calibrage-large");
        QTest::newRow("small") << QSize(200, 200) << QStringLiteral("calibrage-petite");
    }

    void grandeEtPetite()
    {
        QFETCH(QSize, taille);
        QFETCH(QString, nom);
        // Marks placed at the opening size: one rectangle around the red LED, one centre on it
        // (the picture is mirrored: the LED drawn at x = 500 is shown at x = 139).
        w->displayCouleurs->setEnabled(true);
        w->displayMouvement->setEnabled(true);
        const QRect autour(QPoint(129, 290), QPoint(149, 310));
        QTest::mousePress(w->displayCouleurs, Qt::LeftButton, {}, autour.topLeft());
        QTest::mouseMove(w->displayCouleurs, autour.bottomRight());
        QTest::mouseRelease(w->displayCouleurs, Qt::LeftButton, {}, autour.bottomRight());
        QVERIFY(w->displayCouleurs->rectangles[0]->existe());
        w->displayMouvement->resize(w->displayCouleurs->size());
        QTest::mouseClick(w->displayMouvement, Qt::LeftButton, {}, QPoint(139, 300));
        QVERIFY(w->displayMouvement->rectangles[0]->existe());
        const QPoint fichier = w->displayMouvement->pointFichier(0);

        const QSize ouverture = w->size();
        ETAPE(redimensionne(taille));
        ETAPE(verifieImages());
        ETAPE(verifieLibelles());
        ETAPE(verifieTexte());
        if (taille.width() > ouverture.width() && taille.height() > ouverture.height())
            QVERIFY(w->displayCouleurs->width() > 640);
        // The marks follow the picture: the rectangle is still around the LED, the centre on it.
        const QSize d = w->displayCouleurs->size();
        const QPoint led(139 * d.width() / 640, 300 * d.height() / 480);
        QVERIFY(w->displayCouleurs->rectangles[0]->rectangle().contains(led));
        QVERIFY(
            (w->displayMouvement->rectangles[0]->rectangle().center() - led).manhattanLength() <=
            2);
        QVERIFY((w->displayMouvement->pointFichier(0) - fichier).manhattanLength() <= 2);
        // The frozen picture fills the display at its new size.
        QTRY_COMPARE_WITH_TIMEOUT(w->displayCouleurs->scaledImage->size(), d, attente);
        capture(w.get(), qPrintable(nom));
    }
};

ORVANE_X_TEST_MAIN(TestFenetre, false)

#include "test_fenetre.moc"
