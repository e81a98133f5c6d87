// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/EventCases.h"

#include "AAC/EE/Events.h"

using AAC::EE::Events;

namespace OrvTest {

// Feeds a QTest data function with calls to the event layer and the words a read-back should
// report for them. Each row holds a start position, a deferred call and the expected lines, built
// by hand or with the describe functions that the read-backs share. The expected positions depend
// on this screen size: 1279 and 799 are its last column and row.
QSize eventCaseScreen()
{
    return QSize(1280, 800);
}

QString describeMove(int x, int y)
{
    return QStringLiteral("move %1,%2").arg(x).arg(y);
}

QString describeButton(bool press, bool left, int x, int y)
{
    // The first arg() fills %1 and %2 together, leaving %3 and %4 for the numbers: (true, false,
    // 3, 4) gives "press right 3,4".
    return QStringLiteral("%1 %2 %3,%4")
        .arg(press ? "press" : "release", left ? "left" : "right")
        .arg(x)
        .arg(y);
}

void addEventCaseRows()
{
    // QTest needs the columns before the first row, and each row must stream its values in this
    // order and with these types.
    QTest::addColumn<cv::Point>("start");
    QTest::addColumn<EventCalls>("calls");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("move") << cv::Point(17, 402)
                          << EventCalls([] { Events::deplaceCurseurPt(cv::Point(871, 274)); })
                          << QStringList{"move 871,274"};
    QTest::newRow("corners") << cv::Point(600, 400) << EventCalls([] {
        Events::deplaceCurseurPt(cv::Point(0, 0));
        Events::deplaceCurseurPt(cv::Point(1279, 799));
    }) << QStringList{"move 0,0", "move 1279,799"};
    // The X server keeps its pointer on the screen: the uinput device must end on the same pixel.
    QTest::newRow("off the screen") << cv::Point(600, 400) << EventCalls([] {
        // Each axis is clamped on its own: -20 becomes 0 and 5000 becomes 799, while in the next
        // call 4000 becomes 1279 and -3 becomes 0.
        Events::deplaceCurseurPt(cv::Point(-20, 5000));
        Events::deplaceCurseurPt(cv::Point(4000, -3));
    }) << QStringList{"move 0,799", "move 1279,0"};
    QTest::newRow("move where it is")
        << cv::Point(300, 200) << EventCalls([] { Events::deplaceCurseurPt(cv::Point(300, 200)); })
        << QStringList{};

    // Press, drag and release: each button event first takes the pointer to its own position.
    for (bool left : {true, false}) {
        // The lambda captures left by value because it runs after this loop has ended. A drag
        // reads back as a plain move, so five lines come from three calls: the press and the
        // release add a move each.
        QTest::addRow("%s press, drag, release", left ? "left" : "right")
            << cv::Point(5, 5) << EventCalls([left] {
                   left ? Events::clickGaucheDown(cv::Point(300, 200))
                        : Events::clickDroitDown(cv::Point(300, 200));
                   left ? Events::glisseCurseurGauchePt(cv::Point(340, 260))
                        : Events::glisseCurseurDroitPt(cv::Point(340, 260));
                   left ? Events::clickGaucheUp(cv::Point(350, 270))
                        : Events::clickDroitUp(cv::Point(350, 270));
               })
            << QStringList{"move 300,200", describeButton(true, left, 300, 200), "move 340,260",
                           "move 350,270", describeButton(false, left, 350, 270)};
    }
    // The pointer starts on the target, so neither button event brings a move line with it.
    QTest::newRow("click where it is") << cv::Point(300, 200) << EventCalls([] {
        Events::clickGaucheDown(cv::Point(300, 200));
        Events::clickGaucheUp(cv::Point(300, 200));
    }) << QStringList{"press left 300,200", "release left 300,200"};
    // The second press comes while the first button is still held. The last release is at 120,100,
    // where the left release already took the pointer, so it adds no move.
    QTest::newRow("both buttons") << cv::Point(5, 5) << EventCalls([] {
        Events::clickGaucheDown(cv::Point(100, 100));
        Events::clickDroitDown(cv::Point(110, 100));
        Events::clickGaucheUp(cv::Point(120, 100));
        Events::clickDroitUp(cv::Point(120, 100));
    }) << QStringList{"move 100,100",         "press left 100,100", "move 110,100",
                      "press right 110,100",  "move 120,100",       "release left 120,100",
                      "release right 120,100"};
    // One call must yield a single move and then two full press and release pairs at that
    // position.
    QTest::newRow("double click") << cv::Point(5, 5)
                                  << EventCalls([] { Events::doubleClick(cv::Point(640, 123)); })
                                  << QStringList{"move 640,123", "press left 640,123",
                                                 "release left 640,123", "press left 640,123",
                                                 "release left 640,123"};
    // The gesture states may drag or release without a press: only the move shows.
    QTest::newRow("drag with no button") << cv::Point(5, 5) << EventCalls([] {
        Events::glisseCurseurDroitPt(cv::Point(20, 30));
        Events::glisseCurseurGauchePt(cv::Point(40, 50));
    }) << QStringList{"move 20,30", "move 40,50"};
    QTest::newRow("release with no button")
        << cv::Point(5, 5) << EventCalls([] { Events::clickGaucheUp(cv::Point(50, 60)); })
        << QStringList{"move 50,60"};
}

} // namespace OrvTest
