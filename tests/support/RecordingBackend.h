// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/Events.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <streambuf>
#include <string>

namespace OrvTest {

// Takes over std::cout for its lifetime and keeps what is written, from any thread.
class CoutRecorder {
public:
    CoutRecorder();
    ~CoutRecorder();
    CoutRecorder(const CoutRecorder&) = delete;
    CoutRecorder& operator=(const CoutRecorder&) = delete;

    std::string text() const;
    size_t size() const;
    // Complete lines written so far, without their line feeds.
    QStringList lines() const;
    int count(const QString& line) const;

private:
    class Buffer : public std::streambuf {
    public:
        mutable QMutex mutex;
        std::string data;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
    };

    Buffer buffer;
    std::streambuf* previous;
};

struct RecordedEvent {
    enum Kind { Mouse, Legacy };
    Kind kind = Mouse;
    int type = 0;      // Mouse: the event type, as its number
    int button = -1;   // Mouse: the button argument, as its number
    bool down = false; // Legacy: press or release
    double x = 0.0;
    double y = 0.0;
    size_t consolePosition = 0; // bytes written to the watched console before the event

    // "move 10,20", "leftDown 10,20", "legacyUp 10,20", ...
    QString describe() const;
};

// Records every event in order. Installs itself as the event backend while it lives.
class RecordingBackend : public AAC::EE::EventBackend {
public:
    RecordingBackend();
    ~RecordingBackend() override;
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    QString nom() const override;
    bool isAvailable() override;
    void postMouseEvent(AAC::EE::TypeEvenement type, const AAC::EE::Position& position,
                        AAC::EE::Bouton button) override;
    void postLegacyButton(const AAC::EE::Position& position, bool down) override;

    // Notes the console's size at each event, so journal() can interleave the two.
    void watch(const CoutRecorder* console);

    // Runs on the posting thread after each event is recorded, with its index.
    void setHook(std::function<void(int)> hook);

    QVector<RecordedEvent> events() const;
    QStringList describedEvents() const;
    int count() const;

    // Forgets the events, and the console so far for journal().
    void clear();

    // Events and console lines written since the last clear(), in the order they happened.
    // "Rayon Courant : " lines are left out unless withRadius.
    QStringList journal(bool withRadius = false) const;

private:
    mutable QMutex mutex;
    QVector<RecordedEvent> recorded;
    const CoutRecorder* console = nullptr;
    size_t baseline = 0;
    std::function<void(int)> hook;

    void add(RecordedEvent e);
};

} // namespace OrvTest
