// SPDX-License-Identifier: GPL-3.0-or-later
// The uinput backend where it cannot make its device: what it tells the choice of backend,
// and that posting then does nothing but say so once. Its device itself is tested against a
// real kernel in the VM (tests/vm/vm_uinput.cpp).

#include "support/RecordingBackend.h"
#include "support/TestMain.h"

#include "AAC/EE/uinput/UinputBackend.h"

#include <QTemporaryDir>

#include <cerrno>

using AAC::EE::Bouton;
using AAC::EE::TypeEvenement;
using AAC::EE::UinputBackend;

class TestUinput : public QObject {
    Q_OBJECT

private slots:
    void unavailable_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text"); // "%1" is the path
        QTest::newRow("no uinput in the kernel")
            << QSize(1280, 800) << QStringLiteral("@/absent/uinput") << ENOENT
            << QStringLiteral("%1 n'existe pas (module uinput du noyau non chargé)");
        QTest::newRow("not a device") << QSize(1280, 800) << QStringLiteral("@") << EISDIR
                                      << QStringLiteral("impossible d'ouvrir %1 : ");
        // The kernel refuses to make a device through anything but the uinput node.
        QTest::newRow("another device node")
            << QSize(1280, 800) << QStringLiteral("/dev/null") << 0
            << QStringLiteral("le noyau refuse de créer le périphérique %1 : ");
        QTest::newRow("no screen") << QSize(0, 800) << QStringLiteral("/dev/null") << EINVAL
                                   << QStringLiteral("taille d'écran invalide : 0 x 800");
        QTest::newRow("negative screen") << QSize(1280, -1) << QStringLiteral("/dev/null") << EINVAL
                                         << QStringLiteral("taille d'écran invalide : 1280 x -1");
    }

    void unavailable()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, path);
        QFETCH(int, code);
        QFETCH(QString, text);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        path.replace(QLatin1Char('@'), dir.path());
        if (text.contains(QLatin1String("%1")))
            text = text.arg(path);

        OrvTest::CoutRecorder console;
        UinputBackend backend(screen, path);
        QCOMPARE(backend.nom(), QStringLiteral("uinput"));
        QVERIFY(!backend.isAvailable());
        QVERIFY2(backend.erreur().startsWith(text), qPrintable(backend.erreur()));
        if (code)
            QCOMPARE(backend.codeErreur(), code);
        else
            QVERIFY(backend.codeErreur() != 0);
        QCOMPARE(backend.noeud(), QString());
        QCOMPARE(console.lines(), QStringList());

        // Posting is harmless and says why once, however many events come.
        backend.postMouseEvent(TypeEvenement::MOUSE_MOVED, {10, 10}, Bouton::DROIT);
        backend.postMouseEvent(TypeEvenement::LEFT_MOUSE_DOWN, {10, 10}, Bouton::GAUCHE);
        backend.postLegacyButton({10, 10}, false);
        QCOMPARE(console.lines(),
                 QStringList{"Evenements souris ignores, peripherique uinput indisponible : " +
                             backend.erreur()});
        QVERIFY(!backend.isAvailable());
    }
};

ORVANE_TEST_MAIN(TestUinput)
#include "test_uinput.moc"
