// SPDX-License-Identifier: GPL-3.0-or-later
// The camera listing where nothing is a camera. Real V4L2 nodes are listed in the VM, against
// the kernel's virtual video driver (tests/vm/vm_cameras.cpp).

#include "support/TestMain.h"

#include "Kep/Cameras.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestCameras : public QObject {
    Q_OBJECT

private slots:
    // Each row lays out a device folder and a video4linux class folder; none holds a node that
    // answers as a V4L2 capture device, so the listing is empty and nothing fails.
    void nothingToList_data()
    {
        QTest::addColumn<QStringList>("dev");     // "name" a file, "name>target" a link
        QTest::addColumn<QStringList>("classes"); // entries of the class folder, with a name file
        QTest::newRow("no video nodes") << QStringList{} << QStringList{};
        QTest::newRow("node that is not V4L2")
            << QStringList{"video0>/dev/null"} << QStringList{"video0"};
        QTest::newRow("plain file") << QStringList{"video3"} << QStringList{"video3"};
        QTest::newRow("class entry without node") << QStringList{} << QStringList{"video1"};
        QTest::newRow("other kinds of node")
            << QStringList{"vbi0>/dev/null", "v4l-subdev0>/dev/null", "radio0>/dev/null"}
            << QStringList{"vbi0", "v4l-subdev0", "radio0", "videox", "video"};
    }

    void nothingToList()
    {
        QFETCH(QStringList, dev);
        QFETCH(QStringList, classes);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QDir r(root.path());
        QVERIFY(r.mkdir("dev") && r.mkdir("class"));
        for (const QString& d : dev) {
            const QStringList parts = d.split('>');
            const QString path = r.filePath("dev/" + parts[0]);
            if (parts.size() == 2) {
                QVERIFY(QFile::link(parts[1], path));
            } else {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        for (const QString& c : classes) {
            QVERIFY(r.mkpath("class/" + c));
            QFile name(r.filePath("class/" + c + "/name"));
            QVERIFY(name.open(QIODevice::WriteOnly));
            name.write("camera\n");
        }
        QCOMPARE(Kep::listeCameras(r.filePath("dev"), r.filePath("class")).size(), 0);
    }
};

ORVANE_TEST_MAIN(TestCameras)
#include "test_cameras.moc"
