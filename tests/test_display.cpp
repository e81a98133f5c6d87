// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
#include "support/TestMain.h"

#include "Kep/Display.h"
#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>

using Kep::Tools::Divers;
using Kep::Tools::KepRect;
using Kep::Tools::NORMALE;
using Kep::Tools::ROTATION;

Q_DECLARE_METATYPE(Kep::Tools::TYPE_CONVERSION)

namespace {

// A frame whose every pixel has its own colour: blue x, green y, red a mix of both.
cv::Mat numbered(int w, int h)
{
    cv::Mat frame(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), uchar(x * 7 + y * 13));
    return frame;
}

QRect corners(int x1, int y1, int x2, int y2)
{
    QRect r;
    r.setCoords(x1, y1, x2, y2);
    return r;
}

QImage solid(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Mouse events built by hand: QTest's helpers read the point (0, 0) as the widget's centre.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonPress, at, button, button);
}

void move(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
{
    send(w, QEvent::MouseMove, at, Qt::NoButton, buttons);
}

void release(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void drag(QWidget* w, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
{
    press(w, from, button);
    move(w, (from + to) / 2, button);
    move(w, to, button);
    release(w, to, button);
}

void click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    press(w, at, button);
    release(w, at, button);
}

template <typename D> std::unique_ptr<D> makeDisplay(int w = 640, int h = 480)
{
    auto d = std::make_unique<D>();
    d->resize(w, h);
    return d;
}

int placed(Kep::DisplayMarques* d)
{
    int n = 0;
    for (KepRect* r : d->rectangles)
        n += r->existe() ? 1 : 0;
    return n;
}

} // namespace

class TestDisplay : public QObject {
    Q_OBJECT
private slots:
    void conversionMatchesPixels_data();
    void conversionMatchesPixels();
    void conversionOfOtherFrames();
    void framesFollowRotation();
    void pictureIsCopiedNeverTurned();
    void resizeKeepsOldScaledCopy();
    void rectangleInEveryDirection_data();
    void rectangleInEveryDirection();
    void overlappingRectangleIsDiscarded();
    void clearedSlotCountsAsOrigin_data();
    void clearedSlotCountsAsOrigin();
    void rightClickRemovesOnlyLowestSlot();
    void rightClickOnRectangleEdge();
    void movementMark();
    void movementFileKeepsItsMeaning_data();
    void movementFileKeepsItsMeaning();
    void existeOnEveryRepaintOnlyWhenComplete();
    void freshDisplayPaintsOnlyEmptySlots();
    void marksAreOutlines();
    void keyboardStaysWithWindow();
    void framesFromAnotherThread();
};

void TestDisplay::conversionMatchesPixels_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("roi");
    QTest::addColumn<Kep::Tools::TYPE_CONVERSION>("kind");
    const std::pair<Kep::Tools::TYPE_CONVERSION, const char*> kinds[] = {
        {NORMALE, "normale"},
        {ROTATION, "rotation"},
        {Kep::Tools::MIROIR, "miroir"},
        {Kep::Tools::MIROIR_RETOURNE, "miroir retourne"}};
    for (const auto& [kind, k] : kinds) {
        QTest::addRow("%s 1x1", k) << 1 << 1 << false << kind;
        QTest::addRow("%s 7x5 odd", k) << 7 << 5 << false << kind;
        QTest::addRow("%s 64x48", k) << 64 << 48 << false << kind;
        QTest::addRow("%s 33x17 inside a larger frame", k) << 33 << 17 << true << kind;
    }
}

