// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window's fixed form: widgets, geometry, settings and texts.

#include "support/TestMain.h"

#include "UI/UIKep.h" // brings the generated form, Ui::UIKep

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>

#include <memory>

namespace {

// Where a widget sits in its parent's layout: the place in the window's column for the two
// boxes, the cell (row, column, spans) in the grid of the lower box for the others.
struct Placement {
    const char* name;
    const char* className;
    const char* parent;
    QRect cellule; // x column, y row, width column span, height row span
};

// Creation order is also stacking order among siblings. The instructions take the lower box's
// width, the choice of calibration sits below them on the left, the progress bar under all.
const Placement placements[] = {
    {"groupBox_Visualisation", "QGroupBox", "UIKep", QRect(0, 0, 1, 1)},
    {"groupBox_Operations", "QGroupBox", "UIKep", QRect(0, 1, 1, 1)},
    {"progressBar_Seuil", "QProgressBar", "groupBox_Operations", QRect(0, 2, 7, 1)},
    {"line_FPS", "QLineEdit", "groupBox_Operations", QRect(5, 1, 1, 1)},
    {"lineEdit_FPS", "QLineEdit", "groupBox_Operations", QRect(6, 1, 1, 1)},
    {"pushButton_Control", "QPushButton", "groupBox_Operations", QRect(4, 1, 1, 1)},
    {"textBrowser_Control", "QTextBrowser", "groupBox_Operations", QRect(0, 0, 7, 1)},
    {"pushButton_Rotation", "QPushButton", "groupBox_Operations", QRect(3, 1, 1, 1)},
    {"comboBox_Heuristique", "QComboBox", "groupBox_Operations", QRect(2, 1, 1, 1)},
    {"comboBox_Etape", "QComboBox", "groupBox_Operations", QRect(0, 1, 1, 1)},
};

// A bare window carrying the generated form, without the wizard's behaviour.
struct FormWindow {
    QWidget window;
    Ui::UIKep ui;
    FormWindow() { ui.setupUi(&window); }
};

QImage render(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w->render(&img);
    return img;
}

} // namespace

class TestForm : public QObject {
    Q_OBJECT

private slots:
    void generatedClass()
    {
        // The form is the generated one: Ui::UIKep derives from Ui_UIKep, and the members
        // are the widgets that setupUi creates, named after the members.
        FormWindow f;
        Ui_UIKep* base = &f.ui;
        QCOMPARE(base->groupBox_Visualisation,
                 f.window.findChild<QGroupBox*>("groupBox_Visualisation"));
        QCOMPARE(base->comboBox_Etape, f.window.findChild<QComboBox*>("comboBox_Etape"));
        QCOMPARE(f.window.objectName(), QStringLiteral("UIKep"));
        QCOMPARE(f.window.size(), QSize(680, 700));
        // On layouts, so that the window can be resized.
        QVERIFY(qobject_cast<QVBoxLayout*>(f.window.layout()));
        QVERIFY(qobject_cast<QGridLayout*>(f.ui.groupBox_Operations->layout()));
    }

