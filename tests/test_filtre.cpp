// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CalibrageExemple.h"
#include "support/ManualClock.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "AAC/EE/Etat.h"
#include "AAC/EE/Filtre.h"
#include "AAC/EE/FiltreAdaptatif.h"
#include "AAC/Reglages.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>

using AAC::ParametresSuivi;
using AAC::EE::Echantillon;
using AAC::EE::Filtre;
using AAC::EE::FiltreAdaptatif;
using AAC::EE::FiltreMoyenne;
using Lissage = AAC::ParametresSuivi::Lissage;

namespace {

// A hand seen by a 640x480 camera at 30 frames/s and mapped onto a 1920x1080 screen, as the
// controller's 10 ms ticks see it: each frame on three or four ticks in a row, its centroid
// off by the LED-centre noise (one camera pixel, in screen pixels through the mapping).
struct Scene {
    static constexpr double fps = 30.0;
    static constexpr double tickMs = 10.0;
    static constexpr double echelle = 1920.0 / (AAC::Reglages::CHAMP_UTILE * 640.0);

    std::function<cv::Point2d(double ms)> main; // where the hand is at a time, screen pixels
    double bruitCamera = 0.0;                   // standard deviation, camera pixels
    double dureeMs = 3000.0;

    // The filter's output at every tick, with the tick's time.
    QVector<QPair<double, cv::Point>> joue(Filtre& filtre) const
    {
        std::mt19937 alea(1234);
        std::normal_distribution<double> bruit(0.0, bruitCamera * echelle);
        QVector<QPair<double, cv::Point>> sorties;
        quint64 derniere = 0;
        cv::Point2d centre;
        for (double t = 0.0; t < dureeMs; t += tickMs) {
            const quint64 image = quint64(std::floor(t * fps / 1000.0)) + 1;
            const double tempsImage = double(image - 1) * 1000.0 / fps;
            if (image != derniere) {
                derniere = image;
                centre = main(tempsImage);
                if (bruitCamera > 0.0)
                    centre += cv::Point2d(bruit(alea), bruit(alea));
            }
            const Echantillon e{cv::Point(int(std::lround(centre.x)), int(std::lround(centre.y))),
                                image, qint64(std::llround(tempsImage)), echelle, echelle};
            sorties.append({t, filtre.lisse(e)});
        }
        return sorties;
    }
};

// Root mean square distance of the outputs from their mean, from `depuisMs` on.
double tremblement(const QVector<QPair<double, cv::Point>>& s, double depuisMs)
{
    double mx = 0, my = 0;
    int n = 0;
    for (const auto& p : s) {
        if (p.first >= depuisMs) {
            mx += p.second.x;
            my += p.second.y;
            ++n;
        }
    }
    mx /= n;
    my /= n;
    double somme = 0;
    for (const auto& p : s) {
        if (p.first >= depuisMs)
            somme += std::pow(p.second.x - mx, 2) + std::pow(p.second.y - my, 2);
    }
    return std::sqrt(somme / n);
}

// How long after `depuisMs` the output comes within 2 px of `cible` for good.
double stabilisation(const QVector<QPair<double, cv::Point>>& s, double depuisMs, cv::Point cible)
{
    double derniereHors = depuisMs;
    for (const auto& p : s) {
        if (p.first >= depuisMs && std::hypot(p.second.x - cible.x, p.second.y - cible.y) > 2.0)
            derniereHors = p.first + Scene::tickMs;
    }
    return derniereHors - depuisMs;
}

std::unique_ptr<Filtre> filtre(Lissage l)
{
    // The mean works on the three-LED state's window: start it empty, as a new process has it.
    OrvTest::etat3Neuf();
    ParametresSuivi p;
    p.lissage = l;
    return AAC::EE::creeFiltre(p);
}

const cv::Point2d repos(960.0, 540.0);

} // namespace