// The fast conversion writes whole rows at once; it must give the pixels of the plain
// per-pixel form, which itself must put (x, y) where the kind says.
void TestDisplay::conversionMatchesPixels()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, roi);
    QFETCH(Kep::Tools::TYPE_CONVERSION, kind);

    cv::Mat big = numbered(w + 9, h + 4);
    cv::Mat frame = roi ? big(cv::Rect(5, 3, w, h)) : numbered(w, h);
    QCOMPARE(frame.isContinuous(), !roi || h == 1);
    const cv::Mat before = frame.clone();

    std::unique_ptr<QImage> fast(Divers::convertionIplImageQImage(frame, kind));
    std::unique_ptr<QImage> plain(Kep::Tools::convertionParPixel(frame, kind));
    QVERIFY(fast && plain);
    QCOMPARE(fast->format(), QImage::Format_RGB32);
    QCOMPARE(fast->size(), QSize(w, h));
    QCOMPARE(*fast, *plain);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const cv::Vec3b bgr = frame.at<cv::Vec3b>(y, x);
            const QPoint at = kind == NORMALE              ? QPoint(x, y)
                              : kind == ROTATION           ? QPoint(w - 1 - x, h - 1 - y)
                              : kind == Kep::Tools::MIROIR ? QPoint(w - 1 - x, y)
                                                           : QPoint(x, h - 1 - y);
            QCOMPARE(plain->pixel(at), qRgb(bgr[2], bgr[1], bgr[0]));
            QCOMPARE(fast->pixel(at), qRgb(bgr[2], bgr[1], bgr[0]));
        }
    QCOMPARE(cv::norm(frame, before, cv::NORM_INF), 0.0);
}

void TestDisplay::conversionOfOtherFrames()
{
    cv::Mat grey(3, 4, CV_8UC1);
    for (int i = 0; i < 12; ++i)
        grey.data[i] = uchar(i * 20);
    std::unique_ptr<QImage> g(Divers::convertionIplImageQImage(grey, NORMALE));
    QCOMPARE(g->size(), QSize(4, 3));
    QCOMPARE(g->pixel(1, 2), qRgb(180, 180, 180));
    std::unique_ptr<QImage> gt(Divers::convertionIplImageQImage(grey, ROTATION));
    QCOMPARE(gt->pixel(2, 0), qRgb(180, 180, 180));

    cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 7));
    std::unique_ptr<QImage> c(Divers::convertionIplImageQImage(bgra, NORMALE));
    QCOMPARE(c->size(), QSize(3, 2));
    QCOMPARE(c->pixel(2, 1), qRgb(30, 20, 10));

    for (const cv::Mat& refused : {cv::Mat(), cv::Mat(4, 4, CV_16UC3, cv::Scalar::all(9)),
                                   cv::Mat(4, 4, CV_32FC3, cv::Scalar::all(0.5))}) {
        std::unique_ptr<QImage> none(Divers::convertionIplImageQImage(refused, NORMALE));
        QVERIFY(none);
        QVERIFY(none->isNull());
        std::unique_ptr<QImage> plain(Kep::Tools::convertionParPixel(refused, NORMALE));
        QVERIFY(plain->isNull());
    }

    // A refused frame leaves the display without a picture, never with an empty one.
    Kep::DisplayCouleurs d;
    d.updateQImage(numbered(8, 8));
    QVERIFY(d.image);
    d.updateQImage(cv::Mat());
    QVERIFY(!d.image);
    QVERIFY(!d.scaledImage);
}

void TestDisplay::framesFollowRotation()
{
    auto d = makeDisplay<Kep::Display>(40, 30);
    const cv::Mat frame = numbered(20, 10);
    // At first mirrored, as the pointer moves; "Rotation" turns that by a half-turn.
    std::unique_ptr<QImage> mirrored(Kep::Tools::convertionParPixel(frame, Kep::Tools::MIROIR));
    std::unique_ptr<QImage> turned(
        Kep::Tools::convertionParPixel(frame, Kep::Tools::MIROIR_RETOURNE));
    QVERIFY(*mirrored != *turned);

    d->updateQImage(frame);
    QCOMPARE(*d->image, *mirrored);
    QCOMPARE(d->scaledImage->size(), QSize(40, 30));
    QCOMPARE(*d->scaledImage,
             mirrored->scaled(40, 30, Qt::IgnoreAspectRatio, Qt::FastTransformation));

    // One click: the picture held stays, the next frame comes turned.
    d->switchRotation();
    QCOMPARE(*d->image, *mirrored);
    d->updateQImage(frame);
    QCOMPARE(*d->image, *turned);

    // Two clicks between frames: as before.
    d->switchRotation();
    d->switchRotation();
    d->updateQImage(frame);
    QCOMPARE(*d->image, *turned);
    d->switchRotation();
    d->updateQImage(frame);
    QCOMPARE(*d->image, *mirrored);
}

