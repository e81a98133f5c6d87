// SPDX-License-Identifier: GPL-3.0-or-later
// The webcam's own controls against a real V4L2 driver: this program runs inside the test VM
// (see tests/vm/CMakeLists.txt) with the kernel's virtual video driver vivid loaded as one
// capture device, /dev/video0. Its controls are listed as the driver describes them (checked
// against Debian's v4l2-ctl), set and read back through the driver, set from the settings
// dialog while the camera captures, kept and set again at the next opening, and put back to
// the driver's defaults.

#include "support/TestMain.h"
#include "support/XWindows.h"

#include "Kep/Controles.h"
#include "Kep/Device.h"
#include "UI/UIReglages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <cstdio>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
const QString noeud = QStringLiteral("/dev/video0");

// What v4l2-ctl says of one control: its fields ("min", "max", "default", "value") and, for a
// menu, its entries.
struct VuParV4l2Ctl {
    QString type;
    QHash<QString, qint64> champs;
    QStringList menu;
};

QHash<QString, VuParV4l2Ctl> v4l2ctlListe()
{
    bool ok = false;
    const QString sortie = QString::fromUtf8(OrvTest::runTool(
        QStringLiteral("v4l2-ctl"), {QStringLiteral("-d"), noeud, QStringLiteral("-L")}, &ok));
    QHash<QString, VuParV4l2Ctl> out;
    if (!ok)
        return out;
    static const QRegularExpression ligne(
        QStringLiteral("^\\s*([a-z0-9_]+) 0x[0-9a-f]+ \\(([a-z0-9 ]+)\\)\\s*:(.*)$"));
    static const QRegularExpression champ(QStringLiteral("([a-z_]+)=(-?[0-9]+)"));
    static const QRegularExpression entree(QStringLiteral("^\\s+(-?[0-9]+): (.*)$"));
    QString courant;
    for (const QString& l : sortie.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = ligne.match(l);
        if (m.hasMatch()) {
            courant = m.captured(1);
            VuParV4l2Ctl v;
            v.type = m.captured(2).trimmed();
            auto it = champ.globalMatch(m.captured(3));
            while (it.hasNext()) {
                const auto c = it.next();
                v.champs.insert(c.captured(1), c.captured(2).toLongLong());
            }
            out.insert(courant, v);
            continue;
        }
        const QRegularExpressionMatch e = entree.match(l);
        // An integer menu's entry is its number, which v4l2-ctl follows with its hexadecimal.
        static const QRegularExpression hexa(QStringLiteral(" \\(0x[0-9a-f]+\\)$"));
        if (e.hasMatch() && out.contains(courant))
            out[courant].menu << e.captured(2).trimmed().remove(hexa);
    }
    return out;
}

// The control's value as the driver has it, through v4l2-ctl, a program of its own.
qint64 valeurPilote(const QString& cle, bool* ok = nullptr)
{
    bool lu = false;
    const QString sortie = QString::fromUtf8(
        OrvTest::runTool(QStringLiteral("v4l2-ctl"),
                         {QStringLiteral("-d"), noeud, QStringLiteral("--get-ctrl=") + cle}, &lu));
    // "brightness: 200"; a menu's value is followed by its entry's name.
    static const QRegularExpression forme(QStringLiteral("^([a-z0-9_]+): (-?[0-9]+)"));
    const QRegularExpressionMatch m = forme.match(sortie.trimmed());
    if (ok)
        *ok = lu && m.hasMatch() && m.captured(1) == cle;
    return m.captured(2).toLongLong();
}

bool mettrePilote(const QString& cle, qint64 v)
{
    bool ok = false;
    OrvTest::runTool(
        QStringLiteral("v4l2-ctl"),
        {QStringLiteral("-d"), noeud, QStringLiteral("--set-ctrl=%1=%2").arg(cle).arg(v)}, &ok);
    return ok;
}

const Kep::Controle* trouve(const QVector<Kep::Controle>& liste, const QString& cle)
{
    for (const Kep::Controle& c : liste)
        if (c.cle == cle)
            return &c;
    return nullptr;
}
} // namespace

class VmControles : public QObject {
    Q_OBJECT

    QTemporaryDir config;

