// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Bureau.h"

#include "support/BusSession.h"
#include "support/XWindows.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace OrvTest {

// Asks dunst, through runs of dunstctl, what it has shown and is showing, checks names on the
// test's own bus, and writes files for the tests. No state is kept between calls: each question to
// dunst is a new run of the tool. Output that does not parse gives an empty list or 0, the same as
// no notification at all.
QStringList dunstBodies()
{
    QStringList bodies;
    const QByteArray json = runTool(QStringLiteral("dunstctl"), {QStringLiteral("history")});
    // The history nests twice: "data" is an array of arrays, and each text sits in {"body":
    // {"data": "..."}}.
    for (const QJsonValue& groupe :
         QJsonDocument::fromJson(json).object().value(QLatin1String("data")).toArray())
        for (const QJsonValue& n : groupe.toArray())
            bodies << n.toObject()
                          .value(QLatin1String("body"))
                          .toObject()
                          .value(QLatin1String("data"))
                          .toString();
    return bodies;
}

int dunstShowing()
{
    return runTool(QStringLiteral("dunstctl"),
                   {QStringLiteral("count"), QStringLiteral("displayed")})
        .trimmed()
        .toInt();
}

bool busName(const QString& name)
{
    QDBusConnectionInterface* i = bus()->connection().interface();
    return i && i->isServiceRegistered(name);
}

bool writeFileIn(const QString& path, const QByteArray& content)
{
    // Opening with WriteOnly alone truncates, so earlier content is replaced.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace OrvTest
