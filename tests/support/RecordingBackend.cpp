// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingBackend.h"

#include <QMutexLocker>

#include <iostream>

namespace OrvTest {

// Captures console text and mouse events, then merges them into one ordered journal. CoutRecorder
// swaps its own buffer into std::cout and puts the old one back when destroyed, while
// RecordingBackend stamps each event with the number of console bytes captured so far. journal()
// uses the stamps to place console lines between events. Each class has its own mutex, and the
// backend takes its own before the console's; a watched recorder must stay alive as long as it is
// watched.
CoutRecorder::CoutRecorder() : previous(std::cout.rdbuf(&buffer)) {}

CoutRecorder::~CoutRecorder()
{
    std::cout.flush();
    std::cout.rdbuf(previous);
}

// The buffer has no put area, so single characters arrive here and strings in xsputn(), and text
// is visible to readers at once. An eof argument stores nothing but still reports success.
CoutRecorder::Buffer::int_type CoutRecorder::Buffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    QMutexLocker lock(&mutex);
    data.push_back(traits_type::to_char_type(c));
    return c;
}

std::streamsize CoutRecorder::Buffer::xsputn(const char* s, std::streamsize n)
{
    QMutexLocker lock(&mutex);
    data.append(s, static_cast<size_t>(n));
    return n;
}

std::string CoutRecorder::text() const
{
    QMutexLocker lock(&buffer.mutex);
    return buffer.data;
}

size_t CoutRecorder::size() const
{
    QMutexLocker lock(&buffer.mutex);
    return buffer.data.size();
}

QStringList CoutRecorder::lines() const
{
    // split() returns at least one element, even for empty text, so removeLast() always has
    // something to remove.
    QStringList out = QString::fromStdString(text()).split(QLatin1Char('\n'));
    out.removeLast(); // an unfinished line, or the empty rest after the last line feed
    return out;
}

int CoutRecorder::count(const QString& line) const
{
    return lines().count(line);
}

QString RecordedEvent::describe() const
{
    // Every digit, so that large positions are told apart.
    const QString at = QStringLiteral(" %1,%2").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
    if (kind == Legacy)
        return (down ? QStringLiteral("legacyDown") : QStringLiteral("legacyUp")) + at;
    static const char* const names[] = {"type0",   "leftDown", "leftUp",   "rightDown",
                                        "rightUp", "move",     "leftDrag", "rightDrag"};
    const QString name = type >= 0 && type <= 7 ? QString::fromLatin1(names[type])
                                                : QStringLiteral("type%1").arg(type);
    return name + at;
}

RecordingBackend::RecordingBackend()
{
    AAC::EE::Events::setBackend(this);
}

RecordingBackend::~RecordingBackend()
{
    // A backend installed after this one is left in place.
    if (AAC::EE::Events::getBackend() == this)
        AAC::EE::Events::setBackend(nullptr);
}

void RecordingBackend::watch(const CoutRecorder* c)
{
    QMutexLocker lock(&mutex);
    console = c;
    // Console text written before this point stays out of the journal.
    baseline = c ? c->size() : 0;
}

void RecordingBackend::setHook(std::function<void(int)> h)
{
    QMutexLocker lock(&mutex);
    hook = std::move(h);
}

void RecordingBackend::add(RecordedEvent e)
{
    std::function<void(int)> h;
    int index;
    {
        QMutexLocker lock(&mutex);
        // Read under the backend's lock, so stamps never decrease along the list while the same
        // console is watched.
        e.consolePosition = console ? console->size() : 0;
        recorded.append(e);
        index = recorded.size() - 1;
        // The hook is copied here and run after the lock is released, so it can call count() or
        // events() without deadlocking on this non-recursive mutex.
        h = hook;
    }
    if (h)
        h(index);
}

QString RecordingBackend::nom() const
{
    return QStringLiteral("enregistrement");
}

bool RecordingBackend::isAvailable()
{
    return true;
}

void RecordingBackend::postMouseEvent(AAC::EE::TypeEvenement type, const AAC::EE::Position& p,
                                      AAC::EE::Bouton button)
{
    RecordedEvent e;
    e.kind = RecordedEvent::Mouse;
    e.type = static_cast<int>(type);
    e.button = static_cast<int>(button);
    e.x = p.x;
    e.y = p.y;
    add(e);
}

void RecordingBackend::postLegacyButton(const AAC::EE::Position& p, bool down)
{
    RecordedEvent e;
    e.kind = RecordedEvent::Legacy;
    e.down = down;
    e.x = p.x;
    e.y = p.y;
    add(e);
}

// Deep copies: the list goes on growing on the posting thread.
QVector<RecordedEvent> RecordingBackend::events() const
{
    QMutexLocker lock(&mutex);
    return QVector<RecordedEvent>(recorded.cbegin(), recorded.cend());
}

QStringList RecordingBackend::describedEvents() const
{
    QStringList out;
    for (const RecordedEvent& e : events())
        out << e.describe();
    return out;
}

int RecordingBackend::count() const
{
    QMutexLocker lock(&mutex);
    return recorded.size();
}

void RecordingBackend::clear()
{
    QMutexLocker lock(&mutex);
    recorded.clear();
    // Moves the journal's start forward; the recorder itself keeps its whole text.
    baseline = console ? console->size() : 0;
}

QStringList RecordingBackend::journal(bool withRadius) const
{
    QVector<RecordedEvent> evs;
    size_t from;
    std::string text;
    {
        QMutexLocker lock(&mutex);
        // Events and text are taken under one lock, events first, so the text reaches at least as
        // far as each stamp taken from this console.
        evs = QVector<RecordedEvent>(recorded.cbegin(), recorded.cend());
        from = baseline;
        if (console)
            text = console->text();
    }
    QStringList out;
    size_t pos = from;
    // Emits the complete lines that end at or before limit. With text "a\nb\n" and an event
    // stamped 2, the result is a, the event, b; a stamp of 3 falls inside the second line, which
    // still follows the event.
    auto linesUpTo = [&](size_t limit) {
        for (;;) {
            const size_t nl = text.find('\n', pos);
            if (nl == std::string::npos || nl + 1 > limit)
                return;
            const QString line = QString::fromStdString(text.substr(pos, nl - pos));
            // Advances before the filter, so a left-out line is passed over rather than found
            // again.
            pos = nl + 1;
            if (withRadius || !line.startsWith(QStringLiteral("Rayon Courant : ")))
                out << line;
        }
    };
    for (const RecordedEvent& e : evs) {
        linesUpTo(e.consolePosition);
        out << e.describe();
    }
    // Adds the lines completed after the last event; an unfinished line is left out.
    linesUpTo(text.size());
    return out;
}

} // namespace OrvTest
