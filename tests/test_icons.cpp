// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
#include "Kep/Device.h"
#include "Orv/Icones.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TrayObserve.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// The sizes trays ask for and those of the hicolor theme up to 256.
const QList<int> tailles{16, 22, 24, 32, 36, 42, 48, 64, 72, 96, 128, 192, 256};
const QStringList noms{"bleue", "verte", "mauve", "jaune", "rouge"};

QString ressource(const QString& nom)
{
    return ":/images/icone_" + nom + ".png";
}

QString fichier(const QString& nom, int taille)
{
    return taille == 32 ? ressource(nom)
                        : QStringLiteral(":/images/%1/icone_%2.png").arg(taille).arg(nom);
}

QImage argb(const QImage& i)
{
    return i.convertToFormat(QImage::Format_ARGB32);
}

// Which of the five drawings an icon shows, "" when it is none of them at some size: at every
// size the icon must hand out the picture drawn for it, not a scaled one.
QString dessin(const QIcon& icon)
{
    for (const QString& nom : noms) {
        bool pareil = true;
        for (int t : tailles) {
            const QImage vue = argb(icon.pixmap(QSize(t, t)).toImage());
            // Both sides go through a pixmap, which premultiplies the alpha.
            const QImage dessine = argb(QPixmap(fichier(nom, t)).toImage());
            if (vue.size() != QSize(t, t) || vue != dessine) {
                pareil = false;
                break;
            }
        }
        if (pareil)
            return nom;
    }
    return QString();
}

// The white pixels of a picture: the hand, the badge's ring and the mark. Colour plays no part,
// so two icons whose white pixels differ are told apart by someone who sees no colour at all.
QVector<bool> blancs(const QImage& image)
{
    const QImage i = argb(image);
    QVector<bool> out;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x) {
            const QRgb p = i.pixel(x, y);
            out << (qAlpha(p) > 128 && std::min({qRed(p), qGreen(p), qBlue(p)}) > 170);
        }
    return out;
}

void ecrit(const QString& chemin, const QByteArray& contenu)
{
    QFile f(chemin);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(chemin));
    QCOMPARE(f.write(contenu), contenu.size());
}

} // namespace

class TestIcones : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString avant;

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir("calibrage"));
        avant = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir->path()));
    }

    void cleanup()
    {
        Kep::Device::setCaptureFactory({});
        QDir::setCurrent(avant);
        dir.reset();
    }

    void chaqueTaille_data()
    {
        QTest::addColumn<QString>("nom");
        for (const QString& nom : noms)
            QTest::newRow(qPrintable(nom)) << nom;
    }

    // Every size is drawn, square, transparent in its corners and opaque in its middle.
    void chaqueTaille()
    {
        QFETCH(QString, nom);
        QList<QSize> attendues;
        for (int t : tailles) {
            attendues << QSize(t, t);
            const QImage image(fichier(nom, t));
            QCOMPARE(image.size(), QSize(t, t));
            QVERIFY(image.hasAlphaChannel());
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(t / 3, t / 2)), 255);
        }
        const QIcon icon = Orv::icone(ressource(nom));
        QList<QSize> offertes = icon.availableSizes();
        std::sort(offertes.begin(), offertes.end(),
                  [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
        QCOMPARE(offertes, attendues);
        QCOMPARE(dessin(icon), nom);
    }

    void marques_data()
    {
        QTest::addColumn<int>("taille");
        for (int t : tailles)
            QTest::newRow(qPrintable(QString::number(t))) << t;
    }

    // Any two of the five differ by their shape at every size: red ("not calibrated") and green
    // ("tracking") look one olive to a person without green cones.
    void marques()
    {
        QFETCH(int, taille);
        // A mark a few pixels across at 16 px, and about as much of the icon at every size.
        const int minimum = std::max(6, taille * taille / 64);
        for (int a = 0; a < noms.size(); ++a)
            for (int b = a + 1; b < noms.size(); ++b) {
                const QVector<bool> ca = blancs(QImage(fichier(noms[a], taille)));
                const QVector<bool> cb = blancs(QImage(fichier(noms[b], taille)));
                int differents = 0;
                for (int i = 0; i < ca.size(); ++i)
                    differents += ca[i] != cb[i];
                QVERIFY2(differents >= minimum,
                         qPrintable(QStringLiteral("%1 and %2: %3 pixels apart, %4 wanted")
                                        .arg(noms[a], noms[b])
                                        .arg(differents)
                                        .arg(minimum)));
            }
    }

    // The tray shows every state, and its entries, with all the drawn sizes.
    void leTrayDonneToutesLesTailles()
    {
        auto tray = std::make_unique<OrvTest::TrayObserve>();
        tray->start();
        QCOMPARE(dessin(tray->icon()), QStringLiteral("rouge"));
        const QStringList entrees{"startStopAction", "calibrateAction", "helpAction", "quitAction"};
        const QStringList icones{"bleue", "mauve", "jaune", "rouge"};
        for (int i = 0; i < entrees.size(); ++i) {
            QAction* a = tray->findChild<QAction*>(entrees[i]);
            QVERIFY2(a, qPrintable(entrees[i]));
            QCOMPARE(dessin(a->icon()), icones[i]);
        }

        ecrit("calibrage/calibrageCouleurs.orv", "200 255 0 120 0 90\n");
        tray = std::make_unique<OrvTest::TrayObserve>();
        tray->start();
        QCOMPARE(dessin(tray->icon()), QStringLiteral("jaune"));

        ecrit("calibrage/calibrageMouvement.orv", "312 240 355 198 398 236\n");
        tray = std::make_unique<OrvTest::TrayObserve>();
        tray->start();
        QCOMPARE(dessin(tray->icon()), QStringLiteral("bleue"));

        Kep::Device::setCaptureFactory([]() -> cv::VideoCapture* {
            return new OrvTest::SyntheticCamera([](int, cv::Mat& frame) {
                frame = OrvTest::darkFrame();
                return true;
            });
        });
        QAction* startStop = tray->findChild<QAction*>("startStopAction");
        QVERIFY(startStop);
        startStop->trigger();
        QCOMPARE(dessin(tray->icon()), QStringLiteral("verte"));
        QCOMPARE(dessin(startStop->icon()), QStringLiteral("verte"));
        startStop->trigger();
        QCOMPARE(dessin(tray->icon()), QStringLiteral("bleue"));
        QCOMPARE(dessin(startStop->icon()), QStringLiteral("bleue"));
    }
};

ORVANE_X_TEST_MAIN(TestIcones, true)
#include "test_icons.moc"
