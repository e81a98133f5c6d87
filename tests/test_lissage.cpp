// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestMain.h"

#include "AAC/EE/Lissage.h"

#include <climits>

using AAC::EE::Lissage;

// The smoothing on its own, on windows made for each case.
class TestLissage : public QObject {
    Q_OBJECT

private slots:
    void moyenne_data()
    {
        QTest::addColumn<cv::Point>("premier");
        QTest::addColumn<cv::Point>("second");
        QTest::addColumn<cv::Point>("attendu");
        // A window of 40: 39 copies of the first and one of the second.
        QTest::addRow("819 over 40") << cv::Point(20, 20) << cv::Point(39, 59) << cv::Point(20, 20);
        QTest::addRow("799 over 40") << cv::Point(20, 20) << cv::Point(19, 19) << cv::Point(19, 19);
        QTest::addRow("-819 over 40")
            << cv::Point(-20, 3) << cv::Point(-39, 3) << cv::Point(-20, 3);
        QTest::addRow("exact") << cv::Point(100, 0) << cv::Point(140, 40) << cv::Point(101, 1);
        // Sums far beyond an int: the mean is still the exact one, truncated toward zero.
        const cv::Point grand(715827682, 715827732);
        QTest::addRow("above INT_MAX / 40") << grand << grand << grand;
        QTest::addRow("limits") << cv::Point(INT_MAX, INT_MIN) << cv::Point(INT_MAX, INT_MIN)
                                << cv::Point(INT_MAX, INT_MIN);
        QTest::addRow("limits mixed") << cv::Point(INT_MAX, INT_MIN) << cv::Point(INT_MIN, INT_MAX)
                                      << cv::Point(2040109464, -2040109465);
    }

    // Integer means, truncating toward zero; the first centroid fills the whole window.
    void moyenne()
    {
        QFETCH(cv::Point, premier);
        QFETCH(cv::Point, second);
        QFETCH(cv::Point, attendu);
        Lissage l(40);
        QCOMPARE(l.taille(), 40);
        QCOMPARE(l.moyenne(), cv::Point(0, 0));
        l.ajoute(premier);
        QCOMPARE(l.historique(), QVector<cv::Point>(40, premier));
        QCOMPARE(l.moyenne(), premier);
        l.ajoute(second);
        QCOMPARE(l.historique().size(), 40);
        QCOMPARE(l.historique().first(), second);
        QCOMPARE(l.historique().count(premier), premier == second ? 40 : 39);
        QCOMPARE(l.moyenne(), attendu);
    }

    void glissement_data()
    {
        QTest::addColumn<int>("taille");
        QTest::addRow("40") << 40;
        QTest::addRow("3") << 3;
        QTest::addRow("1") << 1;
    }

    // After a jump the mean glides to the new place one entry per call, newest first; the
    // oldest entry drops out each time.
    void glissement()
    {
        QFETCH(int, taille);
        Lissage l(taille);
        l.ajoute(cv::Point(0, 0));
        for (int k = 1; k <= taille + 5; ++k) {
            l.ajoute(cv::Point(taille, 2 * taille));
            const int n = qMin(k, taille);
            QCOMPARE(l.historique().size(), taille);
            QCOMPARE(l.historique().count(cv::Point(taille, 2 * taille)), n);
            QCOMPARE(l.historique().last(),
                     n < taille ? cv::Point(0, 0) : cv::Point(taille, 2 * taille));
            QCOMPARE(l.moyenne(), cv::Point(n, 2 * n));
        }
    }

    // Emptied, the next centroid fills the window again rather than mixing with the old ones.
    void vide()
    {
        Lissage l(5);
        l.ajoute(cv::Point(10, 10));
        l.ajoute(cv::Point(60, 60));
        l.vide();
        QVERIFY(l.historique().isEmpty());
        QCOMPARE(l.moyenne(), cv::Point(0, 0));
        l.ajoute(cv::Point(-7, 9));
        QCOMPARE(l.historique(), QVector<cv::Point>(5, cv::Point(-7, 9)));
        QCOMPARE(l.moyenne(), cv::Point(-7, 9));
    }
};

ORVANE_TEST_MAIN(TestLissage)
#include "test_lissage.moc"
