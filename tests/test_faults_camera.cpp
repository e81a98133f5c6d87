// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The real tray on a real X server with a tray host, with a camera that fails: there is none,
// it gives no frame, it stops in the middle of tracking or of the preview, or it sends frames of
// another kind. Nothing crashes; a run that lost its camera ends by itself, releases it and
// brings the tray back to the ready state with a balloon that says why; the wizard says that no
// webcam was found; "&Stop" and closing the calibration window return; a good camera
// afterwards works again.

#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TraySuivi.h"
#include "support/Watchdog.h"

#include "AAC/Reglages.h"
#include "Kep/DisplayCouleurs.h"
#include "Kep/Webcam.h"
#include "Orv/Tray.h"
#include "UI/UIKep.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Bounds for calls that must return: they only catch one that never does.
const int borne = 60000;
const int attente = 30000;

const QString sansWebcam =
    QString::fromUtf8("Attention, aucune webcam n'a pu être ouverte : le suivi est arrêté.");
const QString webcamPerdue =
    QString::fromUtf8("Attention, la webcam n'envoie plus d'images : le suivi est arrêté.");

const int largeur = OrvTest::largeurDiodes;
const int hauteur = OrvTest::hauteurDiodes;

using Images = OrvTest::SyntheticCamera::Generator;
using OrvTest::diodes;
using OrvTest::Suivi;

Images jusqua(int frames, Images images)
{
    return [frames, images](int index, cv::Mat& frame) {
        return index < frames && images(index, frame);
    };
}

Images converties(int code)
{
    return [code](int index, cv::Mat& frame) {
        cv::Mat bgr;
        diodes(index, bgr);
        cv::cvtColor(bgr, frame, code);
        return true;
    };
}

Images enProfondeur(int type, double scale)
{
    return [type, scale](int index, cv::Mat& frame) {
        cv::Mat bgr;
        diodes(index, bgr);
        bgr.convertTo(frame, type, scale);
        return true;
    };
}

UIKep* fenetreVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<UIKep*>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

bool previewTourne()
{
    return OrvTest::liveWorkerThreads().contains(QStringLiteral("Kep::Webcam"));
}

} // namespace

Q_DECLARE_METATYPE(Images)

class TestFaultsCamera : public QObject {
    Q_OBJECT

    OrvTest::Watchdog watchdog;

    // "&Stop" answers at once with the stopped state; the run ends soon after and lets go of
    // its camera.
    void stop(Suivi& s, const char* ici)
    {
        watchdog.guard(QStringLiteral("Stop, ") + QString::fromLatin1(ici), borne,
                       [&] { s.startStop->trigger(); });
        QVERIFY2(s.arrete(), ici);
        QTRY_VERIFY2_WITH_TIMEOUT(s.cameras.faites == s.cameras.detruites, ici, attente);
        QTRY_VERIFY2_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), ici, attente);
    }

    // A run that ended by itself: both threads gone, the camera released, and the tray back
    // to the ready state by itself with the balloon that says why.
    void finiSeul(Suivi& s, const QString& pourquoi)
    {
        QTRY_VERIFY_WITH_TIMEOUT(s.arrete(), attente);
        QCOMPARE(s.avertissement(), pourquoi);
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
        QCOMPARE(s.cameras.detruites.load(), s.cameras.faites.load());
        QVERIFY(s.startStop->isEnabled());
    }

    // With a good camera again, tracking moves the pointer and stops on request.
    void repart(Suivi& s)
    {
        s.cameras.absente = false;
        s.cameras.images = diodes;
        s.events.clear();
        s.startStop->trigger();
        QVERIFY(s.suit());
        QTRY_VERIFY_WITH_TIMEOUT(s.events.count() > 0, attente);
        stop(s, "tracking again with a good camera");
    }

