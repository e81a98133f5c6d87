// SPDX-License-Identifier: GPL-3.0-or-later
// The user's settings: each one's key, default, range and label; a file written by hand with
// good and bad values; what a tracking run is handed; the camera choice kept beside them.

#include "support/TestMain.h"

#include "AAC/ParametresSuivi.h"
#include "AAC/Reglages.h"
#include "Orv/MenuWebcam.h"
#include "Orv/Parametres.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <unistd.h>

using Orv::Parametre;
using Orv::Parametres;

namespace {
// What `f` writes on the standard error.
QString erreurDe(const std::function<void()>& f)
{
    std::fflush(stderr);
    std::FILE* tmp = std::tmpfile();
    const int sauve = ::dup(2);
    ::dup2(fileno(tmp), 2);
    f();
    std::fflush(stderr);
    ::dup2(sauve, 2);
    ::close(sauve);
    std::rewind(tmp);
    QByteArray lu;
    char tampon[512];
    size_t n;
    while ((n = std::fread(tampon, 1, sizeof tampon, tmp)) > 0)
        lu.append(tampon, int(n));
    std::fclose(tmp);
    return QString::fromUtf8(lu);
}
} // namespace

class TestParametres : public QObject {
    Q_OBJECT

    QTemporaryDir config;

    QString fichier() const { return config.filePath(QStringLiteral("Orvane/orvane.conf")); }