void TestDisplay::pictureIsCopiedNeverTurned()
{
    for (bool switched : {false, true}) {
        auto d = makeDisplay<Kep::DisplayCouleurs>(50, 40);
        if (switched)
            d->switchRotation();
        std::unique_ptr<QImage> picture(Kep::Tools::convertionParPixel(numbered(25, 20), NORMALE));
        const QImage original = picture->copy();
        d->updateQImage(picture.get());
        QVERIFY(d->image != picture.get());
        QCOMPARE(*d->image, original);
        QCOMPARE(d->scaledImage->size(), QSize(50, 40));
        picture->fill(Qt::red);
        QCOMPARE(*d->image, original);
    }
}

void TestDisplay::resizeKeepsOldScaledCopy()
{
    auto d = makeDisplay<Kep::DisplayMouvement>(60, 40);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QImage picture = solid(30, 20, qRgb(0, 0, 200));
    d->updateQImage(&picture);
    d->resize(90, 70);
    QTRY_COMPARE_WITH_TIMEOUT(d->size(), QSize(90, 70), 5000);
    QCOMPARE(d->scaledImage->size(), QSize(60, 40));
    // Frames are scaled to the new size from then on, also when they come from another
    // thread, which reads the size the GUI thread last saw.
    QCOMPARE(d->getTaille(), QSize(90, 70));
    d->updateQImage(numbered(10, 10));
    QCOMPARE(d->scaledImage->size(), QSize(90, 70));
}

void TestDisplay::rectangleInEveryDirection_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("down right") << QPoint(100, 80) << QPoint(160, 120)
                                << corners(100, 80, 160, 120);
    QTest::newRow("up left") << QPoint(300, 200) << QPoint(250, 150) << corners(250, 150, 300, 200);
    QTest::newRow("up right") << QPoint(300, 200) << QPoint(350, 150)
                              << corners(300, 150, 350, 200);
    QTest::newRow("down left") << QPoint(300, 200) << QPoint(250, 260)
                               << corners(250, 200, 300, 260);
    QTest::newRow("one pixel left")
        << QPoint(300, 200) << QPoint(299, 201) << corners(299, 200, 300, 201);
    QTest::newRow("no move") << QPoint(20, 30) << QPoint(20, 30) << corners(20, 30, 20, 30);
    QTest::newRow("past the right edge")
        << QPoint(600, 100) << QPoint(700, 130) << corners(600, 100, 639, 130);
    QTest::newRow("past the bottom edge")
        << QPoint(10, 450) << QPoint(40, 900) << corners(10, 450, 40, 479);
    QTest::newRow("past the top left")
        << QPoint(30, 20) << QPoint(-15, -40) << corners(0, 0, 30, 20);
}

void TestDisplay::rectangleInEveryDirection()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);
    auto d = makeDisplay<Kep::DisplayCouleurs>();

    press(d.get(), from);
    QVERIFY(d->rectangles[0]->traite());
    QVERIFY(!d->rectangles[0]->existe());
    const QRect start = corners(from.x(), from.y(), from.x(), from.y());
    QCOMPARE(d->rectangles[0]->rectangle(), start);
    // Only moves with exactly the left button held draw.
    move(d.get(), {5, 5}, Qt::LeftButton | Qt::RightButton);
    move(d.get(), {6, 6}, Qt::NoButton);
    QCOMPARE(d->rectangles[0]->rectangle(), start);
    move(d.get(), to);
    // While drawing, the press corner stays and the other follows the pointer.
    QCOMPARE(d->rectangles[0]->rectangle().topLeft(), from);
    QCOMPARE(d->rectangles[0]->rectangle().bottomRight(), to);
    release(d.get(), to);

    KepRect* slot = d->rectangles[0];
    QVERIFY(slot->existe());
    QVERIFY(!slot->traite());
    QCOMPARE(slot->rectangle(), expected);
    QVERIFY(d->rect().contains(slot->rectangle()));
    for (int i : {1, 2}) {
        QVERIFY(!d->rectangles[i]->existe());
        QCOMPARE(d->rectangles[i]->rectangle(), QRect(0, 0, 0, 0));
    }

    // A placed rectangle no longer follows the pointer.
    move(d.get(), {2, 2});
    QCOMPARE(slot->rectangle(), expected);
}

