// SPDX-License-Identifier: GPL-3.0-or-later
// The live view "Orvane — aperçu du suivi" on the tray of the program, on a private X server
// with trayer, tracking a clip played as the camera through real OpenCV: stopped, it says so
// and starts the run; running, it shows the run's own frames mirrored, with the marks where
// the clip's LEDs are and the class word following them as they come together and spread.

#include "support/Clips.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TrayObserve.h"
#include "support/TraySuivi.h"

#include "AAC/Observation.h"
#include "Kep/Device.h"
#include "Orv/ApercuSuivi.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <vector>

namespace {

const int attente = 30000;
// Frames of each pose in the clip, at 25 frames per second.
const int parPose = 100;

using Pose = std::vector<cv::Point>;
// In a 640x480 frame, under the calibration of TraySuivi (rest radius 38.8 frame pixels): at
// rest, drawn together (as close as three blobs stay apart once their mask is dilated), spread
// apart: screen radii about 106, 37 and 253 against thresholds of 55 and 139 on the 1280x800
// screen.
const Pose repos{{312, 240}, {355, 198}, {398, 236}};
const Pose ensemble{{343, 225}, {367, 225}, {355, 246}};
const Pose ecarte{{250, 240}, {355, 150}, {460, 240}};

const Pose& pose(int image)
{
    static const Pose* const ordre[] = {&repos, &ensemble, &repos, &ecarte};
    return *ordre[(image / parPose) % 4];
}

cv::Mat dessine(int image)
{
    cv::Mat f = OrvTest::darkFrame(640, 480);
    OrvTest::drawLeds(f, pose(image), 5, cv::Scalar(90, 120, 255));
    return f;
}

// Whether a pixel of that colour lies within d pixels of p.
bool marqueVers(const QImage& image, QPoint p, int d, QRgb couleur)
{
    for (int y = p.y() - d; y <= p.y() + d; ++y)
        for (int x = p.x() - d; x <= p.x() + d; ++x)
            if (image.rect().contains(x, y) &&
                (image.pixel(x, y) & 0xffffff) == (couleur & 0xffffff))
                return true;
    return false;
}

} // namespace

class TestApercu : public QObject {
    Q_OBJECT

private:
    QTemporaryDir clips;
    QString clip;

    static Orv::ApercuSuivi* fenetre()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* a = qobject_cast<Orv::ApercuSuivi*>(w))
                return a;
        return nullptr;
    }
    static QString infos(Orv::ApercuSuivi* f)
    {
        return f->findChild<QLabel*>(QStringLiteral("infos"))->text();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(clips.isValid());
        clip = clips.filePath(QStringLiteral("poses.avi"));
        QVERIFY(OrvTest::ecritClip(clip, parPose * 8, 25.0, dessine));
    }

    void apercuDuSuivi()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(OrvTest::calibreDiodes(dir));
        const QString avant = Kep::Device::getSource();
        Kep::Device::setSource(clip);
        OrvTest::CoutRecorder console;
        OrvTest::RecordingBackend events;
        OrvTest::TrayObserve tray;
        tray.start();
        QAction* startStop = tray.findChild<QAction*>(QStringLiteral("startStopAction"));
        QTRY_VERIFY_WITH_TIMEOUT(startStop->isEnabled(), attente);

        // Opened from its menu entry, after "&Calibrage".
        QAction* entree = tray.findChild<QAction*>(QStringLiteral("apercuAction"));
        QVERIFY(entree);
        entree->trigger();
        Orv::ApercuSuivi* f = fenetre();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowExposed(f, attente));
        QCOMPARE(f->windowTitle(), QString::fromUtf8("Orvane — aperçu du suivi"));
        QLabel* arret = f->findChild<QLabel*>(QStringLiteral("texteArret"));
        QPushButton* lancer = f->findChild<QPushButton*>(QStringLiteral("lancerSuivi"));
        QVERIFY(arret && lancer);
        QVERIFY(arret->isVisible());
        QCOMPARE(arret->text(), QString::fromUtf8("Le suivi est arrêté."));
        QVERIFY(lancer->isVisible() && lancer->isEnabled());
        QVERIFY(AAC::Observation::active());

        // The window's button starts the run, as "&Start" would.
        QTest::mouseClick(lancer, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QStringLiteral("&Stop"), attente);
        QVERIFY(QTest::qWaitFor([&] { return !arret->isVisible(); }, attente));

        // Each pose as the clip shows it: the blob marks where its LEDs are, mirrored, the
        // calibrated colour's pixels over them, and the class word.
        const struct {
            const Pose* leds;
            const char* mot;
        } attendus[] = {{&repos, "repos"}, {&ensemble, "ensemble"}, {&ecarte, "écarté"}};
        QStringList vus;
        QObject::connect(&AAC::Observation::instance(), &AAC::Observation::nouvelleVue, f, [&] {
            const QString t = infos(f).section(QStringLiteral("Bouton"), 0, 0);
            if (vus.isEmpty() || vus.last() != t)
                vus << t;
        });
        for (const auto& a : attendus) {
            QImage vue;
            const QString mot = QString::fromUtf8("Position : %1 ").arg(QString::fromUtf8(a.mot));
            const bool vu = QTest::qWaitFor(
                [&] {
                    vue = f->imageAffichee();
                    if (vue.isNull() || !infos(f).contains(mot))
                        return false;
                    for (const cv::Point& p : *a.leds) {
                        const QPoint m(639 - p.x, p.y);
                        if (!marqueVers(vue, m, 14, Orv::MarquesApercu::couleurBlob) ||
                            !marqueVers(vue, m, 3, Orv::MarquesApercu::couleurPixels))
                            return false;
                    }
                    return true;
                },
                attente);
            QVERIFY2(vu, qPrintable(QString::fromUtf8("%1: %2").arg(a.mot, vus.join('|'))));
            QCOMPARE(vue.size(), QSize(640, 480));
            // Where the first LED would be unmirrored, nothing is drawn.
            QVERIFY(!marqueVers(vue, QPoint(a.leds->front().x, a.leds->front().y), 3,
                                Orv::MarquesApercu::couleurPixels));
            // A corner far from the hand has no mark.
            QVERIFY(!marqueVers(vue, QPoint(20, 460), 10, Orv::MarquesApercu::couleurBlob));
        }
        QVERIFY2(QTest::qWaitFor([&] { return infos(f).contains("Bouton tenu : droit"); }, attente),
                 qPrintable(infos(f)));
        // The clip plays at 25 frames per second; the run analyses what it can of them.
        const QString texte = infos(f);
        const int ips =
            texte.section(QString::fromUtf8("Images analysées par seconde : "), 1).toInt();
        QVERIFY2(ips >= 1 && ips <= 30, qPrintable(texte));

        // Closed, the view no longer asks the run for its frames.
        f->close();
        QVERIFY(!AAC::Observation::active());
        startStop->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QStringLiteral("&Start"), attente);
        QTRY_VERIFY_WITH_TIMEOUT(!tray.suiviActif(), attente);
        Kep::Device::setSource(avant);
    }
};

ORVANE_X_TEST_MAIN(TestApercu, true)

#include "test_apercu.moc"
