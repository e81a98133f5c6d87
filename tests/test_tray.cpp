// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The tray on a real X server with a real tray host: its icon, menu entries and balloons for
// each set of calibration files, and every move between its states.

#include "support/Bulles.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TrayObserve.h"
#include "support/TraySuivi.h"
#include "support/Watchdog.h"

#include "AAC/Controller.h"
#include "AAC/EE/Etat.h"
#include "AAC/Reglages.h"
#include "Kep/Device.h"
#include "Kep/Enregistreur.h"
#include "Kep/Webcam.h"
#include "Orv/Donnees.h"
#include "Orv/Engine.h"
#include "Orv/Guide.h"
#include "Orv/MenuWebcam.h"
#include "Orv/Options.h"
#include "Orv/Signaux.h"
#include "Orv/Tools.h"
#include "Orv/Tray.h"
#include "UI/UIKep.h"
#include "UI/UIReglages.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <QScopeGuard>

#include <atomic>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int attente = 20000;

const QString bleue = QStringLiteral(":/images/icone_bleue.png");
const QString verte = QStringLiteral(":/images/icone_verte.png");
const QString mauve = QStringLiteral(":/images/icone_mauve.png");
const QString jaune = QStringLiteral(":/images/icone_jaune.png");
const QString rouge = QStringLiteral(":/images/icone_rouge.png");

const QString sansTexte = QStringLiteral("<^-_-^>");

using Orv::Tools::Fichiers;
using OrvTest::Message;
using OrvTest::TrayObserve;

// Which of the five resources a QIcon shows, compared pixel by pixel.
QString nomIcone(const QIcon& icon)
{
    if (icon.isNull())
        return QStringLiteral("(none)");
    // Both sides go through the same pixmap conversion, which premultiplies the alpha.
    const auto pixels = [](const QIcon& i) {
        return i.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage shown = pixels(icon);
    for (const QString& path : {bleue, verte, mauve, jaune, rouge}) {
        if (pixels(QIcon(path)) == shown)
            return path;
    }
    return QStringLiteral("(other)");
}

// The balloon shown at the moment: on an XEmbed tray it is a top-level widget of its own.
QWidget* balloon()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qstrcmp(w->metaObject()->className(), "QBalloonTip") == 0 && w->isVisible())
            return w;
    }
    return nullptr;
}

QStringList balloonTexts(QWidget* tip)
{
    QStringList texts;
    for (QLabel* label : tip->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

bool balloonHasPixmap(QWidget* tip)
{
    for (QLabel* label : tip->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            return true;
    }
    return false;
}

UIKep* visibleWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (UIKep* window = qobject_cast<UIKep*>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Text), qPrintable(path));
    f.write(content);
}

// What the synthetic cameras saw: which thread opened each one, how many frames were read,
// how many cameras were released and how many were ever open at once. A test may also hold
// the reads from some index on, as a driver that does not return.
struct CameraLog {
    QMutex mutex;
    QList<QThread*> openers;
    std::atomic<int> reads{0};
    std::atomic<int> releases{0};
    std::atomic<int> open{0};
    std::atomic<int> mostOpen{0};
    int framesPerCamera = -1;      // -1: frames without end
    std::atomic<int> holdFrom{-1}; // reads from this index on wait for `gate`
    QSemaphore gate;
    QSemaphore held; // released each time a read starts waiting

    int opened()
    {
        QMutexLocker lock(&mutex);
        return openers.size();
    }
    QThread* opener(int i)
    {
        QMutexLocker lock(&mutex);
        return openers.value(i, nullptr);
    }
    // Lets every held read and every later one go through.
    void letGo() { gate.release(1); }
};

Kep::Device::CaptureFactory cameraFactory(std::shared_ptr<CameraLog> log)
{
    return [log]() -> cv::VideoCapture* {
        {
            QMutexLocker lock(&log->mutex);
            log->openers.append(QThread::currentThread());
        }
        const int nowOpen = ++log->open;
        for (int most = log->mostOpen;
             nowOpen > most && !log->mostOpen.compare_exchange_weak(most, nowOpen);) {
        }
        const int limit = log->framesPerCamera;
        auto* camera = new OrvTest::SyntheticCamera([limit, log](int index, cv::Mat& frame) {
            if (log->holdFrom >= 0 && index >= log->holdFrom) {
                log->held.release();
                log->gate.acquire();
                log->gate.release();
            }
            if (limit >= 0 && index >= limit)
                return false;
            frame = OrvTest::darkFrame();
            return true;
        });
        camera->setOnRead([log](int, bool ok) {
            if (ok)
                ++log->reads;
        });
        camera->setOnRelease([log] {
            --log->open;
            ++log->releases;
        });
        return camera;
    };
}

// The tray with its guide opener in reach, for a guide that is not where it should be.
class TrayGuide : public TrayObserve {
public:
    using Orv::Tray::ouvreGuide;
};

} // namespace

// Takes the URLs the desktop would open.
class OuvreUrl : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void ouvre(const QUrl& url) { urls << url; }
};

