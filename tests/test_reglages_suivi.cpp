// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// orvane-test: timeout 900
// Each tracking setting's effect on a real run: the tray on a real X server with a real tray
// host, a clip of the glove played as the camera, the mouse events posted through XTest and the
// X server's pointer and buttons read back on a connection of the test's own. The settings are
// written into the settings file before "&Start", as the dialog keeps them.

#include "support/Clips.h"
#include "support/Gant.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TrayObserve.h"
#include "support/XPointer.h"

#include "Kep/Device.h"
#include "Orv/Parametres.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

using OrvTest::Scene;

const double fps = 25.0;
const Scene A{300, 300, 1.0, true};
const Scene B{330, 320, 1.0, true};
const Scene sombre{300, 300, 1.0, false};

Scene ensemble(Scene s)
{
    s.scale = 0.3;
    return s;
}

// A clip made of poses, each held for its seconds, or moving from one to the next.
struct Pose {
    Scene debut;
    Scene fin;
    double secondes;
};

bool ecritPoses(const QString& fichier, const QVector<Pose>& poses)
{
    double total = 0;
    for (const Pose& p : poses)
        total += p.secondes;
    return OrvTest::ecritClip(fichier, int(std::lround(total * fps)), fps, [&](int image) {
        double t = image / fps;
        for (const Pose& p : poses) {
            if (t < p.secondes) {
                return OrvTest::drawScene(OrvTest::entre(p.debut, p.fin, t / p.secondes));
            }
            t -= p.secondes;
        }
        return OrvTest::drawScene(poses.last().fin);
    });
}

struct Echantillon {
    qint64 t = 0; // ms since "&Start"
    QPoint p;
    bool gauche = false;
    bool enCours = true; // the tray still showed the run
};
using Echantillons = QVector<Echantillon>;

const unsigned int bouton1 = 1u << 8; // Button1Mask

// The movement calibration of the hand at rest at A: the LED centres as the wizard's display
// shows them, turned by a half-turn.
QByteArray mouvementDeA()
{
    QStringList n;
    for (const cv::Point& c : OrvTest::ledCentres(A))
        n << QString::number(639 - c.x) << QString::number(479 - c.y);
    return n.join(QLatin1Char(' ')).toLatin1() + "\n";
}

} // namespace

