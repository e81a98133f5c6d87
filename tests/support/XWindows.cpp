// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/XWindows.h"

#include <QProcess>
#include <QRegularExpression>

namespace OrvTest {

// Lists the windows of an X display by running xwininfo and parsing its text. Each step narrows
// the one before: windows() gives the whole tree, programWindows keeps those with the right name
// that are viewable, and trayIcon picks one by place and size. Nothing is cached, so each call
// starts the tools again and shows the state of that moment.
QByteArray runTool(const QString& program, const QStringList& args, bool* ok)
{
    QProcess p;
    p.start(program, args);
    const bool done = p.waitForFinished(20000);
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

QList<XWindow> windows()
{
    static const QRegularExpression line(QStringLiteral(
        R"re(^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)):.*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)re"));
    QList<XWindow> list;
    const QString out = QString::fromLocal8Bit(runTool("xwininfo", {"-root", "-tree"}));
    int rootIndent = -1;
    for (const QString& text : out.split('\n')) {
        const auto m = line.match(text);
        if (!m.hasMatch())
            continue;
        const int indent = int(m.capturedLength(1));
        if (rootIndent < 0)
            rootIndent = indent;
        XWindow w;
        // Depth comes from the indentation, three spaces a level, counted from the first window
        // listed: if that one has 5 spaces, a line with 8 gives (8 - 5) / 3 + 1 = 2.
        w.depth = (indent - rootIndent) / 3 + 1;
        w.id = m.captured(2);
        w.name = m.captured(3);
        // The last pair of offsets on the line is the place on the screen; the pair joined to the
        // size is relative to the parent and is not captured.
        w.geometry = QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(4).toInt(),
                           m.captured(5).toInt());
        list << w;
    }
    return list;
}

bool viewable(const QString& id)
{
    return QString::fromLocal8Bit(runTool("xwininfo", {"-id", id}))
        .contains(QStringLiteral("IsViewable"));
}

QList<XWindow> programWindows(const QString& name)
{
    QList<XWindow> list;
    for (const XWindow& w : windows())
        if (w.name == name && viewable(w.id))
            list << w;
    return list;
}

XWindow trayIcon(const QString& name)
{
    for (const XWindow& w : programWindows(name))
        if (w.depth > 1 && w.geometry.top() < 40 && w.geometry.left() > 1000 &&
            w.geometry.width() <= 48)
            return w;
    return XWindow();
}

} // namespace OrvTest
