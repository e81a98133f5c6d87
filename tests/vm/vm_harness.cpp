// SPDX-License-Identifier: GPL-3.0-or-later
// The VM harness itself (run-in-vm.sh), from inside: what a test program finds there. Run with
// uinput carried in but not loaded, and one variable set through --env (tests/vm/CMakeLists.txt).

#include "support/VmModules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class VmHarness : public QObject {
    Q_OBJECT

private slots:
    // Debian's kernel, not the host's.
    void kernel()
    {
        QFile version(QStringLiteral("/proc/version"));
        QVERIFY(version.open(QIODevice::ReadOnly));
        const QString v = QString::fromLatin1(version.readAll());
        QVERIFY2(v.contains(QLatin1String("Debian")), qPrintable(v));
        QCOMPARE(qgetenv("ORVANE_VM"), QByteArray("1"));
    }

    // The host's files are there read-only; /tmp is the VM's own and writable.
    void files()
    {
        QVERIFY(QFile::exists(qEnvironmentVariable("ORVANE_SOURCE_DIR") +
                              QStringLiteral("/tests/vm/run-in-vm.sh")));
        const int fd = ::open("written-in-the-vm", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(fd, -1);
        QCOMPARE(e, EROFS);

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(tmp.path().startsWith(QLatin1String("/tmp/")));
        QFile f(tmp.filePath(QStringLiteral("x")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("written"), qint64(7));
    }

    // --env reaches the program as written, quotes and spaces included.
    void environment()
    {
        QCOMPARE(qEnvironmentVariable("ORVANE_VM_ECHO"),
                 QStringLiteral("it's \"quoted\", $HOME and  two spaces"));
    }

    // A carried module is there to be loaded and removed by the test.
    void carriedModule()
    {
        const QString uinput = QStringLiteral("/dev/uinput");
        QVERIFY(!QFile::exists(uinput));
        QCOMPARE(OrvTest::chargeModule(QStringLiteral("uinput")), QString());
        QVERIFY(QFile::exists(uinput));
        QVERIFY(!OrvTest::chargeModule(QStringLiteral("uinput")).isEmpty()); // already loaded
        QCOMPARE(OrvTest::retireModule(QStringLiteral("uinput")), QString());
        QVERIFY(!QFile::exists(uinput));
        QVERIFY(OrvTest::chargeModule(QStringLiteral("no_such_module"))
                    .startsWith(QLatin1String("cannot open")));
    }
};

QTEST_GUILESS_MAIN(VmHarness)
#include "vm_harness.moc"
