// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One table of event-layer cases that every event backend runs, each test reading back what
// its own real receiver got (the X server for XTest, the kernel's event node for uinput). Both
// read-backs describe it in the same words:
//   "move X,Y"               the pointer went to another pixel
//   "press left X,Y"         a button went down (left or right) with the pointer at X,Y
//   "release right X,Y"      a button went up
// A move to where the pointer already is shows nowhere: the kernel drops it, and the X
// read-back leaves out the motion the server reports for it.

#include <QSize>
#include <QStringList>
#include <QtTest>

#include <opencv2/core/types.hpp>

#include <functional>

namespace OrvTest {

using EventCalls = std::function<void()>;

// The screen the cases assume: XSession's default size.
QSize eventCaseScreen();

// Adds the cases as rows of the current QTest data function, with the columns
// "start" (cv::Point: put the pointer there first, then forget what that produced),
// "calls" (EventCalls, through AAC::EE::Events) and "expected" (QStringList).
void addEventCaseRows();

// The words above, shared by the read-backs.
QString describeMove(int x, int y);
QString describeButton(bool press, bool left, int x, int y);

} // namespace OrvTest

Q_DECLARE_METATYPE(OrvTest::EventCalls)
