// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own choice of backend against a real kernel: inside the test VM (uinput and
// evdev loaded, no X display), the choice made at start-up makes the uinput device over the
// screen the mapping measures, posts through it, and the device goes when the choice is dropped.

#include "support/RecordingBackend.h"
#include "support/TestMain.h"

#include "AAC/EE/Backends.h"
#include "AAC/EE/Events.h"
#include "AAC/EE/uinput/UinputBackend.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <libevdev/libevdev.h>

#include <fcntl.h>
#include <unistd.h>

using AAC::EE::UinputBackend;

class VmBackends : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsEmpty("DISPLAY"), "the VM has no X display");
        QVERIFY2(QFile::exists(QStringLiteral("/dev/uinput")), "uinput is not loaded in the VM");
    }

    void chosenDevice_data()
    {
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QString>("impose");

        QTest::newRow("wayland session") << QByteArray("wayland-0") << QString();
        // XTest comes first, finds no display, and uinput takes over.
        QTest::newRow("x11 session without a display") << QByteArray() << QString();
        QTest::newRow("forced") << QByteArray() << QStringLiteral("uinput");
    }

    void chosenDevice()
    {
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QString, impose);
        if (waylandDisplay.isNull())
            qunsetenv("WAYLAND_DISPLAY");
        else
            qputenv("WAYLAND_DISPLAY", waylandDisplay);

        QString chemin;
        {
            OrvTest::CoutRecorder console;
            QVERIFY(AAC::EE::installeChoix(impose));
            QVERIFY2(console.lines().contains(QStringLiteral("Evenements souris : uinput")),
                     console.text().c_str());
        }
        auto* backend = dynamic_cast<UinputBackend*>(AAC::EE::Events::getBackend());
        QVERIFY(backend);
        chemin = backend->noeud();
        QVERIFY2(!chemin.isEmpty(), qPrintable(backend->erreur()));

        const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY2(fd >= 0, qPrintable(chemin));
        libevdev* dev = nullptr;
        QCOMPARE(libevdev_new_from_fd(fd, &dev), 0);
        // The axes span the screen the mapping measures, on the GUI thread.
        const QRect ecran = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(QString::fromUtf8(libevdev_get_name(dev)),
                 QString::fromUtf8(UinputBackend::NOM_PERIPHERIQUE));
        QCOMPARE(libevdev_get_abs_maximum(dev, ABS_X), ecran.width() - 1);
        QCOMPARE(libevdev_get_abs_maximum(dev, ABS_Y), ecran.height() - 1);

        AAC::EE::Events::deplaceCurseurPt(cv::Point(ecran.width() / 3, ecran.height() / 4));
        input_event ev;
        int lus = 0;
        while (libevdev_next_event(dev, LIBEVDEV_READ_FLAG_NORMAL, &ev) ==
               LIBEVDEV_READ_STATUS_SUCCESS)
            ++lus;
        QVERIFY(lus > 0);
        QCOMPARE(libevdev_get_event_value(dev, EV_ABS, ABS_X), ecran.width() / 3);
        QCOMPARE(libevdev_get_event_value(dev, EV_ABS, ABS_Y), ecran.height() / 4);
        libevdev_free(dev);
        ::close(fd);

        // The device goes with the choice.
        AAC::EE::libereChoix();
        QTRY_VERIFY(!QFile::exists(chemin));
        QVERIFY(!dynamic_cast<UinputBackend*>(AAC::EE::Events::getBackend()));
    }
};

ORVANE_TEST_MAIN(VmBackends)
#include "vm_backends.moc"
