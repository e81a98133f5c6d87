// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the ThreadSanitizer run (scripts/sanitize.sh builds it and sets LD_PRELOAD).
//
// Debian's Qt is not built with ThreadSanitizer, so the orderings that Qt itself creates between
// threads are invisible to it: a QThread that has ended and the wait() that sees it end (both go
// through a futex inside QtCore), a queued signal and the slot it runs in the receiving thread
// (the event queue's lock, inside QtCore), and a QSemaphore's release and acquire. Without them
// every object deleted after wait(), every result read by a queued slot and every hand-over
// through a semaphore reads as a data race. This library tells ThreadSanitizer about exactly
// these orderings, and nothing else:
//   - every signal emission releases on its sender; a queued call delivered to an object of the
//     main thread acquires on the sender of the signal (that covers QThread::finished, which the
//     ending thread emits as its very last act before Qt marks it finished). Keyed on the sender
//     alone, a slot also counts as ordered after emissions of the same sender that followed its
//     own, a slight over-approximation;
//   - QThread::wait() that returns true, isFinished() that returns true and isRunning() that
//     returns false acquire on the thread;
//   - QSemaphore::release() releases on the semaphore, a successful acquire acquires on it.
// Memory that Qt's own code touches is kept out by the run's ignore_noninstrumented_modules=1.
// The copy a queued call makes of its arguments comes after the emission's release, where no
// hook reaches: tsan.supp lets that one through, and qt-tsan-check.cpp checks both.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address) __attribute__((weak));
extern "C" void __tsan_release(void* address) __attribute__((weak));

// As QtCore declares it in its private headers (stable within Qt 6).
struct QSignalSpyCallbackSet {
    typedef void (*BeginCallback)(QObject* caller, int signalOrMethodIndex, void** argv);
    typedef void (*EndCallback)(QObject* caller, int signalOrMethodIndex);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbacks);

namespace {

bool active()
{
    return __tsan_acquire != nullptr && __tsan_release != nullptr;
}

template <typename F> F real(const char* symbol)
{
    void* f = dlsym(RTLD_NEXT, symbol);
    if (!f) {
        std::fprintf(stderr, "qt-tsan: %s not found\n", symbol);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

// Qt Test registers its own set around every test function (its signal dump) and clears it
// afterwards; ours stays registered and passes the calls on to theirs.
std::atomic<QSignalSpyCallbackSet*> others{nullptr};

void signalBegin(QObject* sender, int index, void** argv)
{
    __tsan_release(sender);
    if (QSignalSpyCallbackSet* o = others.load(); o && o->signal_begin_callback)
        o->signal_begin_callback(sender, index, argv);
}

void slotBegin(QObject* receiver, int index, void** argv)
{
    if (QSignalSpyCallbackSet* o = others.load(); o && o->slot_begin_callback)
        o->slot_begin_callback(receiver, index, argv);
}

void signalEnd(QObject* sender, int index)
{
    if (QSignalSpyCallbackSet* o = others.load(); o && o->signal_end_callback)
        o->signal_end_callback(sender, index);
}

void slotEnd(QObject* receiver, int index)
{
    if (QSignalSpyCallbackSet* o = others.load(); o && o->slot_end_callback)
        o->slot_end_callback(receiver, index);
}

QSignalSpyCallbackSet callbacks{signalBegin, slotBegin, signalEnd, slotEnd};

const char* const registerSymbol = "_Z32qt_register_signal_spy_callbacksP21QSignalSpyCallbackSet";

// Where a queued call keeps the sender of its signal: found once by posting one and looking.
int senderWord = -1;

const QObject* senderOf(QEvent* event)
{
    return reinterpret_cast<const QObject* const*>(event)[senderWord];
}

class QueuedCalls : public QObject {
public:
    const QObject* probeSender = nullptr;
    const QObject* probeReceiver = nullptr;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::MetaCall)
            return false;
        if (receiver == probeReceiver) {
            auto* words = reinterpret_cast<const QObject* const*>(event);
            for (int i = 1; i < 8 && senderWord < 0; ++i) {
                if (words[i] == probeSender)
                    senderWord = i;
            }
            return false;
        }
        if (senderWord > 0) {
            if (const QObject* sender = senderOf(event))
                __tsan_acquire(const_cast<QObject*>(sender));
        }
        return false;
    }
};

void onApplication()
{
    auto* filter = new QueuedCalls;
    QCoreApplication::instance()->installEventFilter(filter);
    QObject sender;
    QObject receiver;
    filter->probeSender = &sender;
    filter->probeReceiver = &receiver;
    QObject::connect(
        &sender, &QObject::objectNameChanged, &receiver, [] {}, Qt::QueuedConnection);
    sender.setObjectName(QStringLiteral("probe"));
    QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
    filter->probeSender = nullptr;
    filter->probeReceiver = nullptr;
    if (senderWord < 0) {
        std::fprintf(stderr, "qt-tsan: cannot find the sender of a queued call\n");
        std::abort();
    }
}

__attribute__((constructor)) void load()
{
    // Loaded into ctest too, which passes it on to the tests; it acts in these only.
    if (!active())
        return;
    // The programs a test starts (Xvfb, trayer) must not load it.
    unsetenv("LD_PRELOAD");
    real<void (*)(QSignalSpyCallbackSet*)>(registerSymbol)(&callbacks);
    qAddPreRoutine(onApplication);
}

} // namespace

void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* set)
{
    static const auto f = real<void (*)(QSignalSpyCallbackSet*)>(registerSymbol);
    if (!active()) {
        f(set);
        return;
    }
    others = set == &callbacks ? nullptr : set;
    f(&callbacks);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto f =
        real<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = f(this, deadline);
    if (ended && active())
        __tsan_acquire(this);
    return ended;
}

bool QThread::isFinished() const
{
    static const auto f = real<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    const bool finished = f(this);
    if (finished && active())
        __tsan_acquire(const_cast<QThread*>(this));
    return finished;
}

bool QThread::isRunning() const
{
    static const auto f = real<bool (*)(const QThread*)>("_ZNK7QThread9isRunningEv");
    const bool running = f(this);
    if (!running && active())
        __tsan_acquire(const_cast<QThread*>(this));
    return running;
}

void QSemaphore::release(int n)
{
    static const auto f = real<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    if (active())
        __tsan_release(this);
    f(this, n);
}

void QSemaphore::acquire(int n)
{
    static const auto f = real<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    f(this, n);
    if (active())
        __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto f = real<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool got = f(this, n);
    if (got && active())
        __tsan_acquire(this);
    return got;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto f = real<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool got = f(this, n, timeout);
    if (got && active())
        __tsan_acquire(this);
    return got;
}
