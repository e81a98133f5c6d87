// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test entry points. ORVANE_TEST_MAIN runs a QTest class on the offscreen platform;
// ORVANE_X_TEST_MAIN first starts a private Xvfb (with trayer when withTray is true) and
// runs the class on it through the xcb platform. The session lives as long as the test.

#include "support/XSession.h"

#include <QApplication>
#include <QMap>
#include <QProcessEnvironment>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <functional>

namespace OrvTest {
// The session of an ORVANE_X_TEST_MAIN test, for tests that stop or restart its tray host.
XSession* session();
void setSession(XSession* s);

// A private X server (with a tray host when asked) made the session, and the display Qt uses;
// null after saying on the standard error why it could not start.
std::unique_ptr<XSession> demarreSessionX(bool withTray);

// Runs the application's event loop, calling `depuisLaBoucle` from inside it (to choose
// "&Quitter", send a signal...), and returns the loop's exit code once something has ended it.
// Only a guard ends it with 1 after `borneMs`, should nothing else.
int boucle(const std::function<void()>& depuisLaBoucle, int borneMs);

// This process's environment with `changes` made: an empty value removes the variable.
QProcessEnvironment environnementAvec(const QMap<QString, QString>& changes);
} // namespace OrvTest

// One step of a long test function, run from a helper that checks with QVERIFY/QCOMPARE: the
// test function returns at the first step that failed.
#define ETAPE(call)                                                                                \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (0)

#define ORVANE_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// Runs the class under a QApplication that is gone when it returns the result.
#define ORVANE_TEST_EXEC(TestClass)                                                                \
    [&] {                                                                                          \
        QApplication app(argc, argv);                                                              \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }()

#define ORVANE_X_TEST_MAIN(TestClass, withTray)                                                    \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        const auto x = OrvTest::demarreSessionX(withTray);                                         \
        if (!x)                                                                                    \
            return 1;                                                                              \
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");                                                     \
        const int rc = ORVANE_TEST_EXEC(TestClass);                                                \
        OrvTest::setSession(nullptr);                                                              \
        return rc;                                                                                 \
    }