class TestFiltre : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { OrvTest::etat3Neuf(); }

    // The settings choose the filter; a negative speed coefficient is the tuned one.
    void choix_data()
    {
        QTest::addColumn<Lissage>("lissage");
        QTest::addColumn<double>("reactivite");
        QTest::addColumn<double>("attendue"); // 0: the mean
        QTest::addRow("default") << Lissage::MOYENNE << -1.0 << 0.0;
        QTest::addRow("mean ignores the coefficient") << Lissage::MOYENNE << 0.01 << 0.0;
        QTest::addRow("adaptive, tuned")
            << Lissage::ADAPTATIF << -1.0 << AAC::Reglages::REACTIVITE_ADAPTATIF;
        QTest::addRow("adaptive, set") << Lissage::ADAPTATIF << 0.005 << 0.005;
        QTest::addRow("adaptive, none") << Lissage::ADAPTATIF << 0.0 << 0.0;
    }

    void choix()
    {
        QFETCH(Lissage, lissage);
        QFETCH(double, reactivite);
        QFETCH(double, attendue);
        ParametresSuivi p;
        p.lissage = lissage;
        p.reactivite = reactivite;
        const std::unique_ptr<Filtre> f = AAC::EE::creeFiltre(p);
        if (lissage == Lissage::MOYENNE) {
            QVERIFY(dynamic_cast<FiltreMoyenne*>(f.get()));
            return;
        }
        auto* a = dynamic_cast<FiltreAdaptatif*>(f.get());
        QVERIFY(a);
        QCOMPARE(a->getReactivite(), attendue);
        QCOMPARE(a->getFrequenceMin(), AAC::Reglages::FREQUENCE_MIN_ADAPTATIF);
    }

    // The default filter is the mean of the state's 40-tick window, tick for tick, a repeated
    // frame counting as a tick.
    void moyenneEstLaFenetre()
    {
        const std::unique_ptr<Filtre> f = filtre(Lissage::MOYENNE);
        AAC::EE::Lissage reference(AAC::Reglages::FENETRE_LISSAGE);
        std::mt19937 alea(7);
        std::uniform_int_distribution<int> d(0, 1900);
        for (int i = 0; i < 200; ++i) {
            const cv::Point c(d(alea), d(alea));
            reference.ajoute(c);
            QCOMPARE(f->lisse(Echantillon{c, quint64(i / 3), 0}), reference.moyenne());
        }
        QCOMPARE(AAC::EE::Etat3::getInstance()->getHistorique(), reference.historique());
    }

    // Ticks that see a frame again change nothing; the next frame is one sample, however many
    // ticks saw the previous one.
    void imageRevueNestPasUnEchantillon()
    {
        FiltreAdaptatif une;
        FiltreAdaptatif repetee;
        une.lisse({cv::Point(100, 100), 1, 0});
        repetee.lisse({cv::Point(100, 100), 1, 0});
        for (int i = 0; i < 5; ++i)
            QCOMPARE(repetee.lisse({cv::Point(100, 100), 1, 0}), cv::Point(100, 100));
        // The same frame number with other points is still that frame.
        QCOMPARE(repetee.lisse({cv::Point(900, 900), 1, 0}), cv::Point(100, 100));
        for (quint64 k = 2; k < 12; ++k) {
            const cv::Point c(100 + int(k) * 20, 100);
            const qint64 t = qint64(k - 1) * 33;
            const cv::Point a = une.lisse({c, k, t});
            cv::Point b;
            for (int i = 0; i < 4; ++i)
                b = repetee.lisse({c, k, t});
            QCOMPARE(b, a);
        }
    }

    // The first frame, and the first after the LEDs were out of view long enough, are taken as
    // they are; a shorter gap is filtered across.
    void reprise_data()
    {
        QTest::addColumn<qint64>("ecartMs");
        QTest::addColumn<bool>("telQuel");
        QTest::addRow("next frame") << qint64(33) << false;
        QTest::addRow("at the limit") << qint64(AAC::Reglages::REPRISE_ADAPTATIF_MS) << false;
        QTest::addRow("past it") << qint64(AAC::Reglages::REPRISE_ADAPTATIF_MS + 1) << true;
    }

    void reprise()
    {
        QFETCH(qint64, ecartMs);
        QFETCH(bool, telQuel);
        FiltreAdaptatif f;
        QCOMPARE(f.lisse({cv::Point(10, 20), 5, 1000}), cv::Point(10, 20));
        const cv::Point loin(1500, 900);
        const cv::Point p = f.lisse({loin, 6, 1000 + ecartMs});
        QCOMPARE(p == loin, telQuel);
        if (!telQuel)
            QVERIFY(p.x > 10 && p.x < 1500 && p.y > 20 && p.y < 900);
    }

    // A run set to the adaptive filter, through the controller and the three-LED state: the
    // pointer follows the filter, fed once per frame; a press lands at the filtered position;
    // the mean's window is left alone; and the run's click delay is the one its settings give.
    void runAdaptative()
    {
        OrvTest::CoutRecorder console;
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(dir.writeColours("200 255 0 120 0 90\n"));
        QVERIFY(dir.writeMovement(OrvTest::Exemple::centres));
        qint64 maintenant = 5000;
        AAC::Analyzer analyzer;
        analyzer.setHorloge([&maintenant] { return maintenant; });
        analyzer.setScreenSize(OrvTest::Exemple::ecran);
        QVERIFY(analyzer.update(OrvTest::Exemple::webcam));
        ParametresSuivi p;
        p.lissage = Lissage::ADAPTATIF;
        p.delaiClicMs = 400;
        AAC::Controller ctl(&analyzer, p);
        ctl.chargeRayons();
        OrvTest::RecordingBackend rec;
        OrvTest::ManualClock clock;
        AAC::EE::Etat3* etat = OrvTest::etat3Neuf(&clock);
        clock.advance(400); // the state's timers are past the run's delay, not the default one

        // At rest (radius 50), three LEDs around c; the together gesture (radius 20) at c.
        const auto autour = [](cv::Point c, int a) {
            return QVector<cv::Point>{cv::Point(c.x + a, c.y), cv::Point(c.x - a, c.y), c};
        };
        FiltreAdaptatif temoin;
        quint64 image = 0;
        const auto frame = [&](QVector<cv::Point> pts, int ticks) {
            analyzer.setPoints(pts);
            ++image;
            cv::Point attendu =
                temoin.lisse({cv::Point(pts[2]), image, maintenant, OrvTest::Exemple::COEFFICIENT_X,
                              OrvTest::Exemple::COEFFICIENT_Y});
            for (int i = 0; i < ticks; ++i) {
                ctl.handle_case();
                clock.advance(10);
            }
            maintenant += 33;
            return attendu;
        };
        frame(autour(cv::Point(300, 300), 75), 3);
        cv::Point attendu;
        for (int k = 1; k <= 6; ++k)
            attendu = frame(autour(cv::Point(300 + 60 * k, 300), 75), 3);
        QCOMPARE(etat->getPositionLissee(), attendu);
        QVERIFY(attendu.x > 320 && attendu.x < 660);
        QVERIFY(etat->getHistorique().isEmpty());
        QCOMPARE(rec.describedEvents().last(),
                 QStringLiteral("move %1,%2").arg(attendu.x).arg(attendu.y));

        rec.clear();
        attendu = frame(autour(cv::Point(660, 300), 30), 1);
        QVERIFY(AAC::EE::Etat::_LeftDown);
        const QString ici = QStringLiteral("%1,%2").arg(attendu.x).arg(attendu.y);
        QCOMPARE(rec.describedEvents(),
                 (QStringList{"move " + ici, "move " + ici, "leftDown " + ici}));
        QCOMPARE(etat->getPositionClic(), attendu);
        // 400 ms later, still together: the run's delay is over, so it drags.
        clock.advance(400);
        rec.clear();
        frame(autour(cv::Point(660, 300), 30), 1);
        QCOMPARE(rec.count(), 1);
        QVERIFY(rec.describedEvents().first().startsWith(QLatin1String("leftDrag ")));
    }

    // The tuning, on the scene above: a still hand shakes no more than with the mean, a jump of
    // 429 px settles within 2 px in 150 ms or less (the mean takes about 400), and a hand
    // moving at 500 px/s is followed at well under half the mean's distance.
    void reglage()
    {
        Scene immobile;
        immobile.main = [](double) { return repos; };
        immobile.bruitCamera = 1.0;
        const double tMoyenne = tremblement(immobile.joue(*filtre(Lissage::MOYENNE)), 1000);
        const double tAdaptatif = tremblement(immobile.joue(*filtre(Lissage::ADAPTATIF)), 1000);

        Scene saut;
        saut.main = [](double ms) { return ms < 1000 ? repos : repos + cv::Point2d(429, 0); };
        const cv::Point arrivee(960 + 429, 540);
        const double sMoyenne = stabilisation(saut.joue(*filtre(Lissage::MOYENNE)), 1000, arrivee);
        const double sAdaptatif =
            stabilisation(saut.joue(*filtre(Lissage::ADAPTATIF)), 1000, arrivee);

        Scene glisse;
        glisse.main = [](double ms) { return cv::Point2d(200 + 0.5 * ms, 540); };
        const auto retard = [&glisse](Lissage l) {
            const auto s = glisse.joue(*filtre(l));
            // At 2.5 s, on the tick where a new frame (of 2500 ms) arrives.
            for (const auto& p : s) {
                if (p.first >= 2500)
                    return 200 + 0.5 * 2500 - p.second.x;
            }
            return -1.0;
        };
        const double rMoyenne = retard(Lissage::MOYENNE);
        const double rAdaptatif = retard(Lissage::ADAPTATIF);

        qInfo("still hand jitter: mean %.2f px, adaptive %.2f px", tMoyenne, tAdaptatif);
        qInfo("429 px jump, within 2 px after: mean %.0f ms, adaptive %.0f ms", sMoyenne,
              sAdaptatif);
        qInfo("lag at 500 px/s: mean %.0f px, adaptive %.0f px", rMoyenne, rAdaptatif);
        QVERIFY(tMoyenne > 0.5);
        QVERIFY(tAdaptatif <= tMoyenne);
        QVERIFY(sMoyenne > 300);
        QVERIFY(sAdaptatif <= 150);
        QVERIFY(rMoyenne > 80);
        QVERIFY(rAdaptatif > 0 && rAdaptatif < rMoyenne / 2);
    }
};

ORVANE_TEST_MAIN(TestFiltre)
#include "test_filtre.moc"
