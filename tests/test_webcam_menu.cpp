// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's "Webcam" submenu: the capture devices by name with the current one checked, the
// choice kept for the next starts, and the command line's camera winning for its run.

#include "support/TestMain.h"

#include "Kep/Device.h"
#include "Orv/MenuWebcam.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

using Cameras = QVector<Kep::CameraInfo>;

// The entries as a person reads them: "[x] name" for a checked one, "(name)" for a disabled one.
QStringList entrees(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions()) {
        QString t = a->text();
        if (!a->isEnabled())
            t = QLatin1Char('(') + t + QLatin1Char(')');
        if (a->isCheckable())
            t = (a->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + t;
        out << t;
    }
    return out;
}

QAction* entree(const QMenu& menu, const QString& texte)
{
    for (QAction* a : menu.actions())
        if (a->text() == texte)
            return a;
    return nullptr;
}

} // namespace

class TestWebcamMenu : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir dev; // a /dev of our own: two nodes and the stable link of one
    Cameras deux;

    QString node(const char* nom) const { return dev.filePath(QString::fromLatin1(nom)); }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid() && dev.isValid());
        // The user's settings stay out of it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
        for (const char* n : {"video0", "video2"}) {
            QFile f(node(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dev.path()).mkpath(QStringLiteral("v4l/by-id")));
        QVERIFY(QFile::link(QStringLiteral("../../video2"),
                            node("v4l/by-id/usb-Maker_USB_Camera_123-video-index0")));
        deux = {{node("video0"), 0, QStringLiteral("Integrated Camera")},
                {node("video2"), 2, QStringLiteral("USB Camera")}};
    }

    void init()
    {
        QSettings().clear();
        Kep::Device::setSource(QStringLiteral("0"));
    }

    void cleanupTestCase() { Kep::Device::setSource(QStringLiteral("0")); }

    void entries_data()
    {
        QTest::addColumn<Cameras>("cameras");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("attendu");

        QTest::newRow("no camera")
            << Cameras() << "0" << QStringList{QString::fromUtf8("(Aucune webcam détectée)")};
        QTest::newRow("camera 0 by default")
            << deux << "0" << QStringList{"[x] Integrated Camera", "[ ] USB Camera"};
        QTest::newRow("by index") << deux << "2"
                                  << QStringList{"[ ] Integrated Camera", "[x] USB Camera"};
        QTest::newRow("by node") << deux << node("video2")
                                 << QStringList{"[ ] Integrated Camera", "[x] USB Camera"};
        QTest::newRow("by stable link")
            << deux << node("v4l/by-id/usb-Maker_USB_Camera_123-video-index0")
            << QStringList{"[ ] Integrated Camera", "[x] USB Camera"};
        QTest::newRow("a clip") << deux << "/tmp/clip.avi"
                                << QStringList{"[ ] Integrated Camera", "[ ] USB Camera"};
        QTest::newRow("an unplugged camera")
            << deux << "5" << QStringList{"[ ] Integrated Camera", "[ ] USB Camera"};
        const Cameras memes = {{node("video0"), 0, QStringLiteral("USB Camera")},
                               {node("video2"), 2, QStringLiteral("USB Camera")}};
        QTest::newRow("two of one model") << memes << "2"
                                          << QStringList{"[ ] USB Camera (" + node("video0") + ")",
                                                         "[x] USB Camera (" + node("video2") + ")"};
        QTest::newRow("no card name")
            << Cameras{{node("video2"), 2, QString()}} << "2" << QStringList{"[x] video2"};
    }

    void entries()
    {
        QFETCH(Cameras, cameras);
        QFETCH(QString, source);
        QFETCH(QStringList, attendu);
        Kep::Device::setSource(source);
        Orv::MenuWebcam menu(
            nullptr, [cameras] { return cameras; }, dev.path());
        QCOMPARE(menu.title(), QStringLiteral("Webcam"));
        QCOMPARE(entrees(menu), attendu);
    }

    // A choice becomes the source of the next openings and of the next starts, under the node's
    // stable name when it has one; the command line still wins for its run.
    void choiceIsKept_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("retenue");
        QTest::newRow("with a stable link")
            << "USB Camera" << node("v4l/by-id/usb-Maker_USB_Camera_123-video-index0");
        QTest::newRow("without") << "Integrated Camera" << node("video0");
    }

    void choiceIsKept()
    {
        QFETCH(QString, nom);
        QFETCH(QString, retenue);
        Kep::Device::setSource(QStringLiteral("7"));
        QCOMPARE(Orv::MenuWebcam::sourceRetenue(), QString());
        QCOMPARE(Orv::MenuWebcam::sourceDemarrage(QString()), QStringLiteral("0"));

        const auto lister = [this] { return deux; };
        {
            Orv::MenuWebcam menu(nullptr, lister, dev.path());
            QSignalSpy choisie(&menu, &Orv::MenuWebcam::choisie);
            QAction* a = entree(menu, nom);
            QVERIFY(a);
            a->trigger();
            QCOMPARE(choisie.size(), 1);
            QCOMPARE(choisie[0][0].toString(), retenue);
        }
        QCOMPARE(Kep::Device::getSource(), retenue);
        QCOMPARE(Orv::MenuWebcam::sourceRetenue(), retenue);
        // As the next start of the program sees it.
        QSettings().sync();
        QCOMPARE(QSettings(QSettings::UserScope, QStringLiteral("Orvane"), QStringLiteral("orvane"))
                     .value(QStringLiteral("webcam/source"))
                     .toString(),
                 retenue);
        QCOMPARE(Orv::MenuWebcam::sourceDemarrage(QString()), retenue);
        QCOMPARE(Orv::MenuWebcam::sourceDemarrage(QStringLiteral("clip.avi")),
                 QStringLiteral("clip.avi"));
        QCOMPARE(Orv::MenuWebcam::sourceRetenue(), retenue);

        // The next menu, as the next start builds it, checks the choice.
        Kep::Device::setSource(Orv::MenuWebcam::sourceDemarrage(QString()));
        Orv::MenuWebcam suivant(nullptr, lister, dev.path());
        QAction* a = entree(suivant, nom);
        QVERIFY(a && a->isChecked());
        int coches = 0;
        for (QAction* e : suivant.actions())
            coches += e->isChecked() ? 1 : 0;
        QCOMPARE(coches, 1);
    }

    // The menu is filled anew each time it opens: a camera plugged in meanwhile shows, an
    // unplugged one goes.
    void filledAnewOnOpening()
    {
        Cameras branchees;
        Orv::MenuWebcam menu(
            nullptr, [&branchees] { return branchees; }, dev.path());
        QCOMPARE(entrees(menu), QStringList{QString::fromUtf8("(Aucune webcam détectée)")});
        branchees = deux;
        emit menu.aboutToShow();
        QCOMPARE(entrees(menu), (QStringList{"[x] Integrated Camera", "[ ] USB Camera"}));
        branchees.removeFirst();
        emit menu.aboutToShow();
        QCOMPARE(entrees(menu), QStringList{"[ ] USB Camera"});
        QCOMPARE(menu.actions().size(), 1);
    }
};

ORVANE_TEST_MAIN(TestWebcamMenu)
#include "test_webcam_menu.moc"