private slots:
    void initTestCase() { OrvTest::sansPoolOpenCv(); }

    void noCamera_trackingEndsAndTheTraySaysSo_data()
    {
        QTest::addColumn<bool>("absente");
        QTest::addColumn<Images>("images");
        QTest::newRow("no camera") << true << Images();
        QTest::newRow("a camera without frames") << false << jusqua(0, diodes);
    }

    void noCamera_trackingEndsAndTheTraySaysSo()
    {
        QFETCH(bool, absente);
        QFETCH(Images, images);
        Suivi s;
        QVERIFY(s.pret());
        s.cameras.absente = absente;
        s.cameras.images = images;

        const int balloons = s.tray.messages.size();
        s.startStop->trigger();
        QVERIFY(s.suit());
        QTRY_COMPARE_WITH_TIMEOUT(s.cameras.appels.load(), 1, attente);
        finiSeul(s, sansWebcam);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(s.tray.messages.size(), balloons + 1);
        QCOMPARE(s.events.count(), 0);
        repart(s);
    }

    // A camera whose opening never returns (a hung driver): the run is given up after the
    // opening delay with the no-webcam balloon, every entry is offered again, and what was
    // chosen meanwhile ("&Calibrage" after "&Stop") is done then. The given-up run ends and is
    // deleted once its camera call returns.
    void aCameraThatNeverOpensIsGivenUp_data()
    {
        QTest::addColumn<bool>("calibrageEntreTemps");
        QTest::newRow("left tracking") << false;
        QTest::newRow("stopped, then the wizard asked for") << true;
    }

    void aCameraThatNeverOpensIsGivenUp()
    {
        QFETCH(bool, calibrageEntreTemps);
        Suivi s;
        QVERIFY(s.pret());
        std::atomic<bool> repond{false};
        std::atomic<int> ouvertures{0};
        OrvTest::CameraScope bloquee([&]() -> cv::VideoCapture* {
            ++ouvertures;
            while (!repond)
                QThread::msleep(10);
            return nullptr;
        });
        QVERIFY(s.tray.contextMenu());
        QAction* webcam = s.tray.contextMenu()->findChild<QAction*>(QStringLiteral("webcamAction"));
        QAction* quit = s.tray.findChild<QAction*>(QStringLiteral("quitAction"));
        QVERIFY(webcam && quit);
        const auto tousOfferts = [&] {
            return s.arrete() && s.startStop->isEnabled() && webcam->isEnabled() &&
                   quit->isEnabled();
        };
        const int balloons = s.tray.messages.size();
        QElapsedTimer depuis;
        depuis.start();
        s.startStop->trigger();
        QVERIFY(s.suit());
        QTRY_COMPARE_WITH_TIMEOUT(ouvertures.load(), 1, attente);
        if (calibrageEntreTemps) {
            s.startStop->trigger();
            QVERIFY(s.arrete());
            s.calibrate->trigger();
            QVERIFY(!s.calibrate->isEnabled() && !s.startStop->isEnabled());
            // The window comes once the run is given up.
            UIKep* fenetre = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* u = qobject_cast<UIKep*>(w); u && u->isVisible())
                            fenetre = u;
                    return fenetre != nullptr;
                }(),
                attente);
            QVERIFY(depuis.elapsed() >= AAC::Reglages::DELAI_OUVERTURE_CAMERA_MS);
            QCOMPARE(s.tray.messages.size(), balloons);
            repond = true;
            watchdog.guard(QStringLiteral("closing the window"), borne, [&] { fenetre->close(); });
            QTRY_VERIFY_WITH_TIMEOUT(tousOfferts(), attente);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(s.arrete(), attente);
            QVERIFY2(depuis.elapsed() >= AAC::Reglages::DELAI_OUVERTURE_CAMERA_MS,
                     qPrintable(QString::number(depuis.elapsed()) + " " + s.avertissement()));
            QCOMPARE(s.avertissement(), sansWebcam);
            QVERIFY(tousOfferts());
            QVERIFY(!s.tray.suiviActif());
            // A new run may start at once: it asks for the camera anew.
            s.startStop->trigger();
            QVERIFY(s.suit());
            QTRY_COMPARE_WITH_TIMEOUT(ouvertures.load(), 2, attente);
            s.startStop->trigger();
            QVERIFY(tousOfferts());
            repond = true;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(),
                                  qPrintable(OrvTest::liveWorkerThreads().join(' ')), attente);
        QTRY_VERIFY_WITH_TIMEOUT(!s.tray.suiviActif(), attente);
    }

    void cameraStopsDuringTracking_pointerStopsAndTheTraySaysSo_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("moved");
        // The first frame only tells the size.
        QTest::newRow("after its first frame") << 1 << false;
        QTest::newRow("after one tracked frame") << 2 << false;
        QTest::newRow("after thirty tracked frames") << 31 << true;
    }

    void cameraStopsDuringTracking_pointerStopsAndTheTraySaysSo()
    {
        QFETCH(int, frames);
        QFETCH(bool, moved);
        Suivi s;
        QVERIFY(s.pret());
        s.cameras.images = jusqua(frames, diodes);

        s.startStop->trigger();
        QVERIFY(s.suit());
        QTRY_COMPARE_WITH_TIMEOUT(s.cameras.lues.load(), frames, attente);
        // The controller ends with the capture thread: nothing is left to move the pointer.
        finiSeul(s, webcamPerdue);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(s.cameras.detruites.load(), 1);
        if (moved)
            QVERIFY(s.events.count() > 0);
        repart(s);
    }

    // Frames of another kind are converted or left out; tracking goes on through them.
    void oddFramesDuringTracking_trackingGoesOnAndStopReturns_data()
    {
        QTest::addColumn<Images>("images");
        QTest::addColumn<bool>("moved");
        QTest::newRow("frames that change size") << Images([](int index, cv::Mat& frame) {
            cv::Mat bgr;
            diodes(index, bgr);
            if (index % 2)
                cv::resize(bgr, frame, cv::Size(), 2.0, 2.0, cv::INTER_NEAREST);
            else
                frame = bgr;
            return true;
        }) << true;
        QTest::newRow("grey frames") << converties(cv::COLOR_BGR2GRAY) << false;
        QTest::newRow("four-channel frames") << converties(cv::COLOR_BGR2BGRA) << false;
        QTest::newRow("16-bit frames") << enProfondeur(CV_16UC3, 257.0) << false;
    }

    void oddFramesDuringTracking_trackingGoesOnAndStopReturns()
    {
        QFETCH(Images, images);
        QFETCH(bool, moved);
        Suivi s;
        QVERIFY(s.pret());
        s.cameras.images = images;

        s.startStop->trigger();
        QVERIFY(s.suit());
        QTRY_VERIFY_WITH_TIMEOUT(s.cameras.lues >= 12, attente);
        QVERIFY(OrvTest::liveWorkerThreads().contains(QStringLiteral("AAC::Acquisitio")));
        QVERIFY(OrvTest::liveWorkerThreads().contains(QStringLiteral("AAC::Controller")));
        if (moved)
            QTRY_VERIFY_WITH_TIMEOUT(s.events.count() > 0, attente);
        else
            QCOMPARE(s.events.count(), 0);

        ETAPE(stop(s, "during odd frames"));
        repart(s);
    }

    // The preview ends by itself. With a frame or more, the last one stays and "Capture" leads
    // on; without any, the window says that no webcam was found and offers to begin again.
    // Either way it closes.
    void cameraFailsDuringPreview_previewEndsAndCloseReturns_data()
    {
        QTest::addColumn<bool>("absente");
        QTest::addColumn<int>("frames");
        QTest::newRow("no camera") << true << 0;
        QTest::newRow("a camera without frames") << false << 0;
        QTest::newRow("a camera with only the first frame") << false << 1;
        QTest::newRow("a camera that stops after three frames") << false << 3;
    }

    void cameraFailsDuringPreview_previewEndsAndCloseReturns()
    {
        QFETCH(bool, absente);
        QFETCH(int, frames);
        Suivi s;
        QVERIFY(s.pret());
        s.cameras.absente = absente;
        // Each frame a flat grey of its own, so that the one left on the display can be told.
        s.cameras.images = jusqua(frames, [](int index, cv::Mat& frame) {
            frame = cv::Mat(hauteur, largeur, CV_8UC3, cv::Scalar::all(40 + 50 * index));
            return true;
        });

        s.calibrate->trigger();
        UIKep* window = fenetreVisible();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* control = window->findChild<QPushButton*>(QStringLiteral("pushButton_Control"));
        auto* etape = window->findChild<QComboBox*>(QStringLiteral("comboBox_Etape"));
        auto* texte = window->findChild<QTextBrowser*>(QStringLiteral("textBrowser_Control"));
        QVERIFY(control && etape && texte);
        QTest::mouseClick(control, Qt::LeftButton); // "Commencer"
        QCOMPARE(control->text(), QStringLiteral("Capture"));
        QTRY_COMPARE_WITH_TIMEOUT(s.cameras.appels.load(), 1, attente);
        QTRY_VERIFY_WITH_TIMEOUT(!previewTourne(), attente);
        // The window hears of the preview's end through a queued signal.
        QCoreApplication::processEvents();

        // The last frame shown stays; without any, the display stays empty.
        const QImage image = window->displayCouleurs->copieImage();
        QCOMPARE(image.isNull(), frames < 2);
        if (frames >= 2) {
            const int grey = 40 + 50 * (frames - 1);
            QCOMPARE(image.pixel(0, 0), qRgb(grey, grey, grey));

            // "Capture" leads to the rectangles.
            QVERIFY(control->isEnabled());
            QTest::mouseClick(control, Qt::LeftButton);
            QCOMPARE(control->text(), QStringLiteral("Calcul"));
            Kep::DisplayCouleurs* d = window->displayCouleurs;
            for (const QPoint& c : {QPoint(160, 280), QPoint(320, 360), QPoint(480, 280)}) {
                QTest::mousePress(d, Qt::LeftButton, {}, c - QPoint(20, 20));
                QTest::mouseMove(d, c + QPoint(20, 20));
                QTest::mouseRelease(d, Qt::LeftButton, {}, c + QPoint(20, 20));
            }
            QTRY_VERIFY_WITH_TIMEOUT(control->isEnabled(), attente);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(
                texte->toPlainText(),
                QString::fromUtf8("Aucune webcam n'a été trouvée.\n"
                                  "Vérifiez qu'elle est bien branchée et qu'aucun autre programme "
                                  "ne l'utilise, puis cliquez sur le bouton « Commencer » pour "
                                  "réessayer."),
                attente);
            // Nothing to capture: back to the choice of procedure instead.
            QCOMPARE(control->text(), QStringLiteral("Commencer"));
            QVERIFY(control->isEnabled());
            QVERIFY(etape->isEnabled());

            // Once the webcam is there, beginning again previews it and offers "Capture".
            s.cameras.absente = false;
            s.cameras.images = diodes;
            QTest::mouseClick(control, Qt::LeftButton);
            QCOMPARE(control->text(), QStringLiteral("Capture"));
            QVERIFY(!control->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(control->isEnabled(), attente);
            QVERIFY(!window->displayCouleurs->copieImage().isNull());
        }

        watchdog.guard(QStringLiteral("closing the window"), borne, [&] { window->close(); });
        QVERIFY(!window->isVisible());
        QVERIFY(s.calibrate->isEnabled());
        QCOMPARE(s.cameras.detruites.load(), s.cameras.faites.load());
        QVERIFY(OrvTest::liveWorkerThreads().isEmpty());
    }
};

ORVANE_X_TEST_MAIN(TestFaultsCamera, true)
#include "test_faults_camera.moc"
