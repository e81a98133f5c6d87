// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TrayItem.h"

#include "Orv/Icones.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QIcon>
#include <QPixmap>
#include <QtEndian>

namespace OrvTest {

namespace {

// Reads a tray item's properties and menu over D-Bus and turns the wire structures into images,
// strings and menu entries. Property reads go through itemProperty(), and menu() and click() look
// up the menu path anew on each call. nomIcone() then names an image by rendering the program's
// own icons at the same size and comparing pixels.
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

struct Node {
    int id = -1;
    QVariantMap properties;
    QList<Node> children;
};

// Reads one (ia{sv}av) layout node and, by recursion, its whole subtree. The argument is a cursor,
// so the reads must follow the wire order exactly.
void readNode(const QDBusArgument& arg, Node& node)
{
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        // Each child travels inside a variant that holds a separate argument, which must be
        // unwrapped before it can be read.
        QDBusVariant child;
        arg >> child;
        Node n;
        readNode(qvariant_cast<QDBusArgument>(child.variant()), n);
        node.children << n;
    }
    arg.endArray();
    arg.endStructure();
}

// a(iiay): ARGB32 pixels in network byte order.
QList<QImage> readPixmaps(const QDBusArgument& arg)
{
    QList<QImage> images;
    arg.beginArray();
    while (!arg.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        arg.beginStructure();
        arg >> width >> height >> data;
        arg.endStructure();
        // One bad size drops the whole list, images already read included. A 22 x 22 picture must
        // bring 22 * 22 * 4 = 1936 bytes.
        if (width <= 0 || height <= 0 || data.size() != width * height * 4)
            return {};
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            // Format_ARGB32 holds each pixel as a quint32 in host order: the bytes FF 11 22 33
            // become 0xFF112233. The count is in pixels, not bytes.
            qFromBigEndian<quint32>(data.constData() + y * width * 4, width, line);
        }
        images << image;
    }
    arg.endArray();
    return images;
}

} // namespace

TrayItem::TrayItem(const BusSession& bus, const QString& item) : bus(bus)
{
    // Splits at the first slash: ":1.42/StatusNotifierItem" gives ":1.42" and
    // "/StatusNotifierItem". With no slash, or one in front, both parts stay empty and isValid()
    // is false.
    const int slash = item.indexOf(QLatin1Char('/'));
    if (slash > 0) {
        service = item.left(slash);
        path = item.mid(slash);
    }
}

QVariant TrayItem::itemProperty(const QString& name) const
{
    return bus.property(service, path, itemInterface, name);
}

QList<QImage> TrayItem::iconPixmaps() const
{
    const QVariant v = itemProperty(QStringLiteral("IconPixmap"));
    // A structured value arrives as a QDBusArgument; a failed read or a plain value does not
    // convert.
    if (!v.canConvert<QDBusArgument>())
        return {};
    return readPixmaps(qvariant_cast<QDBusArgument>(v));
}

QImage TrayItem::iconPixmap(int size) const
{
    for (const QImage& image : iconPixmaps())
        if (image.width() == size && image.height() == size)
            return image;
    return QImage();
}

QString TrayItem::status() const
{
    return itemProperty(QStringLiteral("Status")).toString();
}

QString TrayItem::menuPath() const
{
    return qvariant_cast<QDBusObjectPath>(itemProperty(QStringLiteral("Menu"))).path();
}

// (sa(iiay)ss): icon name, pictures, title, text.
QStringList TrayItem::toolTip() const
{
    const QVariant v = itemProperty(QStringLiteral("ToolTip"));
    if (!v.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
    QString icon;
    QString title;
    QString text;
    arg.beginStructure();
    arg >> icon;
    // The pictures are not returned, but they stand before the title and have to be read to reach
    // it.
    readPixmaps(arg);
    arg >> title >> text;
    arg.endStructure();
    return {icon, title, text};
}

QString TrayItem::toolTipTitle() const
{
    // value() gives an empty string when toolTip() returned an empty list, where at() would be out
    // of range.
    return toolTip().value(1);
}

QString TrayItem::toolTipText() const
{
    return toolTip().value(2);
}

QList<MenuEntry> TrayItem::menu() const
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, menuPath(), menuInterface, "GetLayout");
    // Parent 0 is the root, depth -1 asks for the whole tree, and an empty name list asks for
    // every property.
    get << 0 << -1 << QStringList();
    const QDBusMessage reply = bus.call(get);
    // A good reply holds two values, the layout's revision and the layout itself; only the second
    // is used.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    Node root;
    readNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), root);
    QList<MenuEntry> entries;
    // Only the root's direct children become entries; deeper submenus are parsed but left out.
    for (const Node& n : root.children) {
        MenuEntry e;
        e.id = n.id;
        e.separator =
            n.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        e.label = n.properties.value(QStringLiteral("label")).toString();
        // dbusmenu's defaults for properties left out
        e.enabled = n.properties.value(QStringLiteral("enabled"), true).toBool();
        e.visible = n.properties.value(QStringLiteral("visible"), true).toBool();
        const QByteArray png = n.properties.value(QStringLiteral("icon-data")).toByteArray();
        if (!png.isEmpty())
            e.icon = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
        entries << e;
    }
    return entries;
}

bool TrayItem::click(int id) const
{
    QDBusMessage event =
        QDBusMessage::createMethodCall(service, menuPath(), menuInterface, "Event");
    // The signature has to be (isvu): the data is wrapped in a variant, and the timestamp must be
    // unsigned, hence 0u.
    event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    // True means that the item answered the call, not that the entry's action has finished.
    return bus.call(event).type() == QDBusMessage::ReplyMessage;
}

QString nomIcone(const QImage& image)
{
    if (image.isNull())
        return QStringLiteral("(aucune)");
    const QImage shown = image.convertToFormat(QImage::Format_ARGB32);
    for (const char* couleur : {"bleue", "verte", "mauve", "jaune", "rouge"}) {
        const QString name = QString::fromLatin1(couleur);
        // Through a pixmap of that size of the icon the program builds from every drawn size,
        // as its tray and menu make theirs.
        const QImage reference = Orv::icone(QStringLiteral(":/images/icone_%1.png").arg(name))
                                     .pixmap(shown.size())
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
        // Both sides are ARGB32 by now, so the comparison depends on size and pixels, not on the
        // format the image came in.
        if (reference == shown)
            return name;
    }
    return QStringLiteral("(autre)");
}

// The match is exact, mnemonic mark included, so "Quitter" does not find "_Quitter". The first
// entry wins when labels repeat.
int idOf(const QList<MenuEntry>& entries, const QString& label)
{
    for (const MenuEntry& e : entries)
        if (e.label == label)
            return e.id;
    return -1;
}

} // namespace OrvTest
