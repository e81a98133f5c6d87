// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SniProgram.h"

#include "support/TraySuivi.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace OrvTest {

namespace {

// Drives a tray program from outside and compares what the desktop bus shows with what a test
// expects. One class runs the program as a child process in a temporary folder, the other hosts a
// tray inside the test process; both find their item by process id and keep a failure text when
// starting goes wrong. Menus are flattened to lines of text, so an expected and a shown menu
// compare as string lists. The waits share this limit in milliseconds.
const int attente = 20000;

// A short write counts as failure, and the file is closed when f goes out of scope.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

// The session is held by reference and must outlive this object.
SniProgram::SniProgram(const BusSession& bus) : bus(bus) {}

SniProgram::~SniProgram()
{
    if (program.state() != QProcess::NotRunning) {
        // Waiting for the end here means the process is normally gone before the temporary folder
        // is removed with the members.
        program.kill();
        program.waitForFinished(attente);
    }
}

bool SniProgram::start(bool colour, bool movement, const QStringList& arguments)
{
    const QString binary = qEnvironmentVariable("ORVANE_BINARY");
    // The tests run left to right and stop at the first failure. mkdir() refuses an existing
    // folder, so start() can succeed only once per object.
    if (!dir.isValid() || !QDir(dir.path()).mkdir(QStringLiteral("calibrage")) ||
        (colour && !writeFile(dir.path() + "/calibrage/calibrageCouleurs.orv", couleursDiodes())) ||
        (movement &&
         !writeFile(dir.path() + "/calibrage/calibrageMouvement.orv", mouvementDiodes()))) {
        failure = QStringLiteral("cannot write the calibration under ") + dir.path();
        return false;
    }
    if (!QFile::exists(binary)) {
        failure = QStringLiteral("ORVANE_BINARY does not name the program: ") + binary;
        return false;
    }
    program.setWorkingDirectory(dir.path());
    // Merging the channels lets output() return standard error along with standard output.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(binary, arguments);
    if (!program.waitForStarted(attente)) {
        failure = QStringLiteral("the program did not start");
        return false;
    }
    const qint64 pid = program.processId();
    // The lambda stores each lookup in itemName, so when the wait succeeds item() already has the
    // name it needs.
    if (!QTest::qWaitFor([&] { return !(itemName = bus.itemOf(pid)).isEmpty(); }, attente)) {
        failure = QStringLiteral("the program registered no item with the watcher (does it see "
                                 "the tray host?); it wrote: ") +
                  output();
        return false;
    }
    return true;
}

QList<Notification> SniProgram::balloons() const
{
    return bus.notificationsOf(program.processId());
}

bool SniProgram::waitForBalloons(int count) const
{
    // The count runs from the program's start, not from this call: with two already sent, asking
    // for 3 waits for one more.
    return QTest::qWaitFor([&] { return balloons().size() >= count; }, attente);
}

bool SniProgram::waitForEnd()
{
    // The state is checked first because waitForFinished() returns false for a process that has
    // already ended.
    return program.state() == QProcess::NotRunning || program.waitForFinished(attente);
}

QString SniProgram::output()
{
    // readAll() drains the process, so the bytes are accumulated for later calls. Decoding the
    // whole buffer each time keeps a character split between two reads intact.
    written += program.readAll();
    return QString::fromLocal8Bit(written);
}

bool SuiviSni::start()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        failure = QStringLiteral("the test's own tray sees no tray host");
        return false;
    }
    tray = std::make_unique<Suivi>();
    if (!tray->pret()) {
        failure = QStringLiteral("the test's own tray does not offer \"&Start\"");
        return false;
    }
    // This tray lives in the test process, so its item is looked up under the test's own id.
    const QString name = bus()->itemOf(QCoreApplication::applicationPid());
    if (name.isEmpty()) {
        failure = QStringLiteral("the test's own tray registered no item; the watcher has: ") +
                  bus()->items().join(QLatin1Char(' '));
        return false;
    }
    view = std::make_unique<TrayItem>(*bus(), name);
    return true;
}

QStringList describe(const QList<MenuEntry>& entries)
{
    QStringList lines;
    for (const MenuEntry& e : entries) {
        if (e.separator) {
            lines << (e.visible ? QStringLiteral("-") : QStringLiteral("- hidden"));
            continue;
        }
        // Passing the strings in one arg() call keeps a percent sign in a label from being taken
        // for a placeholder.
        lines << QStringLiteral("%1 %2 %3%4")
                     .arg(e.label, e.enabled ? QStringLiteral("on") : QStringLiteral("off"),
                          nomIcone(e.icon), e.visible ? QString() : QStringLiteral(" hidden"));
    }
    return lines;
}

QStringList menuOf(const QString& startLabel, bool startEnabled, const QString& startIcon,
                   bool calibrateEnabled, bool helpEnabled, bool quitEnabled)
{
    // Lines have the form describe() gives a visible entry, so a hidden entry on the bus never
    // matches.
    const auto line = [](const QString& label, bool enabled, const QString& icon) {
        return QStringLiteral("%1 %2 %3").arg(label, enabled ? "on" : "off", icon);
    };
    return {line(startLabel, startEnabled, startIcon), QStringLiteral("-"),
            line(QStringLiteral("_Calibrage"), calibrateEnabled, QStringLiteral("mauve")),
            // The camera is chosen whenever calibration may be opened.
            line(QStringLiteral("Webcam"), calibrateEnabled, QStringLiteral("(aucune)")),
            // The settings too.
            line(QString::fromUtf8("_Réglages"), calibrateEnabled, QStringLiteral("(aucune)")),
            QStringLiteral("-"),
            line(QStringLiteral("_Aide"), helpEnabled, QStringLiteral("jaune")),
            QStringLiteral("-"),
            // The autostart entry has no picture and can always be chosen.
            line(QString::fromUtf8("Lancer à l'ouverture de session"), true,
                 QStringLiteral("(aucune)")),
            QStringLiteral("-"),
            line(QStringLiteral("_Quitter"), quitEnabled, QStringLiteral("rouge"))};
}

void checkState(const TrayItem& item, const QString& icon, const QStringList& menu)
{
    QString shown;
    QString small;
    QStringList entries;
    // The comparisons below say what differs when the wait runs out.
    (void)QTest::qWaitFor(
        [&] {
            shown = nomIcone(item.iconPixmap(32));
            small = nomIcone(item.iconPixmap(22));
            entries = describe(item.menu());
            return shown == icon && small == icon && entries == menu;
        },
        attente);
    // QCOMPARE returns from this function on a mismatch, so only the first difference is reported.
    QCOMPARE(shown, icon);
    QCOMPARE(small, icon);
    QCOMPARE(entries, menu);
}

} // namespace OrvTest