class TestTray : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
    // Each test gets a config folder of its own, for the autostart entry.
    std::unique_ptr<QTemporaryDir> config;
    QByteArray previousConfig;

    QString colourPath() const { return QDir(dir->path()).filePath(Fichiers::couleurs()); }
    QString movementPath() const { return QDir(dir->path()).filePath(Fichiers::mouvement()); }

    void setFiles(bool colour, bool movement)
    {
        if (colour)
            writeFile(colourPath(), "200 255 0 120 0 90\n");
        else
            QFile::remove(colourPath());
        if (movement)
            writeFile(movementPath(), "312 240 355 198 398 236\n");
        else
            QFile::remove(movementPath());
    }

    static QAction* action(Orv::Tray& tray, const char* name)
    {
        QAction* a = tray.findChild<QAction*>(QString::fromLatin1(name));
        if (!a)
            qWarning("no action %s", name);
        return a;
    }

    // The "Webcam" submenu's entry in the tray's menu.
    static QAction* webcamEntry(Orv::Tray& tray)
    {
        QMenu* menu = tray.contextMenu();
        QMenu* webcam = menu ? menu->findChild<QMenu*>(QStringLiteral("webcamMenu")) : nullptr;
        return webcam ? webcam->menuAction() : nullptr;
    }

    // The entries and the icon in one go, so a failure shows the whole state. The camera can
    // be chosen, and the settings changed, exactly when calibration can be opened.
    static void checkState(Orv::Tray& tray, const QString& text, bool startEnabled,
                           bool calibrateEnabled, bool quitEnabled, const QString& trayIcon)
    {
        QAction* startStop = action(tray, "startStopAction");
        QAction* calibrate = action(tray, "calibrateAction");
        QAction* quit = action(tray, "quitAction");
        QAction* webcam = webcamEntry(tray);
        QAction* reglages = action(tray, "reglagesAction");
        QVERIFY(startStop && calibrate && quit && webcam && reglages);
        QCOMPARE(startStop->text(), text);
        QCOMPARE(startStop->isEnabled(), startEnabled);
        QCOMPARE(calibrate->isEnabled(), calibrateEnabled);
        QCOMPARE(webcam->isEnabled(), calibrateEnabled);
        QCOMPARE(reglages->isEnabled(), calibrateEnabled);
        QCOMPARE(quit->isEnabled(), quitEnabled);
        QCOMPARE(nomIcone(tray.icon()), trayIcon);
    }

    // The balloon the check must show: the recorded request and the real widget on screen.
    static void checkBalloon(TrayObserve& tray, const QString& text,
                             QSystemTrayIcon::MessageIcon kind)
    {
        QVERIFY(!tray.messages.isEmpty());
        const Message& m = tray.messages.last();
        QCOMPARE(m.titre, QStringLiteral("Orvane"));
        QCOMPARE(m.texte, text);
        QCOMPARE(int(m.icone), int(kind));
        QCOMPARE(m.duree, AAC::Reglages::DUREE_BULLE_MS);

        QTRY_VERIFY_WITH_TIMEOUT(balloon() != nullptr, attente);
        QWidget* tip = balloon();
        const QStringList texts = balloonTexts(tip);
        QVERIFY2(texts.contains(QStringLiteral("Orvane")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(text), qPrintable(texts.join('|')));
        // The balloon draws the standard picture of its kind; the plain one has none.
        QCOMPARE(balloonHasPixmap(tip), kind != QSystemTrayIcon::NoIcon);
    }

    static void checkWarning(TrayObserve& tray, const QString& text)
    {
        QVERIFY(!tray.messages.isEmpty());
        const Message& m = tray.messages.last();
        QCOMPARE(m.titre, QStringLiteral("Orvane"));
        QCOMPARE(m.texte, text);
        QCOMPARE(m.icone, QSystemTrayIcon::Warning);
        QCOMPARE(m.duree, AAC::Reglages::DUREE_BULLE_MS);
    }

private slots:
    // Worker threads are counted by name, and OpenCV's pool threads would take the name of
    // whichever of ours first did image work.
    void initTestCase() { OrvTest::sansPoolOpenCv(); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir(Fichiers::dossierCalibrage()));
        previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir->path()));
        config = std::make_unique<QTemporaryDir>();
        QVERIFY(config->isValid());
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config->path().toLocal8Bit());
    }

    void cleanup()
    {
        Kep::Device::setCaptureFactory({});
        QDir::setCurrent(previousDir);
        dir.reset();
        qputenv("XDG_CONFIG_HOME", previousConfig);
        config.reset();
    }

    void theResourcesAreFiveDistinctIcons()
    {
        QSet<QByteArray> seen;
        for (const QString& path : {bleue, verte, mauve, jaune, rouge}) {
            const QImage image(path);
            QCOMPARE(image.size(), QSize(32, 32));
            QVERIFY2(image.hasAlphaChannel(), qPrintable(path));
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(16, 30)), 255);
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            seen.insert(QByteArray(reinterpret_cast<const char*>(argb.constBits()),
                                   int(argb.sizeInBytes())));
        }
        QCOMPARE(seen.size(), 5);
    }

    void menuHoldsTheFourEntries()
    {
        TrayObserve tray;
        tray.start();
        QMenu* menu = tray.contextMenu();
        QVERIFY(menu);
        const QList<QAction*> entries = menu->actions();
        // The four entries, the camera's submenu and the settings after it, then the autostart
        // entry between "&Aide" and "&Quitter".
        QCOMPARE(entries.size(), 11);
        QCOMPARE(entries[0], action(tray, "startStopAction"));
        QCOMPARE(entries[2], action(tray, "calibrateAction"));
        QCOMPARE(entries[3], webcamEntry(tray));
        QCOMPARE(entries[4], action(tray, "reglagesAction"));
        QCOMPARE(entries[6], action(tray, "helpAction"));
        QCOMPARE(entries[8], action(tray, "autostartAction"));
        QCOMPARE(entries[10], action(tray, "quitAction"));
        for (int i : {1, 5, 7, 9})
            QVERIFY(entries[i]->isSeparator());

        QCOMPARE(entries[2]->text(), QStringLiteral("&Calibrage"));
        QVERIFY(entries[3]->menu() != nullptr);
        QCOMPARE(entries[3]->text(), QStringLiteral("Webcam"));
        QCOMPARE(entries[4]->text(), QString::fromUtf8("&Réglages"));
        QCOMPARE(entries[6]->text(), QStringLiteral("&Aide"));
        QCOMPARE(entries[8]->text(), QString::fromUtf8("Lancer à l'ouverture de session"));
        QCOMPARE(entries[10]->text(), QStringLiteral("&Quitter"));
        QCOMPARE(nomIcone(entries[0]->icon()), bleue);
        QCOMPARE(nomIcone(entries[2]->icon()), mauve);
        QCOMPARE(nomIcone(entries[6]->icon()), jaune);
        QCOMPARE(nomIcone(entries[10]->icon()), rouge);
        QVERIFY(entries[8]->isCheckable());
        QVERIFY(entries[8]->icon().isNull());
        QVERIFY(tray.isVisible());
        checkState(tray, sansTexte, false, true, true, rouge);
    }

    // The first balloon waits for the tray host to dock the icon, then points at it; shown at
    // once, it would point at the screen's top-left corner where the undocked icon sits.
    void firstBalloonPointsAtTheDockedIcon()
    {
        setFiles(true, true);
        TrayObserve tray;
        tray.start();
        QCOMPARE(tray.messages.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(balloon() != nullptr, attente);
        const QRect tip = balloon()->frameGeometry();
        // trayer sits at the top right of the screen.
        QRect icon;
        QTRY_VERIFY_WITH_TIMEOUT(
            (icon = tray.geometry()).isValid() && icon.left() > 1000 && icon.top() < 40, attente);
        // The balloon's arrow touches the icon's centre.
        QVERIFY2(tip.adjusted(-8, -8, 8, 8).contains(icon.center()),
                 qPrintable(QStringLiteral("balloon at %1,%2 %3x%4, icon centre %5,%6")
                                .arg(tip.x())
                                .arg(tip.y())
                                .arg(tip.width())
                                .arg(tip.height())
                                .arg(icon.center().x())
                                .arg(icon.center().y())));
        QVERIFY(!tip.contains(QPoint(0, 0)));
    }

    void helpOpensTheGuide_data()
    {
        QTest::addColumn<QByteArray>("fin");
        QTest::addColumn<bool>("ouvert");
        QTest::newRow("opened") << QByteArray("exit 0") << true;
        // What xdg-open says when the desktop has nothing to open the page with.
        QTest::newRow("no method available") << QByteArray("exit 3") << false;
        QTest::newRow("file not found") << QByteArray("exit 2") << false;
        QTest::newRow("killed") << QByteArray("kill -9 $$") << false;
    }

    // "&Aide" hands the user's guide to the desktop through xdg-open, which opens it in the
    // browser; when xdg-open fails, a balloon says where the guide is.
    void helpOpensTheGuide()
    {
        QFETCH(QByteArray, fin);
        QFETCH(bool, ouvert);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QByteArray path = qgetenv("PATH");
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
        // A recording xdg-open: it writes the arguments it was given, then ends as asked.
        const QString recu = bin.filePath(QStringLiteral("recu"));
        const QString script = bin.filePath(QStringLiteral("xdg-open"));
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + recu.toLocal8Bit() + ".tmp\n" +
                              "/bin/mv " + recu.toLocal8Bit() + ".tmp " + recu.toLocal8Bit() +
                              "\n" + fin + "\n");
        QVERIFY(
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        TrayObserve tray;
        tray.start();
        const int balloons = tray.messages.size();
        action(tray, "helpAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recu), attente);
        QFile f(recu);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QUrl url(QString::fromLocal8Bit(f.readAll()).trimmed());
        QVERIFY(url.isLocalFile());
        QCOMPARE(url, QUrl::fromLocalFile(Orv::cheminGuide()));
        QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("index.html"));
        QFile guide(url.toLocalFile());
        QVERIFY(guide.open(QIODevice::ReadOnly));
        QVERIFY(guide.readAll().contains("<html"));
        if (ouvert) {
            // Time for the end of xdg-open to come back, had it been taken as a failure.
            QTest::qWait(1500);
            QCOMPARE(tray.messages.size(), balloons);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(tray.messages.size(), balloons + 1, attente);
            checkWarning(tray, QString::fromUtf8("Le guide d'utilisation n'a pas pu être ouvert : "
                                                 "aucun navigateur n'a répondu. Vous le trouverez "
                                                 "ici : ") +
                                   Orv::cheminGuide());
        }
        // The entry keeps its name and picture.
        QCOMPARE(action(tray, "helpAction")->text(), QStringLiteral("&Aide"));
        QCOMPARE(nomIcone(action(tray, "helpAction")->icon()), jaune);
    }

    void helpWithoutAGuide_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::newRow("no guide found") << QString();
        QTest::newRow("guide removed") << QStringLiteral("/nonexistent/guide/index.html");
    }

    void helpWithoutAGuide()
    {
        QFETCH(QString, chemin);
        OuvreUrl desktop;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "ouvre");
        TrayGuide tray;
        tray.start();
        const int balloons = tray.messages.size();
        tray.ouvreGuide(chemin);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(desktop.urls.size(), 0);
        QCOMPARE(tray.messages.size(), balloons + 1);
        checkWarning(tray, QString::fromUtf8("Le guide d'utilisation est introuvable : Orvane "
                                             "n'est peut-être pas installé en entier."));
    }

    // With no xdg-open on PATH, the desktop services of the X11 platform find nothing to open
    // the guide with, and the balloon says where it is.
    void helpWithoutXdgOpen()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QByteArray path = qgetenv("PATH");
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        qputenv("PATH", bin.path().toLocal8Bit());
        TrayObserve tray;
        tray.start();
        const QString guide = Orv::cheminGuide();
        QVERIFY(!guide.isEmpty());

        int balloons = tray.messages.size();
        action(tray, "helpAction")->trigger();
        QCOMPARE(tray.messages.size(), balloons + 1);
        checkWarning(tray, QString::fromUtf8("Le guide d'utilisation n'a pas pu être ouvert : "
                                             "aucun navigateur n'a répondu. Vous le trouverez "
                                             "ici : ") +
                               guide);
    }

    void autostartEntry_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("no entry") << QString();
        QTest::newRow("entry already there") << QStringLiteral("entry");
        QTest::newRow("entry path is a folder") << QStringLiteral("folder");
        QTest::newRow("autostart folder is a file") << QStringLiteral("file");
    }

    // The check shows whether the entry is there; choosing it writes or removes the entry, and
    // a failure leaves the check as the disk is, with a Warning balloon.
    void autostartEntry()
    {
        QFETCH(QString, before);
        const QString entry = Orv::Donnees::cheminAutostart();
        QVERIFY2(entry.startsWith(config->path()), qPrintable(entry));
        if (before == QLatin1String("entry"))
            QVERIFY(Orv::Donnees::setAutostart(true, QString(), nullptr));
        if (before == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(entry));
        if (before == QLatin1String("file")) {
            QVERIFY(QDir().mkpath(config->path()));
            writeFile(QFileInfo(entry).absolutePath(), "pas un dossier");
        }
        const bool blocked = before == QLatin1String("folder") || before == QLatin1String("file");

        TrayObserve tray;
        tray.start();
        QAction* autostart = action(tray, "autostartAction");
        QVERIFY(autostart && autostart->isCheckable() && autostart->isEnabled());
        const bool on = before == QLatin1String("entry");
        QCOMPARE(autostart->isChecked(), on);
        const int balloons = tray.messages.size();

        autostart->trigger();
        if (blocked) {
            QVERIFY(!autostart->isChecked());
            QVERIFY(!QFileInfo(entry).isFile());
            QCOMPARE(tray.messages.size(), balloons + 1);
            QCOMPARE(tray.messages.last().icone, QSystemTrayIcon::Warning);
            QVERIFY2(tray.messages.last().texte.startsWith(QStringLiteral("Le ")),
                     qPrintable(tray.messages.last().texte));
            return;
        }
        QCOMPARE(autostart->isChecked(), !on);
        QCOMPARE(QFileInfo(entry).isFile(), !on);
        QCOMPARE(tray.messages.size(), balloons);
        if (!on) {
            QFile f(entry);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            QVERIFY2(text.contains(QStringLiteral("--quiet")), qPrintable(text));
            QVERIFY2(text.contains(QCoreApplication::applicationFilePath()), qPrintable(text));
        }

        // Written or removed behind the tray's back: the check follows when the menu opens.
        QVERIFY(Orv::Donnees::setAutostart(on, QString(), nullptr));
        QCOMPARE(autostart->isChecked(), !on);
        emit tray.contextMenu()->aboutToShow();
        QCOMPARE(autostart->isChecked(), on);
    }

    void startUpChecksTheFiles_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<bool>("movement");
        QTest::addColumn<bool>("noDirectory");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tooltip");

        const QString ready = OrvTest::Bulles::pret();
        const QString needMovement = OrvTest::Bulles::sansMouvement();
        const QString needColour = OrvTest::Bulles::sansCouleurs();
        const QString needBoth = OrvTest::Bulles::sansCalibrage();
        QTest::newRow("both files")
            << true << true << false << QStringLiteral("&Start") << true << bleue << ready
            << int(QSystemTrayIcon::NoIcon) << QString::fromUtf8("Orvane — prêt");
        QTest::newRow("colour only")
            << true << false << false << sansTexte << false << jaune << needMovement
            << int(QSystemTrayIcon::Warning)
            << QString::fromUtf8("Orvane — calibrage du mouvement à faire");
        QTest::newRow("movement only")
            << false << true << false << sansTexte << false << jaune << needColour
            << int(QSystemTrayIcon::Warning)
            << QString::fromUtf8("Orvane — calibrage des couleurs à faire");
        QTest::newRow("no file") << false << false << false << sansTexte << false << rouge
                                 << needBoth << int(QSystemTrayIcon::Information)
                                 << QString::fromUtf8(
                                        "Orvane — calibrage des couleurs et du mouvement à faire");
        QTest::newRow("no directory")
            << false << false << true << sansTexte << false << rouge << needBoth
            << int(QSystemTrayIcon::Information)
            << QString::fromUtf8("Orvane — calibrage des couleurs et du mouvement à "
                                 "faire");
    }

    void startUpChecksTheFiles()
    {
        QFETCH(bool, colour);
        QFETCH(bool, movement);
        QFETCH(bool, noDirectory);
        QFETCH(QString, text);
        QFETCH(bool, startEnabled);
        QFETCH(QString, icon);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(QString, tooltip);

        setFiles(colour, movement);
        if (noDirectory)
            QVERIFY(QDir(dir->path()).rmdir(Fichiers::dossierCalibrage()));

        TrayObserve tray;
        // Nothing shows before start(), and the entries start enabled with the blank label.
        QVERIFY(!tray.isVisible());
        QVERIFY(tray.messages.isEmpty());
        checkState(tray, sansTexte, true, true, true, QStringLiteral("(none)"));
        QCOMPARE(tray.toolTip(), QStringLiteral("Orvane"));

        tray.start();
        QVERIFY(tray.isVisible());
        QCOMPARE(tray.messages.size(), 1);
        checkState(tray, text, startEnabled, true, true, icon);
        QCOMPARE(tray.toolTip(), tooltip);
        QCOMPARE(nomIcone(action(tray, "startStopAction")->icon()), bleue);
        checkBalloon(tray, message, QSystemTrayIcon::MessageIcon(kind));
    }

    // A file that does not hold a calibration counts as missing (icon and entries as for a
    // missing file), and the balloon names it and says to redo it; a file that cannot be read
    // at all (here a FIFO, which an open that waits would wait on for ever) the same. What the
    // colour search may write, ends one or two past 0..255 included, is a calibration.
    void damagedFilesCountAsMissing_data()
    {
        QTest::addColumn<QByteArray>("colour"); // "<none>": no file, "<fifo>": a FIFO
        QTest::addColumn<QByteArray>("movement");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");

        const QByteArray colour = "200 255 0 120 0 90\n";
        const QByteArray movement = "312 240 355 198 398 236\n";
        const auto warning = [](const char* text) { return QString::fromUtf8(text); };
        const int w = QSystemTrayIcon::Warning;
        QTest::newRow("colour file empty")
            << QByteArray() << movement << jaune
            << warning("Attention, le calibrage des couleurs est endommagé : pour pouvoir utiliser "
                       "Orvane vous devez le refaire.")
            << w;
        QTest::newRow("movement file of words")
            << colour << QByteArray("n'importe quoi") << jaune
            << warning("Attention, le calibrage du mouvement est endommagé : pour pouvoir "
                       "utiliser Orvane vous devez le refaire.")
            << w;
        QTest::newRow("a decimal number, movement missing")
            << QByteArray("1.5 255 0 120 0 90\n") << QByteArray("<none>") << rouge
            << warning("Attention, le calibrage des couleurs est endommagé : pour pouvoir utiliser "
                       "Orvane vous devez le refaire et calibrer le mouvement.")
            << w;
        QTest::newRow("a number past int, colour missing")
            << QByteArray("<none>") << QByteArray("99999999999999999999 240 355 198 398 236\n")
            << rouge
            << warning("Attention, le calibrage du mouvement est endommagé : pour pouvoir "
                       "utiliser Orvane vous devez le refaire et calibrer les couleurs.")
            << w;
        QTest::newRow("both damaged")
            << QByteArray("0 300 0 120 0 90\n") << QByteArray("312 240 355 198 398") << rouge
            << warning("Attention, les calibrages des couleurs et du mouvement sont endommagés : "
                       "pour pouvoir utiliser Orvane vous devez les refaire.")
            << w;
        QTest::newRow("colour a FIFO")
            << QByteArray("<fifo>") << movement << jaune
            << warning("Attention, le calibrage des couleurs est illisible : pour pouvoir utiliser "
                       "Orvane vous devez le refaire.")
            << w;
        QTest::newRow("colour a FIFO, movement damaged")
            << QByteArray("<fifo>") << QByteArray("1 2 3") << rouge
            << warning("Attention, le calibrage des couleurs est illisible et le calibrage du "
                       "mouvement est endommagé : pour pouvoir utiliser Orvane vous devez les "
                       "refaire.")
            << w;
        QTest::newRow("ends past 0 and 255 that the search writes")
            << QByteArray("-1 256 -2 257 254 255\n") << movement << bleue << OrvTest::Bulles::pret()
            << int(QSystemTrayIcon::NoIcon);
    }

    void damagedFilesCountAsMissing()
    {
        QFETCH(QByteArray, colour);
        QFETCH(QByteArray, movement);
        QFETCH(QString, icon);
        QFETCH(QString, message);
        QFETCH(int, kind);
        const auto put = [](const QString& path, const QByteArray& content) {
            if (content == "<fifo>")
                QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
            else if (content != "<none>")
                writeFile(path, content);
        };
        put(colourPath(), colour);
        put(movementPath(), movement);

        TrayObserve tray;
        OrvTest::Watchdog watchdog;
        watchdog.guard(QStringLiteral("the calibration check"), attente, [&] { tray.start(); });
        const bool ready = icon == bleue;
        checkState(tray, ready ? QStringLiteral("&Start") : sansTexte, ready, true, true, icon);
        QCOMPARE(tray.messages.size(), 1);
        checkBalloon(tray, message, QSystemTrayIcon::MessageIcon(kind));
    }

    // "&Réglages" opens one settings dialog; left open across a start, it says that changes
    // wait for the next one; closed, it is gone.
    void settingsEntryOpensTheDialog()
    {
        setFiles(true, true);
        auto log = std::make_shared<CameraLog>();
        OrvTest::CameraScope scope(cameraFactory(log));
        TrayObserve tray;
        tray.start();
        QAction* reglages = action(tray, "reglagesAction");
        QAction* startStop = action(tray, "startStopAction");
        QVERIFY(reglages && reglages->isEnabled());
        const auto ouverts = [] {
            QList<UIReglages*> out;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<UIReglages*>(w); d && d->isVisible())
                    out << d;
            return out;
        };
        reglages->trigger();
        QCOMPARE(ouverts().size(), 1);
        QPointer<UIReglages> dialogue = ouverts().first();
        QCOMPARE(dialogue->windowTitle(), QString::fromUtf8("Orvane — réglages"));
        QVERIFY(!dialogue->labelSuiviEnCours->isVisible());
        reglages->trigger();
        QCOMPARE(ouverts(), QList<UIReglages*>{dialogue.data()});

        startStop->trigger();
        QVERIFY(!reglages->isEnabled());
        QVERIFY(dialogue->labelSuiviEnCours->isVisible());
        QVERIFY(dialogue->labelSuiviEnCours->text().contains(QStringLiteral("prochain Start")));
        QTRY_VERIFY_WITH_TIMEOUT(log->reads.load() >= 3, attente);
        startStop->trigger();
        QVERIFY(reglages->isEnabled());
        QVERIFY(!dialogue->labelSuiviEnCours->isVisible());

        dialogue->boutons->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialogue.isNull(), attente);
        QCOMPARE(ouverts().size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log->releases.load(), 1, attente);
    }

    void startStopStart()
    {
        setFiles(true, true);
        auto log = std::make_shared<CameraLog>();
        OrvTest::CameraScope scope(cameraFactory(log));

        TrayObserve tray;
        tray.start();
        QAction* startStop = action(tray, "startStopAction");
        const int balloons = tray.messages.size();

        QCOMPARE(tray.toolTip(), QString::fromUtf8("Orvane — prêt"));
        startStop->trigger();
        checkState(tray, QStringLiteral("&Stop"), true, false, true, verte);
        QCOMPARE(nomIcone(startStop->icon()), verte);
        QCOMPARE(tray.toolTip(), QString::fromUtf8("Orvane — suivi en cours"));
        // The capture thread opens the camera and keeps reading frames.
        QTRY_VERIFY_WITH_TIMEOUT(log->reads.load() >= 3, attente);
        QCOMPARE(log->opened(), 1);
        QPointer<QThread> firstThread(log->opener(0));
        QVERIFY(firstThread);
        QVERIFY(firstThread != QThread::currentThread());

        // A file removed while tracking makes no difference before the next check.
        setFiles(false, false);
        startStop->trigger();
        // Stop shows the stopped state at once; the thread ends after it, releasing the
        // camera, and the tray deletes its object then.
        checkState(tray, QStringLiteral("&Start"), true, true, true, bleue);
        QCOMPARE(nomIcone(startStop->icon()), bleue);
        QTRY_COMPARE_WITH_TIMEOUT(log->releases.load(), 1, attente);
        QTRY_VERIFY_WITH_TIMEOUT(firstThread.isNull(), attente);
        QCOMPARE(tray.messages.size(), balloons);
        QCOMPARE(tray.toolTip(), QString::fromUtf8("Orvane — prêt"));

        setFiles(true, true);
        const int readsBefore = log->reads.load();
        startStop->trigger();
        checkState(tray, QStringLiteral("&Stop"), true, false, true, verte);
        // A new thread object, a new camera.
        QTRY_COMPARE_WITH_TIMEOUT(log->opened(), 2, attente);
        QTRY_VERIFY_WITH_TIMEOUT(log->reads.load() >= readsBefore + 3, attente);
        QCOMPARE(log->releases.load(), 1);

        startStop->trigger();
        checkState(tray, QStringLiteral("&Start"), true, true, true, bleue);
        QTRY_COMPARE_WITH_TIMEOUT(log->releases.load(), 2, attente);
        QCOMPARE(tray.messages.size(), balloons);
        QCOMPARE(log->mostOpen.load(), 1);
    }

    // Stop may come while the camera is still opening; it must still end the thread.
    void stopAtOnce()
    {
        setFiles(true, true);
        auto log = std::make_shared<CameraLog>();
        OrvTest::CameraScope scope(cameraFactory(log));
        TrayObserve tray;
        tray.start();
        QAction* startStop = action(tray, "startStopAction");
        for (int i = 0; i < 5; ++i) {
            startStop->trigger();
            startStop->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(log->releases.load(), log->opened(), attente);
        }
        checkState(tray, QStringLiteral("&Start"), true, true, true, bleue);
        QTRY_VERIFY_WITH_TIMEOUT(!tray.suiviActif(), attente);
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
        QVERIFY(log->mostOpen.load() <= 1);
    }

    // A run that ended on its own (camera gone, calibration unreadable) is stopped at once.
    // A run that ends by itself (no camera, camera gone, calibration unreadable) brings the
    // tray back to the ready state at once, with a Warning balloon that says why; the next
    // start opens a camera again.
    void runEndedByItselfComesBackToReady_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("removeColourFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("no frame at all")
            << 0 << false
            << QString::fromUtf8("Attention, aucune webcam n'a pu "
                                 "être ouverte : le suivi est arrêté.");
        QTest::newRow("camera stops delivering")
            << 4 << false
            << QString::fromUtf8("Attention, la webcam n'envoie plus d'images : le suivi est "
                                 "arrêté.");
        QTest::newRow("colour file removed after the check")
            << -1 << true
            << QString::fromUtf8("Attention, le calibrage des couleurs n'a pas pu être lu (%1) : "
                                 "le suivi est arrêté.")
                   .arg(Fichiers::couleurs());
    }

    void runEndedByItselfComesBackToReady()
    {
        QFETCH(int, frames);
        QFETCH(bool, removeColourFile);
        QFETCH(QString, message);
        setFiles(true, true);
        auto log = std::make_shared<CameraLog>();
        log->framesPerCamera = frames;
        OrvTest::CameraScope scope(cameraFactory(log));
        TrayObserve tray;
        tray.start();
        if (removeColourFile)
            QVERIFY(QFile::remove(colourPath()));

        QAction* startStop = action(tray, "startStopAction");
        const int balloons = tray.messages.size();
        startStop->trigger();
        checkState(tray, QStringLiteral("&Stop"), true, false, true, verte);
        QTRY_COMPARE_WITH_TIMEOUT(log->releases.load(), 1, attente);
        QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QStringLiteral("&Start"), attente);
        checkState(tray, QStringLiteral("&Start"), true, true, true, bleue);
        QCOMPARE(nomIcone(startStop->icon()), bleue);
        QCOMPARE(tray.messages.size(), balloons + 1);
        checkBalloon(tray, message, QSystemTrayIcon::Warning);

        // Start again: a new run with a new camera.
        setFiles(true, true);
        log->framesPerCamera = -1;
        startStop->trigger();
        checkState(tray, QStringLiteral("&Stop"), true, false, true, verte);
        QTRY_COMPARE_WITH_TIMEOUT(log->opened(), 2, attente);
        startStop->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(log->releases.load(), 2, attente);
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
        QCOMPARE(tray.messages.size(), balloons + 1);
    }

    // A camera inside a read that does not return (a slow or stuck driver): "&Stop" answers
    // at once, and "&Start" or "&Calibrage" chosen meanwhile wait for the run to end, so that
    // two cameras are never open together.
    void choicesWhileTheRunIsEnding_data()
    {
        QTest::addColumn<bool>("calibrate");
        QTest::newRow("start again") << false;
        QTest::newRow("calibrate") << true;
    }

    void choicesWhileTheRunIsEnding()
    {
        QFETCH(bool, calibrate);
        setFiles(true, true);
        auto log = std::make_shared<CameraLog>();
        log->holdFrom = 5;
        OrvTest::CameraScope scope(cameraFactory(log));
        TrayObserve tray;
        tray.start();
        QAction* startStop = action(tray, "startStopAction");
        startStop->trigger();
        QVERIFY(log->held.tryAcquire(1, attente));

        startStop->trigger();
        checkState(tray, QStringLiteral("&Start"), true, true, true, bleue);
        QCOMPARE(log->releases.load(), 0);
        QVERIFY(OrvTest::liveWorkerThreads().contains(QStringLiteral("AAC::Acquisitio")));

        if (calibrate) {
            action(tray, "calibrateAction")->trigger();
            // Entries as while calibrating, but "&Quitter" stays until the window is there.
            checkState(tray, QStringLiteral("&Start"), false, false, true, bleue);
            QCoreApplication::processEvents();
            QCOMPARE(visibleWindow(), nullptr);
        } else {
            startStop->trigger();
            checkState(tray, QStringLiteral("&Stop"), true, false, true, verte);
            QCoreApplication::processEvents();
            QCOMPARE(log->opened(), 1);
        }

        log->letGo();
        QTRY_COMPARE_WITH_TIMEOUT(log->releases.load(), 1, attente);
        if (calibrate) {
            QTRY_VERIFY_WITH_TIMEOUT(visibleWindow() != nullptr, attente);
            checkState(tray, QStringLiteral("&Start"), false, false, false, bleue);
            QCOMPARE(log->opened(), 1);
            QVERIFY(!visibleWindow()->close());
            checkState(tray, QStringLiteral("&Start"), true, true, true, bleue);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(log->opened(), 2, attente);
            QTRY_VERIFY_WITH_TIMEOUT(log->reads.load() >= 8, attente);
            checkState(tray, QStringLiteral("&Stop"), true, false, true, verte);
            startStop->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(log->releases.load(), 2, attente);
        }
        QCOMPARE(log->mostOpen.load(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);
    }

    // "&Quitter" while the capture thread is stuck in a read: the event loop ends, the
    // program waits a bounded time, then ends without the thread (here the test's own end
    // stands in for the process's). The controller is stopped all the same.
    void quitWithTheCaptureThreadStuck()
    {
        setFiles(true, true);
        auto log = std::make_shared<CameraLog>();
        log->holdFrom = 5;
        OrvTest::CameraScope scope(cameraFactory(log));
        auto tray = std::make_unique<TrayObserve>();
        tray->start();
        action(*tray, "startStopAction")->trigger();
        QVERIFY(log->held.tryAcquire(1, attente));
        QPointer<QThread> thread(log->opener(0));
        auto* acquisition = qobject_cast<AAC::Acquisition*>(thread.data());
        QVERIFY(acquisition);
        QVERIFY(acquisition->getController()->isRunning());
        int forcees = 0;
        bool captureTourne = false;
        bool controleurTourne = true;
        Orv::Tray::setFinForcee([&] {
            ++forcees;
            captureTourne = acquisition->isRunning();
            controleurTourne = acquisition->getController()->isRunning();
        });

        QAction* quit = action(*tray, "quitAction");
        QCOMPARE(OrvTest::boucle([quit] { quit->trigger(); }, attente), 0);
        QCOMPARE(forcees, 1);
        // Left running, not destroyed; its controller has ended.
        QVERIFY(captureTourne);
        QVERIFY(!controleurTourne);
        QVERIFY(thread);
        QVERIFY(thread->isRunning());
        QCOMPARE(log->releases.load(), 0);

        // Here the test lets the read return: the run ends, and the tray lets go of it.
        log->letGo();
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), attente);
        QCOMPARE(log->releases.load(), 1);
        tray.reset();
        Orv::Tray::setFinForcee({});
        QCOMPARE(forcees, 1);
    }

    // SIGTERM while the calibration window's preview is stuck in a read ("&Quitter" is not
    // offered while calibrating): the program waits a bounded time, then ends without it.
    void signalWithThePreviewStuck()
    {
        setFiles(true, true);
        auto log = std::make_shared<CameraLog>();
        log->holdFrom = 3;
        OrvTest::CameraScope scope(cameraFactory(log));
        Orv::Signaux signaux;
        auto tray = std::make_unique<TrayObserve>();
        tray->start();
        action(*tray, "calibrateAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow() != nullptr, attente);
        QPointer<UIKep> window = visibleWindow();
        auto* control = window->findChild<QPushButton*>(QStringLiteral("pushButton_Control"));
        QVERIFY(control);
        QTest::mouseClick(control, Qt::LeftButton); // "Commencer": the live preview
        QVERIFY(log->held.tryAcquire(1, attente));
        QVERIFY(window->webcam->isRunning());
        int forcees = 0;
        bool apercuTourne = false;
        Orv::Tray::setFinForcee([&] {
            ++forcees;
            apercuTourne = window && window->webcam->isRunning();
        });

        QCOMPARE(OrvTest::boucle([] { ::kill(::getpid(), SIGTERM); }, attente), 0);
        QCOMPARE(forcees, 1);
        QVERIFY(apercuTourne);

        log->letGo();
        QTRY_VERIFY_WITH_TIMEOUT(!window->webcam->isRunning(), attente);
        tray.reset();
        Orv::Tray::setFinForcee({});
        QCOMPARE(forcees, 1);
        QVERIFY(window.isNull());
        QCOMPARE(log->releases.load(), 1);
    }

    void calibrationThenClose_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<bool>("movement");
        QTest::addColumn<QString>("icon");
        QTest::newRow("ready") << true << true << bleue;
        QTest::newRow("incomplete") << false << true << jaune;
        QTest::newRow("uncalibrated") << false << false << rouge;
    }

    void calibrationThenClose()
    {
        QFETCH(bool, colour);
        QFETCH(bool, movement);
        QFETCH(QString, icon);
        setFiles(colour, movement);
        TrayObserve tray;
        tray.start();
        QAction* startStop = action(tray, "startStopAction");
        const QString text = startStop->text();
        const bool startEnabled = startStop->isEnabled();
        const QList<Message> before = tray.messages;
        QCOMPARE(before.size(), 1);
        const QString tooltip = tray.toolTip();

        action(tray, "calibrateAction")->trigger();
        checkState(tray, text, false, false, false, icon);
        QCOMPARE(tray.toolTip(), QString::fromUtf8("Orvane — calibrage en cours"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow() != nullptr, attente);
        QPointer<UIKep> window = visibleWindow();
        QVERIFY(window->isWindow());
        QCOMPARE(window->parentWidget(), nullptr);
        QCOMPARE(tray.messages.size(), 1);

        // Closing without saving: the same state as before, and its balloon once more.
        QVERIFY(!window->close());
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), attente);
        checkState(tray, text, startEnabled, true, true, icon);
        QCOMPARE(tray.toolTip(), tooltip);
        QCOMPARE(tray.messages.size(), 2);
        checkBalloon(tray, before[0].texte, before[0].icone);
    }

    // A click on the start-up balloon opens the calibration window while a calibration is
    // missing; once both are there the balloon is only news.
    void balloonClickOpensCalibration_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<bool>("movement");
        QTest::addColumn<bool>("opens");
        QTest::newRow("ready") << true << true << false;
        QTest::newRow("colour only") << true << false << true;
        QTest::newRow("movement only") << false << true << true;
        QTest::newRow("uncalibrated") << false << false << true;
    }

    void balloonClickOpensCalibration()
    {
        QFETCH(bool, colour);
        QFETCH(bool, movement);
        QFETCH(bool, opens);
        setFiles(colour, movement);
        TrayObserve tray;
        tray.start();
        QCOMPARE(tray.messages.size(), 1);
        emit tray.messageClicked();
        if (!opens) {
            QTest::qWait(200);
            QCOMPARE(visibleWindow(), nullptr);
            QVERIFY(action(tray, "calibrateAction")->isEnabled());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow() != nullptr, attente);
        QPointer<UIKep> window = visibleWindow();
        QCOMPARE(tray.toolTip(), QString::fromUtf8("Orvane — calibrage en cours"));
        QVERIFY(!action(tray, "calibrateAction")->isEnabled());
        // A second click while the window is open opens no other one.
        emit tray.messageClicked();
        QTest::qWait(200);
        QCOMPARE(visibleWindow(), window.data());
        QVERIFY(!window->close());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), attente);
    }

    void calibrationSavesThenClose()
    {
        setFiles(false, false);
        TrayObserve tray;
        tray.start();
        action(tray, "calibrateAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow() != nullptr, attente);
        UIKep* window = visibleWindow();

        // The wizard wrote both files meanwhile: the check is done afresh.
        setFiles(true, true);
        window->close();
        checkState(tray, QStringLiteral("&Start"), true, true, true, bleue);
        checkBalloon(tray, OrvTest::Bulles::pret(), QSystemTrayIcon::NoIcon);

        // The closed window no longer speaks to the tray.
        setFiles(false, true);
        const int balloons = tray.messages.size();
        emit window->terminate();
        QCOMPARE(tray.messages.size(), balloons);
        checkState(tray, QStringLiteral("&Start"), true, true, true, bleue);
    }

    void calibrateTwiceReplacesTheWindow()
    {
        setFiles(true, false);
        TrayObserve tray;
        tray.start();
        QAction* calibrate = action(tray, "calibrateAction");

        calibrate->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow() != nullptr, attente);
        QPointer<UIKep> first = visibleWindow();
        // While the window is open its entry cannot be chosen again.
        calibrate->trigger();
        QVERIFY(first);
        QCOMPARE(visibleWindow(), first.data());

        first->close();
        QVERIFY(first);
        QVERIFY(!first->isVisible());
        checkState(tray, sansTexte, false, true, true, jaune);

        calibrate->trigger();
        QVERIFY(first.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow() != nullptr, attente);
        QPointer<UIKep> second = visibleWindow();
        checkState(tray, sansTexte, false, false, false, jaune);

        second->close();
        QVERIFY(second);
        checkState(tray, sansTexte, false, true, true, jaune);
        QCOMPARE(tray.messages.size(), 3);
    }

    void quietOptionKeepsTheTickLinesOff_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("from a terminal") << false;
        QTest::newRow("--quiet") << true;
    }

    // The engine reads --quiet once at start-up; a tracking run then moves the pointer with or
    // without the per-tick radius line, and prints its start-up lines either way.
    void quietOptionKeepsTheTickLinesOff()
    {
        QFETCH(bool, quiet);
        {
            Orv::Options options;
            options.silencieux = quiet;
            Orv::Engine engine(options);
        }
        // Process-wide: the later tests speak again, whatever happens here.
        const auto parle = qScopeGuard([] { AAC::EE::Etat::setSilencieux(false); });
        OrvTest::Suivi s;
        QVERIFY(s.pret());
        s.startStop->trigger();
        QVERIFY(s.suit());
        QTRY_VERIFY_WITH_TIMEOUT(s.events.count() >= 5, attente);
        s.startStop->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(OrvTest::liveWorkerThreads().isEmpty(), attente);

        QCOMPARE(s.lignes(QStringLiteral("Resolution Ecran : ")), 1);
        QCOMPARE(s.lignes(QStringLiteral("Coefficient : ")), 1);
        const int rayons = s.lignes(QStringLiteral("Rayon Courant : "));
        if (quiet)
            QCOMPARE(rayons, 0);
        else
            QVERIFY2(rayons >= 5, qPrintable(QString::number(rayons)));
    }

    // Leaving while tracking runs, through "&Quitter" (the event loop ends) or by deleting the
    // tray: the capture thread is stopped first and the camera released, never left running.
    void leaveWhileTracking_data()
    {
        QTest::addColumn<bool>("throughQuit");
        QTest::newRow("quit") << true;
        QTest::newRow("delete") << false;
    }

    void leaveWhileTracking()
    {
        QFETCH(bool, throughQuit);
        setFiles(true, true);
        auto log = std::make_shared<CameraLog>();
        OrvTest::CameraScope scope(cameraFactory(log));
        auto tray = std::make_unique<TrayObserve>();
        tray->start();
        action(*tray, "startStopAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(log->reads.load() >= 2, attente);
        QPointer<QThread> thread(log->opener(0));
        QVERIFY(thread);
        QAction* quit = action(*tray, "quitAction");
        QVERIFY(quit->isEnabled());

        if (throughQuit) {
            bool quitSeen = false;
            QTimer::singleShot(0, quit, &QAction::trigger);
            // Only a guard: should "&Quitter" not end the loop, this does and the test fails.
            QTimer guard;
            guard.setSingleShot(true);
            connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
            guard.start(attente);
            connect(
                qApp, &QCoreApplication::aboutToQuit, &guard, [&] { quitSeen = true; },
                Qt::DirectConnection);
            QCOMPARE(QCoreApplication::exec(), 0);
            QVERIFY(quitSeen);
            QCOMPARE(log->releases.load(), 1);
            QVERIFY(thread.isNull());
        }
        tray.reset();
        QCOMPARE(log->releases.load(), 1);
        QCOMPARE(log->opened(), 1);
        QVERIFY(thread.isNull());
    }

    // The camera of a run of the program: the command line's, for that run only, over the one
    // chosen last time in the "Webcam" submenu, over camera 0; and the recording asked for.
    void engineTakesTheCameraOfTheRun_data()
    {
        QTest::addColumn<QString>("retenue");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("source");
        QTest::newRow("nothing") << QString() << QString() << QStringLiteral("0");
        QTest::newRow("remembered")
            << QStringLiteral("/dev/v4l/by-id/usb-Cam-video-index0") << QString()
            << QStringLiteral("/dev/v4l/by-id/usb-Cam-video-index0");
        QTest::newRow("command line")
            << QString() << QStringLiteral("essai.avi") << QStringLiteral("essai.avi");
        QTest::newRow("command line over remembered")
            << QStringLiteral("/dev/video2") << QStringLiteral("1") << QStringLiteral("1");
    }

    void engineTakesTheCameraOfTheRun()
    {
        QFETCH(QString, retenue);
        QFETCH(QString, option);
        QFETCH(QString, source);
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("orvane"));
        QSettings().clear();
        // Process-wide: put back for the later tests, whatever happens here.
        const auto remet = qScopeGuard([] {
            QSettings().clear();
            Kep::Device::setSource(QStringLiteral("0"));
            Kep::Enregistreur::setFichier(QString());
        });
        if (!retenue.isEmpty())
            QSettings().setValue(QStringLiteral("webcam/source"), retenue);
        Kep::Device::setSource(QStringLiteral("7"));

        Orv::Options options;
        options.camera = option;
        options.enregistrement = QStringLiteral("run.avi");
        {
            Orv::Engine engine(options);
            QCOMPARE(Kep::Device::getSource(), source);
            QCOMPARE(Kep::Enregistreur::getFichier(), QStringLiteral("run.avi"));
        }
        // The command line changes nothing that is kept.
        QCOMPARE(Orv::MenuWebcam::sourceRetenue(), retenue);
    }
};

ORVANE_X_TEST_MAIN(TestTray, true)
#include "test_tray.moc"