    QString groupe() const { return QStringLiteral("camera/vivid-platform_vivid-000"); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(noeud),
                 "no /dev/video0: this program runs inside the test VM, with vivid loaded");
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
        bool ok = false;
        OrvTest::runTool(QStringLiteral("v4l2-ctl"), {QStringLiteral("--version")}, &ok);
        QVERIFY2(ok, "v4l2-ctl (Debian's v4l-utils) is needed inside the VM");
        Kep::Device::setCaptureFactory({});
        Kep::Device::setSource(QStringLiteral("0"));
    }

    void init()
    {
        QSettings().clear();
        Kep::Controles c(noeud);
        c.valeursPilote();
    }

    // Every control we list is one v4l2-ctl lists, under the same name, with the same range,
    // default and menu; the user controls a webcam has are there.
    void listedAsTheDriverSays()
    {
        Kep::Controles controles(noeud);
        QVERIFY(controles.ouvert());
        // vivid sits on no USB bus, so it has no by-id link: its driver and bus name it.
        QCOMPARE(controles.groupe(), groupe());
        const QVector<Kep::Controle> liste = controles.liste();
        const QHash<QString, VuParV4l2Ctl> vus = v4l2ctlListe();
        QVERIFY2(vus.size() > 10, "v4l2-ctl listed nothing");
        for (const char* attendu : {"brightness", "contrast", "saturation", "hue"})
            QVERIFY2(trouve(liste, QString::fromLatin1(attendu)), attendu);
        int menus = 0;
        for (const Kep::Controle& c : liste) {
            QVERIFY2(vus.contains(c.cle), qPrintable(c.nom + QStringLiteral(" / ") + c.cle));
            const VuParV4l2Ctl& v = vus[c.cle];
            const QString quoi = c.cle;
            if (v.champs.contains(QStringLiteral("min"))) {
                QCOMPARE(c.min, v.champs[QStringLiteral("min")]);
                QCOMPARE(c.max, v.champs[QStringLiteral("max")]);
            }
            if (v.champs.contains(QStringLiteral("default")))
                QCOMPARE(c.defaut, v.champs[QStringLiteral("default")]);
            if (v.champs.contains(QStringLiteral("value")) &&
                c.genre != Kep::Controle::Genre::BOUTON) {
                qint64 lu = 0;
                QVERIFY2(controles.lit(c, lu), qPrintable(quoi));
                QCOMPARE(lu, v.champs[QStringLiteral("value")]);
            }
            if (c.genre == Kep::Controle::Genre::MENU) {
                ++menus;
                QStringList noms;
                for (const auto& e : c.menu)
                    noms << e.second;
                QCOMPARE(noms, v.menu);
            }
            QCOMPARE(c.genre == Kep::Controle::Genre::BOUTON, v.type == QLatin1String("button"));
        }
        // vivid offers a menu and an integer menu among its own controls.
        QVERIFY2(menus >= 2, qPrintable(QString::number(menus)));
        const Kep::Controle* b = trouve(liste, QStringLiteral("brightness"));
        QCOMPARE(b->nom, QStringLiteral("Brightness"));
        QCOMPARE(b->min, 0);
        QCOMPARE(b->max, 255);
        QCOMPARE(b->defaut, 128);
    }

    // Set through our descriptor, read back by another program; a value the driver refuses is
    // said so.
    void setAndReadBack_data()
    {
        QTest::addColumn<QString>("cle");
        QTest::addColumn<qint64>("valeur");
        QTest::newRow("brightness") << "brightness" << qint64(200);
        QTest::newRow("contrast") << "contrast" << qint64(17);
        QTest::newRow("saturation") << "saturation" << qint64(0);
        QTest::newRow("hue, negative") << "hue" << qint64(-100);
    }

    void setAndReadBack()
    {
        QFETCH(QString, cle);
        QFETCH(qint64, valeur);
        Kep::Controles controles(noeud);
        const QVector<Kep::Controle> liste = controles.liste();
        const Kep::Controle* c = trouve(liste, cle);
        QVERIFY(c);
        QVERIFY(controles.ecrit(*c, valeur));
        bool ok = false;
        QCOMPARE(valeurPilote(cle, &ok), valeur);
        QVERIFY(ok);
        qint64 lu = 0;
        QVERIFY(controles.lit(*c, lu));
        QCOMPARE(lu, valeur);
    }

    // The dialog while the camera captures: a change reaches the driver at once, Appliquer keeps
    // it for this camera, Annuler puts back what the camera had.
    void dialogWhileCapturing()
    {
        Kep::Device device;
        QVERIFY(device.start());
        cv::Mat image;
        QVERIFY(device.prochaineImage(image));

        QSettings reglages;
        UIReglages dialogue(nullptr, QStringLiteral("0"), &reglages);
        dialogue.show();
        QVERIFY(dialogue.labelCamera->text().contains(noeud));
        QVERIFY(!dialogue.defileControles->isHidden());
        // Shown by the driver's names.
        QStringList noms;
        for (QLabel* l : dialogue.pageControles->findChildren<QLabel*>())
            noms << l->text();
        QVERIFY2(noms.contains(QStringLiteral("Brightness :")), qPrintable(noms.join('|')));

        QWidget* w = dialogue.widgetControle(QStringLiteral("brightness"));
        QVERIFY(w);
        auto* spin = w->findChild<QSpinBox*>();
        QVERIFY(spin);
        QCOMPARE(spin->value(), 128);
        spin->setValue(90);
        QCOMPARE(valeurPilote(QStringLiteral("brightness")), 90);
        // The camera goes on giving frames meanwhile.
        QVERIFY(device.prochaineImage(image));
        QVERIFY(!reglages.contains(groupe() + QStringLiteral("/brightness")));
        dialogue.boutons->button(QDialogButtonBox::Apply)->click();
        QCOMPARE(reglages.value(groupe() + QStringLiteral("/brightness")).toInt(), 90);

        QWidget* wc = dialogue.widgetControle(QStringLiteral("contrast"));
        QVERIFY(wc);
        wc->findChild<QSpinBox*>()->setValue(30);
        QCOMPARE(valeurPilote(QStringLiteral("contrast")), 30);
        dialogue.boutons->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(valeurPilote(QStringLiteral("contrast")), 128);
        QVERIFY(!reglages.contains(groupe() + QStringLiteral("/contrast")));
        // What was applied stays.
        QCOMPARE(valeurPilote(QStringLiteral("brightness")), 90);
        device.stop();
    }

    // A menu and a check box of the dialog reach the driver as their values.
    void dialogMenusAndBooleans()
    {
        Kep::Controles controles(noeud);
        const QVector<Kep::Controle> liste = controles.liste();
        const Kep::Controle* menu = nullptr;
        const Kep::Controle* booleen = nullptr;
        for (const Kep::Controle& c : liste) {
            if (!menu && c.genre == Kep::Controle::Genre::MENU && c.menu.size() > 1 &&
                !c.lectureSeule && !c.inactif)
                menu = &c;
            if (!booleen && c.genre == Kep::Controle::Genre::BOOLEEN && !c.lectureSeule &&
                !c.inactif)
                booleen = &c;
        }
        QVERIFY(menu && booleen);
        QSettings reglages;
        UIReglages dialogue(nullptr, noeud, &reglages);
        auto* combo = qobject_cast<QComboBox*>(dialogue.widgetControle(menu->cle));
        QVERIFY(combo);
        QCOMPARE(combo->count(), menu->menu.size());
        const int autre = combo->currentIndex() == 0 ? 1 : 0;
        // As a person picks an entry.
        combo->setCurrentIndex(autre);
        emit combo->activated(autre);
        QCOMPARE(valeurPilote(menu->cle), menu->menu[autre].first);
        auto* box = qobject_cast<QCheckBox*>(dialogue.widgetControle(booleen->cle));
        QVERIFY(box);
        const bool avant = box->isChecked();
        box->click();
        QCOMPARE(valeurPilote(booleen->cle), avant ? 0 : 1);
        dialogue.boutons->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(reglages.value(groupe() + QLatin1Char('/') + menu->cle).toLongLong(),
                 menu->menu[autre].first);
        QCOMPARE(reglages.value(groupe() + QLatin1Char('/') + booleen->cle).toInt(), avant ? 0 : 1);
    }

    // What was kept is set at the next opening of the camera, by the device as tracking and the
    // preview open it; a kept value the driver does not take is left out.
    void keptForTheNextOpening()
    {
        {
            QSettings reglages;
            reglages.setValue(groupe() + QStringLiteral("/brightness"), 61);
            reglages.setValue(groupe() + QStringLiteral("/hue"), -7);
            reglages.setValue(groupe() + QStringLiteral("/saturation"), 999);
            reglages.setValue(groupe() + QStringLiteral("/contrast"), QStringLiteral("fort"));
        }
        QVERIFY(mettrePilote(QStringLiteral("saturation"), 40));
        QCOMPARE(valeurPilote(QStringLiteral("brightness")), 128);
        Kep::Device device;
        QVERIFY(device.start());
        QCOMPARE(valeurPilote(QStringLiteral("brightness")), 61);
        QCOMPARE(valeurPilote(QStringLiteral("hue")), -7);
        QCOMPARE(valeurPilote(QStringLiteral("saturation")), 40);
        QCOMPARE(valeurPilote(QStringLiteral("contrast")), 128);
        cv::Mat image;
        QVERIFY(device.prochaineImage(image));
        device.stop();
    }

    // The driver's defaults, at once and for the next openings.
    void backToTheDriversDefaults()
    {
        {
            QSettings reglages;
            reglages.setValue(groupe() + QStringLiteral("/brightness"), 10);
        }
        QVERIFY(mettrePilote(QStringLiteral("brightness"), 10));
        QVERIFY(mettrePilote(QStringLiteral("contrast"), 20));
        QSettings reglages;
        UIReglages dialogue(nullptr, QStringLiteral("0"), &reglages);
        QCOMPARE(
            dialogue.widgetControle(QStringLiteral("brightness"))->findChild<QSpinBox*>()->value(),
            10);
        dialogue.boutonPilote->click();
        QCOMPARE(valeurPilote(QStringLiteral("brightness")), 128);
        QCOMPARE(valeurPilote(QStringLiteral("contrast")), 128);
        QCOMPARE(
            dialogue.widgetControle(QStringLiteral("brightness"))->findChild<QSpinBox*>()->value(),
            128);
        QVERIFY(!reglages.childGroups().contains(QStringLiteral("camera")));
        Kep::Device device;
        QVERIFY(device.start());
        QCOMPARE(valeurPilote(QStringLiteral("brightness")), 128);
        device.stop();
    }
};

ORVANE_TEST_MAIN(VmControles)
#include "vm_controles.moc"
