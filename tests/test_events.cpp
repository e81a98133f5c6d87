// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingBackend.h"
#include "support/TestMain.h"

#include "AAC/EE/Backends.h"
#include "AAC/EE/Events.h"
#include "AAC/EE/x11/XTestBackend.h"

#include <climits>
#include <functional>

using AAC::EE::Bouton;
using AAC::EE::Events;
using AAC::EE::TypeEvenement;
using OrvTest::RecordedEvent;

Q_DECLARE_METATYPE(std::function<void(cv::Point)>)

namespace {
// Raw fields, so that types and buttons are checked as numbers.
QString raw(const RecordedEvent& e)
{
    if (e.kind == RecordedEvent::Legacy)
        return QStringLiteral("legacy %1 %2,%3")
            .arg(e.down ? "down" : "up")
            .arg(e.x, 0, 'g', 17)
            .arg(e.y, 0, 'g', 17);
    return QStringLiteral("t%1 b%2 %3,%4")
        .arg(e.type)
        .arg(e.button)
        .arg(e.x, 0, 'g', 17)
        .arg(e.y, 0, 'g', 17);
}

QStringList raws(const OrvTest::RecordingBackend& rec)
{
    QStringList out;
    for (const RecordedEvent& e : rec.events())
        out << raw(e);
    return out;
}
} // namespace

class TestEvents : public QObject {
    Q_OBJECT

private slots:
    void operations_data()
    {
        QTest::addColumn<std::function<void(cv::Point)>>("op");
        QTest::addColumn<cv::Point>("p");
        QTest::addColumn<QStringList>("expected");

        struct Op {
            const char* name;
            std::function<void(cv::Point)> call;
            QStringList tail; // after the move, "%1" stands for the position
            bool move;
        };
        const QList<Op> ops = {
            {"deplaceCurseurPt", [](cv::Point p) { Events::deplaceCurseurPt(p); }, {}, true},
            {"clickGaucheDown",
             [](cv::Point p) { Events::clickGaucheDown(p); },
             {"t1 b0 %1"},
             true},
            {"clickGaucheUp", [](cv::Point p) { Events::clickGaucheUp(p); }, {"t2 b0 %1"}, true},
            {"clickDroitDown", [](cv::Point p) { Events::clickDroitDown(p); }, {"t3 b1 %1"}, true},
            {"clickDroitUp", [](cv::Point p) { Events::clickDroitUp(p); }, {"t4 b1 %1"}, true},
            {"glisseCurseurGauchePt",
             [](cv::Point p) { Events::glisseCurseurGauchePt(p); },
             {"t6 b0 %1"},
             false},
            {"glisseCurseurDroitPt",
             [](cv::Point p) { Events::glisseCurseurDroitPt(p); },
             {"t7 b1 %1"},
             false},
            {"doubleClick",
             [](cv::Point p) { Events::doubleClick(p); },
             {"legacy down %1", "legacy up %1", "legacy down %1", "legacy up %1"},
             true},
        };
        // Positions reach the backend unchanged, whole and exact, far outside any screen too.
        const QList<cv::Point> points = {cv::Point(871, 274), cv::Point(0, 800), cv::Point(-3, -12),
                                         cv::Point(INT_MAX, INT_MIN)};
        for (const Op& op : ops) {
            for (const cv::Point& p : points) {
                const QString at = QStringLiteral("%1,%2").arg(p.x).arg(p.y);
                QStringList expected;
                if (op.move)
                    expected << QStringLiteral("t5 b1 ") + at;
                for (const QString& t : op.tail)
                    expected << t.arg(at);
                QTest::addRow("%s at %d,%d", op.name, p.x, p.y) << op.call << p << expected;
            }
        }
    }

    // Each operation posts exactly its sequence: the move first for presses, releases and the
    // double click, a drag without a move, the double click as two legacy pairs.
    void operations()
    {
        QFETCH(std::function<void(cv::Point)>, op);
        QFETCH(cv::Point, p);
        QFETCH(QStringList, expected);
        OrvTest::RecordingBackend rec;
        op(p);
        QCOMPARE(raws(rec), expected);
    }

    // A press away from the pointer moves it there first, then presses at that same place.
    void pressAfterMoveElsewhere()
    {
        OrvTest::RecordingBackend rec;
        Events::deplaceCurseurPt(cv::Point(10, 10));
        Events::clickDroitDown(cv::Point(500, 300));
        Events::glisseCurseurDroitPt(cv::Point(520, 310));
        Events::clickDroitUp(cv::Point(520, 310));
        QCOMPARE(raws(rec), QStringList({"t5 b1 10,10", "t5 b1 500,300", "t3 b1 500,300",
                                         "t7 b1 520,310", "t5 b1 520,310", "t4 b1 520,310"}));
    }

    // The default is the one choice of backendParDefaut(), XTest in a build with X11; an
    // installed backend replaces it while it lives.
    void backendSwitch()
    {
        AAC::EE::EventBackend* real = Events::getBackend();
        QCOMPARE(real, AAC::EE::backendParDefaut());
        QCOMPARE(real, AAC::EE::XTestBackend::defaultInstance());
        QCOMPARE(real->nom(), QStringLiteral("xtest"));
        {
            OrvTest::RecordingBackend rec;
            QCOMPARE(Events::getBackend(), &rec);
        }
        QCOMPARE(Events::getBackend(), real);
    }

    // Without a display nothing is posted, nothing crashes and one line says so, once.
    void noDisplay()
    {
        const QByteArray saved = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        OrvTest::CoutRecorder console;
        {
            AAC::EE::XTestBackend backend;
            QVERIFY(!backend.isAvailable());
            for (int i = 0; i < 3; ++i) {
                backend.postMouseEvent(TypeEvenement::MOUSE_MOVED, {10, 20}, Bouton::DROIT);
                backend.postMouseEvent(TypeEvenement::LEFT_MOUSE_DOWN, {10, 20}, Bouton::GAUCHE);
                backend.postMouseEvent(TypeEvenement::RIGHT_MOUSE_DRAGGED, {10, 20}, Bouton::DROIT);
                backend.postLegacyButton({10, 20}, true);
            }
            QVERIFY(!backend.isAvailable());
        }
        // The program's own path: the default backend through the operations.
        Events::setBackend(nullptr);
        Events::clickGaucheDown(cv::Point(5, 5));
        Events::doubleClick(cv::Point(5, 5));
        Events::glisseCurseurGauchePt(cv::Point(6, 6));
        if (!saved.isNull())
            qputenv("DISPLAY", saved);

        const QStringList lines = console.lines();
        QCOMPARE(lines.size(), 2); // one per backend
        for (const QString& line : lines)
            QCOMPARE(line, QStringLiteral("Evenements souris ignores, affichage X introuvable : "
                                          "DISPLAY vide"));
    }
};

ORVANE_TEST_MAIN(TestEvents)
#include "test_events.moc"