void TestDisplay::overlappingRectangleIsDiscarded()
{
    auto d = makeDisplay<Kep::DisplayCouleurs>();
    drag(d.get(), {100, 100}, {200, 200});
    drag(d.get(), {250, 150}, {150, 250}); // across slot 0
    KepRect* second = d->rectangles[1];
    QVERIFY(!second->existe());
    QCOMPARE(second->rectangle(), corners(0, 0, 0, 0));

    // A discarded rectangle leaves its slot free: no later click places it, not even a
    // right click beside every mark.
    click(d.get(), {400, 400}, Qt::RightButton);
    click(d.get(), {450, 400}, Qt::MiddleButton);
    QCOMPARE(placed(d.get()), 1);
    QVERIFY(!second->existe());

    // The next left press takes that slot again.
    drag(d.get(), {300, 300}, {340, 330});
    QVERIFY(second->existe());
    QCOMPARE(second->rectangle(), corners(300, 300, 340, 330));
    QVERIFY(!d->rectangles[2]->existe());

    // Touching by a single corner pixel counts as sharing a pixel.
    drag(d.get(), {340, 330}, {380, 360});
    QVERIFY(!d->rectangles[2]->existe());
    drag(d.get(), {341, 331}, {380, 360});
    QVERIFY(d->rectangles[2]->existe());

    // With three placed, a left press changes nothing.
    drag(d.get(), {500, 20}, {520, 40});
    QCOMPARE(placed(d.get()), 3);
    QCOMPARE(d->rectangles[0]->rectangle(), corners(100, 100, 200, 200));
}

void TestDisplay::clearedSlotCountsAsOrigin_data()
{
    QTest::addColumn<bool>("clearedBefore");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("untouched slots, over the origin") << false << QPoint(0, 0) << true;
    QTest::newRow("cleared slots, over the origin") << true << QPoint(0, 0) << false;
    QTest::newRow("cleared slots, beside the origin") << true << QPoint(1, 0) << true;
}

void TestDisplay::clearedSlotCountsAsOrigin()
{
    QFETCH(bool, clearedBefore);
    QFETCH(QPoint, from);
    QFETCH(bool, accepted);
    auto d = makeDisplay<Kep::DisplayCouleurs>();
    if (clearedBefore) {
        drag(d.get(), {100, 100}, {120, 120});
        drag(d.get(), {200, 100}, {220, 120});
        click(d.get(), {210, 110}, Qt::RightButton);
        d->effaceElements();
        for (KepRect* r : d->rectangles) {
            QVERIFY(!r->existe());
            QCOMPARE(r->rectangle(), corners(0, 0, 0, 0));
        }
    }
    drag(d.get(), from, {50, 40});
    QCOMPARE(d->rectangles[0]->existe(), accepted);
}