class TestReglagesSuivi : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir clips;
    std::unique_ptr<OrvTest::CalibrationDir> calibrage;
    OrvTest::Pointer pointeur;

    QString clip(const char* nom) const { return clips.filePath(QString::fromLatin1(nom)); }

    // One run of the tray on `source` with `reglages` in the settings file: the pointer sampled
    // from "&Start" until `fini` says so, the run ends by itself or `borneMs` have passed.
    void suit(const QString& source, const QVariantMap& reglages,
              const std::function<bool(const Echantillons&)>& fini, int borneMs, Echantillons& out)
    {
        {
            QSettings s;
            s.clear();
            for (auto it = reglages.cbegin(); it != reglages.cend(); ++it)
                QVERIFY(Orv::Parametres::ecrit(it.key(), it.value(), &s));
        }
        Kep::Device::setCaptureFactory({});
        Kep::Device::setSource(source);
        pointeur.moveTo(QPoint(5, 5));
        OrvTest::TrayObserve tray;
        tray.start();
        auto* startStop = tray.findChild<QAction*>(QStringLiteral("startStopAction"));
        QVERIFY(startStop);
        QTRY_VERIFY_WITH_TIMEOUT(startStop->isEnabled(), 20000);
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));
        startStop->trigger();
        QElapsedTimer depuis;
        depuis.start();
        out.clear();
        for (;;) {
            Echantillon e;
            unsigned int masque = 0;
            e.p = pointeur.where(&masque);
            e.t = depuis.elapsed();
            e.gauche = masque & bouton1;
            e.enCours = startStop->text() == QLatin1String("&Stop");
            out << e;
            if (!e.enCours || fini(out) || e.t > borneMs)
                break;
            QTest::qWait(10);
        }
        if (startStop->text() == QLatin1String("&Stop"))
            startStop->trigger();
    }

    // Where the pointer settles on a still hand: the first position held for 1.5 s once it has
    // left the corner it was put in.
    void repos(const QString& source, int champ, QPoint& ou)
    {
        Echantillons e;
        const auto stable = [](const Echantillons& v) {
            const Echantillon& d = v.last();
            if (d.p == QPoint(5, 5))
                return false;
            for (int i = v.size() - 1; i >= 0; --i) {
                if (v[i].p != d.p)
                    return d.t - v[i].t >= 1500;
            }
            return false;
        };
        ETAPE(suit(source, {{Orv::Parametres::CHAMP, champ}}, stable, 60000, e));
        QVERIFY2(stable(e), qPrintable(QStringLiteral("the pointer did not settle: last at %1,%2")
                                           .arg(e.last().p.x())
                                           .arg(e.last().p.y())));
        ou = e.last().p;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid() && clips.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
        QVERIFY(pointeur.x);
        calibrage = std::make_unique<OrvTest::CalibrationDir>();
        QVERIFY(calibrage->isValid());
        // The drawn LEDs' colour (red 225 to 255, green and blue 150 to 180) and the hand at A.
        QVERIFY(calibrage->writeColours("215 255 140 190 140 190\n"));
        QVERIFY(calibrage->writeMovement(mouvementDeA()));
        QVERIFY(ecritPoses(clip("a.avi"), {{A, A, 8.0}}));
        QVERIFY(ecritPoses(clip("b.avi"), {{B, B, 8.0}}));
    }

    void cleanupTestCase()
    {
        QSettings().clear();
        Kep::Device::setSource(QStringLiteral("0"));
        calibrage.reset();
    }

    // The share of the picture that spans the screen scales the pointer's moves by its
    // inverse: the camera's 30 x 20 pixels from A to B, mirrored, times 1280 / (share x 640)
    // and 800 / (share x 480). Each LED's point is kept on the screen before the centroid is
    // taken, so the shares are those where the spread hand stays on it.
    void champScalesTheRange_data()
    {
        QTest::addColumn<int>("champ");
        QTest::addColumn<QPoint>("attendu");
        QTest::newRow("70 %, the default") << 70 << QPoint(-86, 48);
        QTest::newRow("100 %") << 100 << QPoint(-60, 33);
        QTest::newRow("50 %") << 50 << QPoint(-120, 67);
    }

    void champScalesTheRange()
    {
        QFETCH(int, champ);
        QFETCH(QPoint, attendu);
        QPoint a, b;
        ETAPE(repos(clip("a.avi"), champ, a));
        ETAPE(repos(clip("b.avi"), champ, b));
        const QPoint d = b - a;
        qInfo("A to B at %d %%: %d,%d to %d,%d", champ, a.x(), a.y(), b.x(), b.y());
        // The integer centroids of two positions: a pixel or two either way.
        QVERIFY2(std::abs(d.x() - attendu.x()) <= 2 && std::abs(d.y() - attendu.y()) <= 2,
                 qPrintable(QStringLiteral("moved %1,%2").arg(d.x()).arg(d.y())));
    }

    // The press delay: the pointer stays where the LEDs came together for that long, then the
    // drag follows the hand.
    void delaiClicHoldsThePointer()
    {
        const QString fichier = clip("glisse.avi");
        QVERIFY(ecritPoses(fichier, {{A, A, 3.0},
                                     {ensemble(A), ensemble(A), 0.2},
                                     {ensemble(A), ensemble(B), 4.0},
                                     {ensemble(B), ensemble(B), 1.0},
                                     {B, B, 2.0}}));
        QMap<int, qint64> bouge;
        for (int delai : {500, 2500}) {
            Echantillons e;
            // Until the drag has followed the hand and let go.
            const auto fini = [](const Echantillons& v) {
                bool presse = false;
                for (const Echantillon& x : v) {
                    presse = presse || x.gauche;
                    if (presse && !x.gauche)
                        return true;
                }
                return false;
            };
            ETAPE(suit(fichier, {{Orv::Parametres::DELAI_CLIC, delai}}, fini, 60000, e));
            int i = 0;
            while (i < e.size() && !e[i].gauche)
                ++i;
            QVERIFY2(i < e.size(), "the left button never went down");
            const Echantillon presse = e[i];
            int j = i;
            while (j < e.size() && e[j].gauche && (e[j].p - presse.p).manhattanLength() <= 3)
                ++j;
            QVERIFY2(j < e.size() && e[j].gauche, "the pointer did not move while held");
            bouge[delai] = e[j].t - presse.t;
            qInfo("delaiClic %d ms: the pointer left the press %lld ms after it", delai,
                  static_cast<long long>(bouge[delai]));
        }
        // Never before the delay; the shorter one lets it go well before the longer one.
        QVERIFY(bouge[500] >= 450);
        QVERIFY(bouge[2500] >= 2450);
        QVERIFY(bouge[500] + 1000 < bouge[2500]);
    }

    // With no LED in view for the set time, a held button is let go while the run goes on;
    // with 0, it stays held until the run ends.
    void relacheSansDelLetsGo()
    {
        const QString fichier = clip("disparait.avi");
        QVERIFY(ecritPoses(fichier,
                           {{A, A, 3.0}, {ensemble(A), ensemble(A), 1.0}, {sombre, sombre, 8.0}}));
        for (int secondes : {0, 2}) {
            Echantillons e;
            ETAPE(suit(
                fichier, {{Orv::Parametres::RELACHE, secondes}},
                [](const Echantillons&) { return false; }, 60000, e));
            int i = 0;
            while (i < e.size() && !e[i].gauche)
                ++i;
            QVERIFY2(i < e.size(), "the left button never went down");
            int j = i;
            while (j < e.size() && e[j].gauche)
                ++j;
            QVERIFY(j < e.size());
            const qint64 tenu = e[j].t - e[i].t;
            qInfo("relacheSansDel %d s: held %lld ms, %s", secondes, static_cast<long long>(tenu),
                  e[j].enCours ? "let go during the run" : "let go as the run ended");
            if (secondes == 0) {
                // Until the clip's end ends the run, 8 s of darkness after the 1 s press.
                QVERIFY(!e[j - 1].enCours || !e[j].enCours || tenu >= 8000);
                QVERIFY(tenu >= 6000);
            } else {
                QVERIFY2(e[j].enCours, "the button was let go only as the run ended");
                // The LEDs stay together for 1 s, then 2 s without any.
                QVERIFY(tenu >= 2500);
                QVERIFY(tenu < 7000);
            }
        }
    }
};

ORVANE_X_TEST_MAIN(TestReglagesSuivi, true)
#include "test_reglages_suivi.moc"