    // The settings file as a person writes it, read by the program's own QSettings.
    void ecritFichier(const QByteArray& contenu)
    {
        QSettings().sync();
        QVERIFY(QDir().mkpath(QFileInfo(fichier()).path()));
        QFile f(fichier());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenu);
        f.close();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
        QCOMPARE(QSettings().fileName(), fichier());
    }

    void init() { QFile::remove(fichier()); }

    // Every setting, as the table declares it: the defaults are what the program did before
    // it had settings.
    void table_data()
    {
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QVariant>("defaut");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("source") << "webcam/source" << QVariant(QString()) << 0.0 << 0.0;
        QTest::newRow("champ") << "suivi/champ" << QVariant(70) << 30.0 << 100.0;
        QTest::newRow("lissage") << "suivi/lissage" << QVariant(QStringLiteral("moyenne")) << 0.0
                                 << 0.0;
        // The filter's tuned coefficient, a tenth of it to ten times it.
        const double r = AAC::Reglages::REACTIVITE_ADAPTATIF;
        QTest::newRow("reactivite") << "suivi/reactivite" << QVariant(r) << r / 10 << r * 10;
        QTest::newRow("ecran") << "suivi/ecran" << QVariant(QString()) << 0.0 << 0.0;
        QTest::newRow("delaiClic") << "suivi/delaiClic" << QVariant(1500) << 500.0 << 3000.0;
        QTest::newRow("relacheSansDel") << "suivi/relacheSansDel" << QVariant(0) << 0.0 << 60.0;
    }

    void table()
    {
        QFETCH(QString, cle);
        QFETCH(QVariant, defaut);
        QFETCH(double, min);
        QFETCH(double, max);
        const Parametre* p = Parametres::declaration(cle);
        QVERIFY(p);
        QCOMPARE(p->defaut, defaut);
        QCOMPARE(p->min, min);
        QCOMPARE(p->max, max);
        QVERIFY(!p->libelle.isEmpty());
        // Nothing in the file: the default, and nothing said about it.
        QVariant v;
        const QString dit = erreurDe([&] { v = Parametres::valeur(cle); });
        QCOMPARE(v, defaut);
        QCOMPARE(dit, QString());
    }

    void tableHoldsEachKeyOnce()
    {
        QStringList cles;
        for (const Parametre& p : Parametres::table())
            cles << p.cle;
        QCOMPARE(cles.size(), 7);
        cles.removeDuplicates();
        QCOMPARE(cles.size(), 7);
        QCOMPARE(Parametres::declaration(QStringLiteral("suivi/inconnu")), nullptr);
    }

    // A file with nothing in it gives a run exactly what a program without settings did.
    void aRunWithoutSettings()
    {
        const AAC::ParametresSuivi s = Parametres::suivi();
        const AAC::ParametresSuivi avant;
        QCOMPARE(s.champ, AAC::Reglages::CHAMP_UTILE);
        QCOMPARE(s.champ, avant.champ);
        QVERIFY(s.lissage == AAC::ParametresSuivi::Lissage::MOYENNE);
        QCOMPARE(s.reactivite, -1.0);
        QCOMPARE(s.ecran, QString());
        QCOMPARE(s.delaiClicMs, AAC::Reglages::DELAI_CLIC_MS);
        QCOMPARE(s.relacheSansDelS, 0);
    }

    // Good values as a person writes them in the file: the run gets them.
    void aRunWithSettings()
    {
        ecritFichier("[suivi]\nchamp=50\nlissage=adaptatif\nreactivite=0.005\n"
                     "ecran=HDMI-1\ndelaiClic=800\nrelacheSansDel=3\n");
        QString dit;
        AAC::ParametresSuivi s;
        dit = erreurDe([&] { s = Parametres::suivi(); });
        QCOMPARE(dit, QString());
        QCOMPARE(s.champ, 0.5);
        QVERIFY(s.lissage == AAC::ParametresSuivi::Lissage::ADAPTATIF);
        QCOMPARE(s.reactivite, 0.005);
        QCOMPARE(s.ecran, QStringLiteral("HDMI-1"));
        QCOMPARE(s.delaiClicMs, 800LL);
        QCOMPARE(s.relacheSansDelS, 3);
    }

    // Each bad value: the default, and one line on the standard error naming the key and the
    // file; the other settings of the file are still read.
    void badValues_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::addColumn<QString>("cle");
        QTest::newRow("over the range") << QByteArray("champ=101") << "suivi/champ";
        QTest::newRow("under the range") << QByteArray("champ=29") << "suivi/champ";
        QTest::newRow("not a number") << QByteArray("champ=beaucoup") << "suivi/champ";
        QTest::newRow("a fraction for an integer")
            << QByteArray("delaiClic=1500.5") << "suivi/delaiClic";
        QTest::newRow("empty") << QByteArray("delaiClic=") << "suivi/delaiClic";
        QTest::newRow("a list") << QByteArray("delaiClic=500, 600") << "suivi/delaiClic";
        QTest::newRow("negative seconds")
            << QByteArray("relacheSansDel=-1") << "suivi/relacheSansDel";
        QTest::newRow("too many seconds")
            << QByteArray("relacheSansDel=61") << "suivi/relacheSansDel";
        QTest::newRow("a filter that is not one")
            << QByteArray("lissage=kalman") << "suivi/lissage";
        QTest::newRow("a filter in capitals") << QByteArray("lissage=Adaptatif") << "suivi/lissage";
        QTest::newRow("coefficient zero") << QByteArray("reactivite=0") << "suivi/reactivite";
        QTest::newRow("coefficient not finite")
            << QByteArray("reactivite=inf") << "suivi/reactivite";
        QTest::newRow("a screen as a list") << QByteArray("ecran=DP-1, DP-2") << "suivi/ecran";
    }

    void badValues()
    {
        QFETCH(QByteArray, ligne);
        QFETCH(QString, cle);
        // A good value of another key beside it.
        const bool autreEstDelai = cle != QLatin1String("suivi/delaiClic");
        ecritFichier("[suivi]\n" + ligne + "\n" +
                     (autreEstDelai ? QByteArray("delaiClic=700\n") : QByteArray("champ=40\n")));
        AAC::ParametresSuivi s;
        const QString dit = erreurDe([&] { s = Parametres::suivi(); });
        const QStringList lignes = dit.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lignes.size(), 1);
        QVERIFY2(lignes[0].contains(cle), qPrintable(lignes[0]));
        QVERIFY2(lignes[0].contains(fichier()), qPrintable(lignes[0]));
        QVariant v;
        erreurDe([&] { v = Parametres::valeur(cle); });
        QCOMPARE(v, Parametres::declaration(cle)->defaut);
        if (autreEstDelai)
            QCOMPARE(s.delaiClicMs, 700LL);
        else
            QCOMPARE(s.champ, 0.4);
    }

    // The ends of each range are values the setting takes.
    void rangeEnds_data()
    {
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QString>("ecrit");
        QTest::addColumn<QVariant>("lu");
        QTest::newRow("champ 30") << "suivi/champ"
                                  << "30" << QVariant(30);
        QTest::newRow("champ 100") << "suivi/champ"
                                   << "100" << QVariant(100);
        QTest::newRow("delaiClic 500") << "suivi/delaiClic"
                                       << "500" << QVariant(500);
        QTest::newRow("delaiClic 3000") << "suivi/delaiClic"
                                        << " 3000 " << QVariant(3000);
        QTest::newRow("relache 60") << "suivi/relacheSansDel"
                                    << "60" << QVariant(60);
        const double r = AAC::Reglages::REACTIVITE_ADAPTATIF;
        QTest::newRow("reactivite min")
            << "suivi/reactivite" << QString::number(r / 10, 'g', 17) << QVariant(r / 10);
        QTest::newRow("reactivite max")
            << "suivi/reactivite" << QString::number(r * 10, 'g', 17) << QVariant(r * 10);
        QTest::newRow("a screen's name with spaces")
            << "suivi/ecran"
            << "Ecran 2" << QVariant(QStringLiteral("Ecran 2"));
    }

    void rangeEnds()
    {
        QFETCH(QString, cle);
        QFETCH(QString, ecrit);
        QFETCH(QVariant, lu);
        const QStringList parts = cle.split(QLatin1Char('/'));
        ecritFichier("[" + parts[0].toUtf8() + "]\n" + parts[1].toUtf8() + "=" + ecrit.toUtf8() +
                     "\n");
        QVariant v;
        const QString dit = erreurDe([&] { v = Parametres::valeur(cle); });
        QCOMPARE(dit, QString());
        QCOMPARE(v, lu);
    }

    // What the dialog keeps: a value it may not take is refused and the file left as it was; a
    // default is kept by leaving the key out.
    void writing()
    {
        QVERIFY(Parametres::ecrit(Parametres::CHAMP, 55));
        QCOMPARE(QSettings().value(Parametres::CHAMP).toInt(), 55);
        QVERIFY(!Parametres::ecrit(Parametres::CHAMP, 120));
        QVERIFY(!Parametres::ecrit(Parametres::LISSAGE, QStringLiteral("kalman")));
        QVERIFY(!Parametres::ecrit(QStringLiteral("suivi/inconnu"), 1));
        QCOMPARE(QSettings().value(Parametres::CHAMP).toInt(), 55);
        QVERIFY(!QSettings().contains(QStringLiteral("suivi/inconnu")));
        QVERIFY(Parametres::ecrit(Parametres::CHAMP, 70));
        QVERIFY(!QSettings().contains(Parametres::CHAMP));
        QCOMPARE(Parametres::suivi().champ, AAC::Reglages::CHAMP_UTILE);
    }

    // The camera chosen in "Webcam" stays under its key, beside the new settings, and a file
    // written before them keeps working.
    void theCameraChoiceStays()
    {
        ecritFichier("[webcam]\nsource=/dev/v4l/by-id/usb-Maker_Cam-video-index0\n");
        QCOMPARE(Orv::MenuWebcam::sourceRetenue(),
                 QStringLiteral("/dev/v4l/by-id/usb-Maker_Cam-video-index0"));
        QVERIFY(Parametres::ecrit(Parametres::DELAI_CLIC, 900));
        QSettings().sync();
        QCOMPARE(Orv::MenuWebcam::sourceRetenue(),
                 QStringLiteral("/dev/v4l/by-id/usb-Maker_Cam-video-index0"));
        QCOMPARE(Orv::MenuWebcam::sourceDemarrage(QString()),
                 QStringLiteral("/dev/v4l/by-id/usb-Maker_Cam-video-index0"));
        QFile f(fichier());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray contenu = f.readAll();
        QVERIFY2(contenu.contains("[webcam]") && contenu.contains("[suivi]"), contenu.constData());
    }
};

ORVANE_TEST_MAIN(TestParametres)
#include "test_parametres.moc"