void TestDisplay::rightClickRemovesOnlyLowestSlot()
{
    auto d = makeDisplay<Kep::DisplayMouvement>();
    click(d.get(), {100, 100});
    click(d.get(), {106, 104});
    click(d.get(), {300, 300});
    QCOMPARE(placed(d.get()), 3);

    click(d.get(), {104, 104}, Qt::RightButton); // inside marks 0 and 1
    QVERIFY(!d->rectangles[0]->existe());
    QCOMPARE(d->rectangles[0]->rectangle(), corners(0, 0, 0, 0));
    QVERIFY(d->rectangles[1]->existe());
    QVERIFY(d->rectangles[2]->existe());

    click(d.get(), {108, 108}, Qt::RightButton);
    QVERIFY(!d->rectangles[1]->existe());
    QVERIFY(d->rectangles[2]->existe());

    click(d.get(), {500, 10}, Qt::RightButton); // beside every mark
    QVERIFY(d->rectangles[2]->existe());

    // The next click fills the lowest free slot.
    click(d.get(), {50, 60});
    QCOMPARE(d->rectangles[0]->rectangle().center(), QPoint(50, 60));
    QVERIFY(!d->rectangles[1]->existe());
}

void TestDisplay::rightClickOnRectangleEdge()
{
    auto d = makeDisplay<Kep::DisplayCouleurs>();
    drag(d.get(), {100, 100}, {150, 140});
    click(d.get(), {151, 140}, Qt::RightButton);
    QVERIFY(d->rectangles[0]->existe());
    click(d.get(), {150, 140}, Qt::MiddleButton);
    QVERIFY(d->rectangles[0]->existe());
    click(d.get(), {150, 140}, Qt::RightButton);
    QVERIFY(!d->rectangles[0]->existe());
}

void TestDisplay::movementMark()
{
    auto d = makeDisplay<Kep::DisplayMouvement>();
    press(d.get(), {100, 100});
    KepRect* slot = d->rectangles[0];
    // Centred on the click.
    QCOMPARE(slot->rectangle(), corners(93, 93, 107, 107));
    QCOMPARE(slot->rectangle().center(), QPoint(100, 100));
    QVERIFY(slot->traite());
    QVERIFY(!slot->existe());
    move(d.get(), {300, 300});
    QCOMPARE(slot->rectangle(), corners(93, 93, 107, 107));
    release(d.get(), {300, 300});
    QVERIFY(slot->existe());
    QVERIFY(!slot->traite());
    QCOMPARE(slot->rectangle(), corners(93, 93, 107, 107));

    // Marks may overlap and reach past the edges.
    click(d.get(), {101, 101});
    click(d.get(), {2, 475});
    QCOMPARE(placed(d.get()), 3);
    QCOMPARE(d->rectangles[1]->rectangle(), corners(94, 94, 108, 108));
    QCOMPARE(d->rectangles[2]->rectangle(), corners(-5, 468, 9, 482));
}

// The movement file holds the LEDs as the earlier windows wrote them: on the half-turned
// 640 x 480 picture, 2 pixels past the click. A LED at (x, y) of a 640 x 480 frame was clicked
// there at (639 - x, 479 - y); now it is clicked where the picture shows it, whichever way.
void TestDisplay::movementFileKeepsItsMeaning_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("taille");
    QTest::newRow("mirrored, 640x480") << int(Kep::Tools::MIROIR) << QSize(640, 480);
    QTest::newRow("mirrored, turned") << int(Kep::Tools::MIROIR_RETOURNE) << QSize(640, 480);
    QTest::newRow("half-turn, as before") << int(ROTATION) << QSize(640, 480);
    QTest::newRow("as captured") << int(NORMALE) << QSize(640, 480);
    QTest::newRow("mirrored, window twice as large") << int(Kep::Tools::MIROIR) << QSize(1280, 960);
}

