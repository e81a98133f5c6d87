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

struct Placement {
    const char* name;
    const char* className;
    const char* parent;
    QRect geometry;
};

// Creation order is also stacking order among siblings.
const Placement placements[] = {
    {"groupBox_Visualisation", "QGroupBox", "UIKep", QRect(0, 0, 671, 511)},
    {"groupBox_Operations", "QGroupBox", "UIKep", QRect(0, 510, 671, 111)},
    {"progressBar_Seuil", "QProgressBar", "groupBox_Operations", QRect(440, 80, 221, 21)},
    {"line_FPS", "QLineEdit", "groupBox_Operations", QRect(540, 50, 51, 23)},
    {"lineEdit_FPS", "QLineEdit", "groupBox_Operations", QRect(600, 50, 61, 23)},
    {"pushButton_Control", "QPushButton", "groupBox_Operations", QRect(440, 50, 91, 24)},
    {"textBrowser_Control", "QTextBrowser", "groupBox_Operations", QRect(10, 20, 421, 57)},
    {"pushButton_Rotation", "QPushButton", "groupBox_Operations", QRect(440, 20, 91, 24)},
    {"comboBox_Heuristique", "QComboBox", "groupBox_Operations", QRect(540, 20, 121, 22)},
    {"comboBox_Etape", "QComboBox", "groupBox_Operations", QRect(10, 80, 161, 22)},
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
        QCOMPARE(f.window.size(), QSize(677, 627));
        QVERIFY(f.window.layout() == nullptr);
    }

    void widgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        for (const Placement& p : placements)
            QTest::newRow(p.name) << QString::fromLatin1(p.name) << QString::fromLatin1(p.className)
                                  << QString::fromLatin1(p.parent) << p.geometry;
    }

    void widgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);

        FormWindow f;
        QWidget* w = f.window.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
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
        QCOMPARE(f.ui.groupBox_Operations->title(), QStringLiteral("Console"));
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

    void progressBarShowsNoPercentage()
    {
        FormWindow f;
        QProgressBar* bar = f.ui.progressBar_Seuil;
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QVERIFY(!bar->isTextVisible());

        // The bar as drawn must equal the same bar with no text at all.
        QProgressBar reference;
        reference.setGeometry(bar->geometry());
        reference.setFormat(QString());
        for (int value : {0, 37, 100}) {
            bar->setValue(value);
            reference.setValue(value);
            QCOMPARE(render(bar), render(&reference));
        }
        // And a visible text would have shown in that picture.
        bar->setTextVisible(true);
        bar->setValue(37);
        QVERIFY(render(bar) != render(&reference));
    }

    void instructionTextWraps()
    {
        FormWindow f;
        QTextBrowser* t = f.ui.textBrowser_Control;
        QCOMPARE(t->frameShape(), QFrame::NoFrame);
        QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));

        t->setPlainText(QStringLiteral("court"));
        QTRY_VERIFY_WITH_TIMEOUT(!t->verticalScrollBar()->isVisible(), 5000);
        QVERIFY(!t->horizontalScrollBar()->isVisible());

        // One very long line: it wraps, so only the vertical bar may appear.
        t->setPlainText(QString(QStringLiteral("mot ")).repeated(300));
        QTRY_VERIFY_WITH_TIMEOUT(t->verticalScrollBar()->isVisible(), 5000);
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

    void resizingKeepsWidgetsInPlace()
    {
        FormWindow f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        for (const QSize& size : {QSize(1200, 900), QSize(300, 200), QSize(677, 627)}) {
            f.window.resize(size);
            QTRY_COMPARE_WITH_TIMEOUT(f.window.size(), size, 5000);
            for (const Placement& p : placements) {
                QWidget* w = f.window.findChild<QWidget*>(p.name);
                QCOMPARE(w->geometry(), p.geometry);
            }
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
        for (const Placement& p : placements)
            QCOMPARE(w->findChild<QWidget*>(p.name)->geometry(), p.geometry);
    }
};

ORVANE_TEST_MAIN(TestForm)
#include "test_form.moc"
