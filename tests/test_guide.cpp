// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Guide.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

QString copieDesSources()
{
    return QDir::cleanPath(qEnvironmentVariable("ORVANE_SOURCE_DIR") + "/doc/guide/index.html");
}

void ecrit(const QString& chemin)
{
    QVERIFY(QDir().mkpath(QFileInfo(chemin).path()));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<!DOCTYPE html>\n");
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariable("ORVANE_SOURCE_DIR").isEmpty(),
                 "ORVANE_SOURCE_DIR is not set");
        QVERIFY(QFileInfo(copieDesSources()).isFile());
    }

    // A program run from its build folder opens the guide of the source tree.
    void depuisLeDossierDeConstruction()
    {
        QCOMPARE(Orv::cheminGuide(), copieDesSources());
        QTemporaryDir vide;
        QVERIFY(QDir(vide.path()).mkdir("bin"));
        QCOMPARE(Orv::cheminGuide(vide.filePath("bin")), copieDesSources());
    }

    // Installed under any prefix, the program opens the copy installed with it.
    void installeAvecLeProgramme()
    {
        QTemporaryDir prefixe;
        const QString installe = prefixe.filePath("share/orvane/guide/index.html");
        ecrit(installe);
        QVERIFY(QDir(prefixe.path()).mkdir("bin"));
        QCOMPARE(Orv::cheminGuide(prefixe.filePath("bin")), installe);
        // A folder of that name is not the guide.
        QVERIFY(QFile::remove(installe));
        QVERIFY(QDir().mkpath(installe));
        QCOMPARE(Orv::cheminGuide(prefixe.filePath("bin")), copieDesSources());
    }

    // Every link inside the guide leads to a section of it, every picture is there.
    void liensEtImages()
    {
        QFile f(copieDesSources());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        QSet<QString> ids;
        for (const auto& m : QRegularExpression("\\bid=\"([^\"]+)\"").globalMatch(html))
            ids << m.captured(1);
        int liens = 0;
        for (const auto& m : QRegularExpression("href=\"#([^\"]+)\"").globalMatch(html)) {
            QVERIFY2(ids.contains(m.captured(1)), qPrintable(m.captured(1)));
            ++liens;
        }
        QVERIFY(liens >= 9);
        int images = 0;
        const QDir dossier = QFileInfo(copieDesSources()).dir();
        for (const auto& m : QRegularExpression("<img src=\"([^\"]+)\"").globalMatch(html)) {
            QVERIFY2(QFileInfo(dossier.filePath(m.captured(1))).isFile(),
                     qPrintable(m.captured(1)));
            ++images;
        }
        QVERIFY(images >= 5);
    }
};

ORVANE_TEST_MAIN(TestGuide)
#include "test_guide.moc"