void TestDisplay::movementFileKeepsItsMeaning()
{
    QFETCH(int, kind);
    QFETCH(QSize, taille);
    const auto k = static_cast<Kep::Tools::TYPE_CONVERSION>(kind);
    const QPoint leds[3] = {{100, 60}, {320, 240}, {600, 430}};
    const QPoint file[3] = {{541, 421}, {321, 241}, {41, 51}}; // (639 - x + 2, 479 - y + 2)
    // One LED on a black frame, converted as the display does, found where the picture shows
    // it, and marked there by a click.
    for (int i = 0; i < 3; ++i) {
        cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(0));
        frame.at<cv::Vec3b>(leds[i].y(), leds[i].x()) = cv::Vec3b(255, 255, 255);
        std::unique_ptr<QImage> shown(Divers::convertionIplImageQImage(frame, k));
        QPoint at(-1, -1);
        for (int y = 0; y < 480 && at.x() < 0; ++y)
            for (int x = 0; x < 640; ++x)
                if (shown->pixel(x, y) == qRgb(255, 255, 255))
                    at = QPoint(x, y);
        QVERIFY(at.x() >= 0);
        const QPoint click(at.x() * taille.width() / 640, at.y() * taille.height() / 480);
        QCOMPARE(Kep::DisplayMouvement::pointFichier(click, taille, k), file[i]);
    }

    // The same through a display's own clicks and the frame it holds, for the two ways the
    // wizard shows frames ("Rotation" goes from one to the other).
    if (k != Kep::Tools::MIROIR && k != Kep::Tools::MIROIR_RETOURNE)
        return;
    auto d = makeDisplay<Kep::DisplayMouvement>(taille.width(), taille.height());
    QCOMPARE(d->orientation(), Kep::Tools::MIROIR);
    if (k == Kep::Tools::MIROIR_RETOURNE)
        d->switchRotation();
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(0));
    for (const QPoint& p : leds)
        frame.at<cv::Vec3b>(p.y(), p.x()) = cv::Vec3b(255, 255, 255);
    d->updateQImage(frame);
    QCOMPARE(d->orientationImage(), k);
    for (int i = 0; i < 3; ++i) {
        const QPoint on = Kep::Tools::placeDansImage(leds[i], 640, 480, k);
        QCOMPARE(d->image->pixel(on), qRgb(255, 255, 255));
        click(d.get(), QPoint(on.x() * taille.width() / 640, on.y() * taille.height() / 480));
    }
    QCOMPARE(placed(d.get()), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(d->pointFichier(i), file[i]);
}

void TestDisplay::existeOnEveryRepaintOnlyWhenComplete()
{
    QImage picture = solid(320, 240, qRgb(10, 20, 30));
    for (bool couleurs : {true, false}) {
        std::unique_ptr<Kep::DisplayMarques> d;
        if (couleurs)
            d = makeDisplay<Kep::DisplayCouleurs>();
        else
            d = makeDisplay<Kep::DisplayMouvement>();
        QSignalSpy spy(d.get(), &Kep::Display::existe);

        auto mark = [&](QPoint at) {
            if (couleurs)
                drag(d.get(), at, at + QPoint(20, 20));
            else
                click(d.get(), at);
        };
        // Three marks without a picture: never.
        mark({10, 10});
        mark({100, 10});
        mark({200, 10});
        d->grab();
        d->grab();
        QCOMPARE(spy.count(), 0);

        // Two marks and a picture: never.
        click(d.get(), {205, 15}, Qt::RightButton);
        d->updateQImage(&picture);
        d->grab();
        QCOMPARE(spy.count(), 0);

        // Three marks and a picture: every repaint says true.
        mark({300, 10});
        d->grab();
        d->grab();
        d->grab();
        QCOMPARE(spy.count(), 3);
        for (const QList<QVariant>& args : spy)
            QCOMPARE(args.at(0).toBool(), true);

        // After a removal, nothing at all.
        click(d.get(), {105, 15}, Qt::RightButton);
        d->grab();
        d->effaceElements();
        d->grab();
        QCOMPARE(spy.count(), 3);
    }
}