    void widgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("cellule");
        for (const Placement& p : placements)
            QTest::newRow(p.name) << QString::fromLatin1(p.name) << QString::fromLatin1(p.className)
                                  << QString::fromLatin1(p.parent) << p.cellule;
    }

    void widgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, cellule);

        FormWindow f;
        QWidget* w = f.window.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QLayout* l = w->parentWidget()->layout();
        QVERIFY(l);
        const int i = l->indexOf(w);
        QVERIFY(i >= 0);
        if (auto* grille = qobject_cast<QGridLayout*>(l)) {
            int row, column, rowSpan, columnSpan;
            grille->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(QRect(column, row, columnSpan, rowSpan), cellule);
        } else {
            QCOMPARE(i, cellule.y());
        }
    }

    void creationOrder()
    {
        FormWindow f;
        QStringList top, console;
        for (QObject* o : f.window.children())
            if (o->isWidgetType())
                top << o->objectName();
        for (QObject* o : f.ui.groupBox_Operations->children())
            if (o->isWidgetType())
                console << o->objectName();
        QCOMPARE(top, QStringList({"groupBox_Visualisation", "groupBox_Operations"}));
        QCOMPARE(console,
                 QStringList({"progressBar_Seuil", "line_FPS", "lineEdit_FPS", "pushButton_Control",
                              "textBrowser_Control", "pushButton_Rotation", "comboBox_Heuristique",
                              "comboBox_Etape"}));
        QVERIFY(f.ui.groupBox_Visualisation->children().isEmpty());
    }

    void fixedTexts()
    {
        FormWindow f;
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Calibrage"));
        QCOMPARE(f.ui.groupBox_Visualisation->title(), QStringLiteral("Visualisation"));
        QCOMPARE(f.ui.groupBox_Operations->title(), QStringLiteral("Instructions"));
        QCOMPARE(f.ui.line_FPS->text(), QStringLiteral("FPS"));
        QCOMPARE(f.ui.lineEdit_FPS->text(), QString());
        QCOMPARE(f.ui.pushButton_Control->text(), QString());
        QCOMPARE(f.ui.pushButton_Rotation->text(), QString());
        QCOMPARE(f.ui.comboBox_Heuristique->count(), 0);
        QCOMPARE(f.ui.comboBox_Etape->count(), 0);
    }

    void frameRateFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxLength");
        QTest::newRow("line_FPS") << "line_FPS" << 16;
        QTest::newRow("lineEdit_FPS") << "lineEdit_FPS" << 12;
    }

    void frameRateFields()
    {
        QFETCH(QString, name);
        QFETCH(int, maxLength);

        FormWindow f;
        auto* e = f.window.findChild<QLineEdit*>(name);
        QVERIFY(e);
        QCOMPARE(e->maxLength(), maxLength);
        QVERIFY(!e->hasFrame());
        QVERIFY(e->isReadOnly());
        QCOMPARE(e->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        QVERIFY(e->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(e->cursor().shape(), Qt::ArrowCursor);

        const QFont font = e->font();
        QCOMPARE(font.family(), QStringLiteral("Showcard Gothic"));
        QCOMPARE(font.pointSize(), 12);
        QCOMPARE(font.weight(), QFont::Bold);
        QCOMPARE(font.styleStrategy(), QFont::PreferAntialias);

        const QPalette pal = e->palette();
        QCOMPARE(pal.brush(QPalette::Active, QPalette::Base), QBrush(QColor(255, 255, 255, 255)));
        QCOMPARE(pal.brush(QPalette::Inactive, QPalette::Base), QBrush(QColor(255, 255, 255, 255)));
        QCOMPARE(pal.brush(QPalette::Disabled, QPalette::Base), QBrush(QColor(212, 208, 200, 255)));
        // Only Base was set: the other roles are the defaults.
        QCOMPARE(pal.brush(QPalette::Active, QPalette::Text),
                 QPalette().brush(QPalette::Active, QPalette::Text));
    }

    void readOnlyFieldsIgnoreTyping()
    {
        FormWindow f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        for (QLineEdit* e : {f.ui.line_FPS, f.ui.lineEdit_FPS}) {
            const QString before = e->text();
            e->setFocus();
            QTest::keyClicks(e, "42abc");
            QTest::keyClick(e, Qt::Key_Backspace);
            QCOMPARE(e->text(), before);
        }
    }

    void longFrameRateTextIsCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "25"
                               << "25";
        QTest::newRow("twelve") << "123456789012"
                                << "123456789012";
        QTest::newRow("thirteen") << "1234567890123"
                                  << "123456789012";
        QTest::newRow("long") << "frames per second: 25"
                              << "frames per s";
    }

    void longFrameRateTextIsCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        FormWindow f;
        f.ui.lineEdit_FPS->setText(text);
        QCOMPARE(f.ui.lineEdit_FPS->text(), shown);
    }

    // The progress bar reads as one: its percentage written in it.
    void progressBarShowsItsPercentage()
    {
        FormWindow f;
        QProgressBar* bar = f.ui.progressBar_Seuil;
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QVERIFY(bar->isTextVisible());
        bar->setValue(37);
        QCOMPARE(bar->text(), QStringLiteral("37 %"));
        // The text shows in the bar as drawn.
        QProgressBar sansTexte;
        sansTexte.setGeometry(bar->geometry());
        sansTexte.setTextVisible(false);
        sansTexte.setValue(37);
        bar->resize(200, 24);
        sansTexte.resize(200, 24);
        QVERIFY(render(bar) != render(&sansTexte));
    }

    void instructionTextWraps()
    {
        FormWindow f;
        QTextBrowser* t = f.ui.textBrowser_Control;
        QCOMPARE(t->frameShape(), QFrame::NoFrame);
        // The window makes the panel as high as a step's text: no scroll bar is needed.
        QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));

        t->setPlainText(QStringLiteral("court"));
        QTRY_VERIFY_WITH_TIMEOUT(!t->verticalScrollBar()->isVisible(), 5000);
        QVERIFY(!t->horizontalScrollBar()->isVisible());

        // One very long line: it wraps, and no bar appears.
        t->setPlainText(QString(QStringLiteral("mot ")).repeated(300));
        QTest::qWait(100);
        QVERIFY(!t->verticalScrollBar()->isVisible());
        QVERIFY(!t->horizontalScrollBar()->isVisible());
        QCOMPARE(t->horizontalScrollBar()->maximum(), 0);
    }

    void existingObjectNameKept()
    {
        QWidget w;
        w.setObjectName(QStringLiteral("Calibrage2"));
        Ui::UIKep ui;
        ui.setupUi(&w);
        QCOMPARE(w.objectName(), QStringLiteral("Calibrage2"));
        QVERIFY(w.findChild<QPushButton*>("pushButton_Control"));
    }

    // The boxes follow the window: the picture's box takes the height the instructions leave.
    void resizingResizesTheBoxes()
    {
        FormWindow f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        int hauteur = 0;
        for (const QSize& size : {QSize(700, 700), QSize(1200, 900)}) {
            f.window.resize(size);
            QTRY_COMPARE_WITH_TIMEOUT(f.window.size(), size, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(f.ui.groupBox_Visualisation->width() > size.width() - 40,
                                     5000);
            QVERIFY(f.ui.groupBox_Operations->width() > size.width() - 40);
            QVERIFY(f.ui.groupBox_Visualisation->height() > hauteur);
            hauteur = f.ui.groupBox_Visualisation->height();
        }
    }

    void calibrationWindowUsesTheForm()
    {
        // The wizard window itself: no name given, so the form names it; its members are the
        // form's widgets.
        auto w = std::make_unique<UIKep>();
        QCOMPARE(w->objectName(), QStringLiteral("UIKep"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Calibrage"));
        QVERIFY(w->isWindow());
        QCOMPARE(w->lineEdit_FPS, w->findChild<QLineEdit*>("lineEdit_FPS"));
        for (const Placement& p : placements) {
            QWidget* c = w->findChild<QWidget*>(p.name);
            QVERIFY(c->parentWidget()->layout()->indexOf(c) >= 0);
        }
    }
};

ORVANE_TEST_MAIN(TestForm)
#include "test_form.moc"