void TestDisplay::freshDisplayPaintsOnlyEmptySlots()
{
    const QRgb background = qRgb(10, 200, 10);
    for (bool couleurs : {true, false}) {
        std::unique_ptr<Kep::DisplayMarques> d;
        if (couleurs)
            d = makeDisplay<Kep::DisplayCouleurs>(80, 60);
        else
            d = makeDisplay<Kep::DisplayMouvement>(80, 60);
        QSignalSpy spy(d.get(), &Kep::Display::existe);
        QImage canvas = solid(80, 60, background);
        d->render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(spy.count(), 0);
        int changed = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                changed += canvas.pixel(x, y) != background ? 1 : 0;
        QCOMPARE(changed, 0);

        // A bare display never paints, not even a picture it holds.
        Kep::Display bare;
        bare.resize(80, 60);
        QImage picture = solid(40, 30, qRgb(200, 0, 0));
        bare.updateQImage(&picture);
        QImage barecanvas = solid(80, 60, background);
        bare.render(&barecanvas, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(barecanvas, solid(80, 60, background));
    }
}

// Marks are outlines: the LED they frame stays in sight, inside as outside.
void TestDisplay::marksAreOutlines()
{
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb white = qRgb(255, 255, 255);
    QImage picture = solid(160, 120, blue);

    Kep::DisplayCouleurs c;
    c.resize(320, 240);
    c.updateQImage(&picture);
    drag(&c, {40, 40}, {100, 80});
    const QImage shotC = c.grab().toImage();
    QCOMPARE(shotC.pixel(70, 60), blue);  // inside the rectangle: the picture
    QCOMPARE(shotC.pixel(40, 60), white); // its left edge, light over dark
    QCOMPARE(shotC.pixel(41, 60), qRgb(0, 0, 0));
    QVERIFY(shotC.pixel(100, 60) != blue); // its right edge
    QCOMPARE(shotC.pixel(70, 40), white);  // its top edge
    QCOMPARE(shotC.pixel(200, 200), blue); // scaled picture elsewhere
    QCOMPARE(shotC.pixel(319, 239), blue);

    Kep::DisplayMouvement m;
    m.resize(320, 240);
    m.updateQImage(&picture);
    click(&m, {100, 100});
    const QImage shotM = m.grab().toImage();
    QCOMPARE(shotM.pixel(100, 100), white); // the cross on the click
    QCOMPARE(shotM.pixel(104, 96), blue);   // inside the circle, off the cross
    QCOMPARE(shotM.pixel(93, 93), blue);    // corner of its box, outside the circle
    QVERIFY(shotM.pixel(107, 100) != blue); // on the circle
    QCOMPARE(shotM.pixel(250, 50), blue);
}

// The display must not take the keyboard: keys typed in its window go to the focused field.
void TestDisplay::keyboardStaysWithWindow()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* early = new Kep::DisplayCouleurs(&window);
    layout->addWidget(early);
    auto* late = new Kep::DisplayMouvement(&window);
    layout->addWidget(late);
    late->show();
    edit->setFocus();
    QVERIFY(!QWidget::keyboardGrabber());

    // Through the window, as the platform delivers keys, not straight to the field.
    for (char key : {'a', 'b', 'c'})
        QTest::keyClick(window.windowHandle(), key);
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QStringLiteral("abc"), 5000);
}

// The preview thread replaces the picture while the GUI thread paints it.
void TestDisplay::framesFromAnotherThread()
{
    auto d = makeDisplay<Kep::DisplayCouleurs>(64, 48);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    drag(d.get(), {2, 2}, {10, 10});
    drag(d.get(), {20, 2}, {30, 10});
    drag(d.get(), {40, 2}, {50, 10});
    QSignalSpy spy(d.get(), &Kep::Display::existe);

    std::atomic<bool> stop{false};
    std::unique_ptr<QThread> preview(QThread::create([&] {
        const cv::Mat a = numbered(32, 24);
        const cv::Mat b(24, 32, CV_8UC3, cv::Scalar(1, 2, 3));
        for (int i = 0; !stop && i < 400; ++i)
            d->updateQImage(i % 2 ? a : b);
    }));
    preview->start();
    while (!preview->isFinished()) {
        d->repaint();
        if (spy.count() > 50)
            stop = true;
        QCoreApplication::processEvents();
    }
    QVERIFY(preview->wait(30000));
    d->repaint();
    QVERIFY(spy.count() > 0);
    QCOMPARE(d->image->size(), QSize(32, 24));
    QCOMPARE(d->scaledImage->size(), QSize(64, 48));
}

ORVANE_TEST_MAIN(TestDisplay)
#include "test_display.moc"
