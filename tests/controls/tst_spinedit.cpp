#include "activation.h"
#include "contrast.h"
#include "controls/spinedit.h"
#include "rules/wholenumber.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>

// Stands between a widget and the style that draws it, whichever that is,
// and keeps the palette of every spin box it is asked to draw.
class DrawnPalettes : public QProxyStyle
{
public:
    explicit DrawnPalettes(QStyle *drawing) : QProxyStyle(drawing) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (control == CC_SpinBox)
            palettes.append(option->palette);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    mutable QList<QPalette> palettes;
};

class TestSpinEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepping_data();
    void stepping();
    void spinButtonsStepOnce();
    void heldButtonRepeatsAfterDelay();
    void boundsOnlyWhenTheyDiffer();
    void typing_data();
    void typing();
    void pastedTextIsNotFiltered();
    void editsTellTheNewValue_data();
    void editsTellTheNewValue();
    void valueOfText_data();
    void valueOfText();
    void repaintsDrawWithOnePalette();
    void arrowsStandOutFromTheirButtons_data();
    void arrowsStandOutFromTheirButtons();

private:
    SpinEdit *m_edit = nullptr;
};

void TestSpinEdit::init()
{
    m_edit = new SpinEdit;
    m_edit->setTextReader([](const QString &text) { return rules::parseWholeNumber(text.toStdString()); });
    m_edit->setIncrement(100);
    m_edit->setRange(0, 0);
    m_edit->setGeometry(100, 100, 65, 22);
    m_edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_edit));
    m_edit->setFocus();
}

void TestSpinEdit::cleanup()
{
    delete m_edit;
    m_edit = nullptr;
}

void TestSpinEdit::stepping_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("end");
    QTest::newRow("up from the default") << "100" << int(Qt::Key_Up) << 1 << "200";
    QTest::newRow("down to zero") << "100" << int(Qt::Key_Down) << 1 << "0";
    QTest::newRow("down below zero, never clamped") << "100" << int(Qt::Key_Down) << 3 << "-200";
    QTest::newRow("letters count as zero") << "abc" << int(Qt::Key_Up) << 1 << "100";
    QTest::newRow("empty counts as zero") << "" << int(Qt::Key_Down) << 1 << "-100";
    QTest::newRow("hex text steps from its value") << "$10" << int(Qt::Key_Up) << 1 << "116";
    QTest::newRow("stops at the top, no wrap") << "2147483600" << int(Qt::Key_Up) << 3 << "2147483647";
    QTest::newRow("stops at the bottom, no wrap") << "-2147483600" << int(Qt::Key_Down) << 3 << "-2147483648";
    QTest::newRow("comes back from the top") << "2147483647" << int(Qt::Key_Down) << 1 << "2147483547";
}

void TestSpinEdit::stepping()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(QString, end);
    m_edit->setText(start);
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(m_edit, Qt::Key(key));
    QCOMPARE(m_edit->text(), end);
}

void TestSpinEdit::spinButtonsStepOnce()
{
    m_edit->setText(QStringLiteral("100"));
    QSignalSpy changes(m_edit, &SpinEdit::valueChanged);
    const QPoint up(m_edit->width() - 4, 4);
    const QPoint down(m_edit->width() - 4, m_edit->height() - 4);

    QTest::mouseClick(m_edit, Qt::LeftButton, {}, up);
    QCOMPARE(m_edit->text(), QStringLiteral("200"));
    QTest::mouseClick(m_edit, Qt::LeftButton, {}, down);
    QTest::mouseClick(m_edit, Qt::LeftButton, {}, down);
    QCOMPARE(m_edit->text(), QStringLiteral("0"));

    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.at(0).at(0).toInt(), 200);
    QCOMPARE(changes.at(2).at(0).toInt(), 0);
}

// Runs the event loop until a timer started now fires. Timers fire in the
// order they fall due, so one started after the spin box's own comes after
// every step due before it, however late a busy machine serves them.
static void holdFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(std::max<qint64>(ms, 0)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void TestSpinEdit::heldButtonRepeatsAfterDelay()
{
    m_edit->setText(QStringLiteral("100"));
    QSignalSpy steps(m_edit, &SpinEdit::valueChanged);
    // When each step came, in milliseconds from just before the press.
    QElapsedTimer held;
    QList<qint64> at;
    connect(m_edit, &SpinEdit::valueChanged, this, [&] { at.append(held.elapsed()); });
    QStyleOptionSpinBox option;
    option.initFrom(m_edit);
    option.rect = m_edit->rect();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
    option.buttonSymbols = m_edit->buttonSymbols();
    option.frame = m_edit->hasFrame();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = m_edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, m_edit);
    QVERIFY(!up.isEmpty());

    // Through the window, as the platform delivers a real press: the spin
    // box then sees the button held until the release arrives the same way.
    QWindow *window = m_edit->windowHandle();
    QVERIFY(window);
    held.start();
    QTest::mousePress(window, Qt::LeftButton, {}, up.center());
    QCOMPARE(steps.count(), 1);  // the press itself steps once

    // The first repeat comes 400 ms after the press, then one every 100 ms.
    // A timer may fire 5 % early and any amount late: each step is waited for
    // until after it was due at the latest, and its time must not lie before
    // the earliest it could come; the delays Qt's own styles hold a button
    // with (500 and 150 ms) lie outside both.
    holdFor(440 - held.elapsed());
    QVERIFY2(at.size() >= 2, "no repeat 440 ms after the press");
    QVERIFY2(at[1] >= 370, qPrintable(QStringLiteral("first repeat %1 ms after the press").arg(at[1])));
    holdFor(at[1] + 130 - held.elapsed());
    QVERIFY2(at.size() >= 3, "no second repeat 130 ms after the first");
    QVERIFY2(at[2] - at[1] >= 85, qPrintable(QStringLiteral("second repeat %1 ms after the first").arg(at[2] - at[1])));

    holdFor(1000 - held.elapsed());
    const qsizetype stepped = steps.count();
    QTest::mouseRelease(window, Qt::LeftButton, {}, up.center());
    QCOMPARE(m_edit->text(), QString::number(100 + 100 * stepped));

    // Released, it stops.
    holdFor(300);
    QCOMPARE(steps.count(), stepped);
}

void TestSpinEdit::boundsOnlyWhenTheyDiffer()
{
    m_edit->setRange(0, 500);
    m_edit->setValue(900);
    QCOMPARE(m_edit->text(), QStringLiteral("500"));
    m_edit->setText(QStringLiteral("-7"));
    QCOMPARE(m_edit->value(), 0);
    m_edit->setText(QStringLiteral("nonsense"));
    QCOMPARE(m_edit->value(), 0);

    m_edit->setRange(0, 0);
    m_edit->setValue(-900);
    QCOMPARE(m_edit->text(), QStringLiteral("-900"));
    QCOMPARE(m_edit->value(), -900);
}

void TestSpinEdit::typing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("digits") << "1234567890" << "1234567890";
    QTest::newRow("signs") << "+-" << "+-";
    QTest::newRow("decimal separator") << "1" + QLocale().decimalPoint() + "5" << "1" + QLocale().decimalPoint() + "5";
    QTest::newRow("letters refused") << "1a2b" << "12";
    QTest::newRow("dollar and blank refused") << "$ 5" << "5";
    QTest::newRow("euro sign refused") << QString::fromUtf8("5\u20ac") << "5";
}

void TestSpinEdit::typing()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    m_edit->setText(QString());
    // Sent as key events that carry their text, so that non-ASCII keys work too.
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, m_edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(m_edit->text(), text);
}

void TestSpinEdit::pastedTextIsNotFiltered()
{
    QApplication::clipboard()->setText(QStringLiteral("12abc"));
    m_edit->setText(QString());
    QTest::keySequence(m_edit, QKeySequence::Paste);
    QCOMPARE(m_edit->text(), QStringLiteral("12abc"));

    // Backspace is an editing key, not typed text.
    QTest::keyClick(m_edit, Qt::Key_Backspace);
    QCOMPARE(m_edit->text(), QStringLiteral("12ab"));

    // Enter is refused: the text stays and no value is taken from it.
    QSignalSpy finished(m_edit, &QAbstractSpinBox::editingFinished);
    QTest::keyClick(m_edit, Qt::Key_Return);
    QCOMPARE(m_edit->text(), QStringLiteral("12ab"));
    QCOMPARE(finished.count(), 0);
}

void TestSpinEdit::editsTellTheNewValue_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("top");  // the upper bound, the lower being 0; 0 for none
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QList<int>>("told");
    QTest::newRow("each digit typed") << "" << 0 << 0 << "250" << "" << QList<int>{2, 25, 250};
    QTest::newRow("a digit added") << "100" << 0 << 0 << "5" << "" << QList<int>{1005};
    QTest::newRow("a sign alone is no number yet") << "" << 0 << 0 << "-7" << "" << QList<int>{-7};
    QTest::newRow("the same value again") << "0" << 0 << 0 << "0" << "" << QList<int>{};
    QTest::newRow("backspaces, then emptied")
        << "100" << 0 << 3 << "1" << "" << QList<int>{10, 1};
    QTest::newRow("within the bounds") << "100" << 500 << 0 << "99" << "" << QList<int>{500};
    QTest::newRow("pasted hex") << "" << 0 << 0 << "" << "$20" << QList<int>{32};
    QTest::newRow("pasted letters") << "" << 0 << 0 << "" << "abc" << QList<int>{};
}

void TestSpinEdit::editsTellTheNewValue()
{
    QFETCH(QString, start);
    QFETCH(int, top);
    QFETCH(int, backspaces);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QList<int>, told);
    m_edit->setRange(0, top);
    m_edit->setText(start);
    QSignalSpy changes(m_edit, &SpinEdit::valueChanged);
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(m_edit, Qt::Key_Backspace);
    QTest::keyClicks(m_edit, typed);
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        QTest::keySequence(m_edit, QKeySequence::Paste);
    }
    QList<int> heard;
    for (const QList<QVariant> &change : changes)
        heard.append(change.at(0).toInt());
    QCOMPARE(heard, told);
    if (!told.isEmpty())
        QCOMPARE(m_edit->value(), told.last());
}

void TestSpinEdit::valueOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("number") << "815" << 815;
    QTest::newRow("blanks and hex") << "  $20" << 32;
    QTest::newRow("empty is the minimum") << "" << 0;
    QTest::newRow("garbage is the minimum") << "1.5" << 0;
}

void TestSpinEdit::valueOfText()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    m_edit->setText(text);
    QCOMPARE(m_edit->value(), value);
}

// Styles file what they draw in QPixmapCache under the palette's cacheKey(), so
// a field that handed them a new palette on each paint would fill the cache
// with pixmaps never used again: in a long game, every time help disabled and
// enabled the window. A palette the field is given must still reach them.
void TestSpinEdit::repaintsDrawWithOnePalette()
{
    // Takes over the style the field draws with, and goes with the field.
    auto *drawn = new DrawnPalettes(m_edit->style());
    drawn->setParent(m_edit);
    m_edit->setStyle(drawn);

    for (int i = 0; i < 3; ++i)
        m_edit->repaint();
    m_edit->setEnabled(false);
    m_edit->repaint();
    m_edit->setEnabled(true);
    m_edit->repaint();
    // The field may paint more often than asked, never less.
    QVERIFY(drawn->palettes.size() >= 5);
    const auto keys = [&] {
        QSet<qint64> keys;
        for (const QPalette &palette : std::as_const(drawn->palettes))
            keys.insert(palette.cacheKey());
        return keys;
    };
    QCOMPARE(keys().size(), 1);
    const qint64 first = drawn->palettes.constFirst().cacheKey();

    QPalette reddish = m_edit->palette();
    reddish.setColor(QPalette::ButtonText, QColor(200, 0, 0));
    m_edit->setPalette(reddish);
    drawn->palettes.clear();
    m_edit->repaint();
    m_edit->repaint();
    QVERIFY(drawn->palettes.size() >= 2);
    QCOMPARE(keys().size(), 1);
    QVERIFY(drawn->palettes.constFirst().cacheKey() != first);
    QCOMPARE(drawn->palettes.constFirst().color(QPalette::Active, QPalette::ButtonText), QColor(200, 0, 0));
}

namespace {

// What a desktop theme hands Qt for every widget, as Qt 6.8's GTK theme
// reads it from Adwaita: like GTK, it greys the window text of a window in
// the background (GTK's "backdrop" colour), but not the text on buttons.
QPalette themePalette(const QString &name)
{
    const bool dark = name == QLatin1String("dark");
    const QColor ground = dark ? QColor(0x32, 0x32, 0x32) : QColor(0xfa, 0xf9, 0xf8);
    const QColor text = dark ? QColor(0xff, 0xff, 0xff) : QColor(0x00, 0x00, 0x00);
    const QColor backdropText = dark ? QColor(0x91, 0x91, 0x90) : QColor(0x92, 0x95, 0x95);
    const QColor disabledText = dark ? QColor(0x98, 0x98, 0x98) : QColor(0x7d, 0x7c, 0x7c);
    QPalette palette(text, ground, ground.lighter(125), ground.darker(125), ground.lighter(113), text, ground);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, backdropText);
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

} // namespace

// Fusion, the style both Debian releases give the game under GTK, draws the
// arrows in the window text colour on the buttons' face; Windows' own style
// draws the buttons as the system's theme has them. The field's arrows
// must stand out from their buttons in the front window and behind another
// one, under a dark and a light theme, also when the theme changes while the
// field is open.
void TestSpinEdit::arrowsStandOutFromTheirButtons_data()
{
    // The field opens under the first theme; the desktop switches to the
    // others while it is open.
    QTest::addColumn<QStringList>("themes");
    QTest::addColumn<bool>("inFront");
    QTest::newRow("dark theme, window in front") << QStringList{"dark"} << true;
    QTest::newRow("dark theme, another window in front") << QStringList{"dark"} << false;
    QTest::newRow("light theme, another window in front") << QStringList{"light"} << false;
    QTest::newRow("switched from dark to light, another window in front") << QStringList{"dark", "light"} << false;
    QTest::newRow("switched from light to dark, another window in front") << QStringList{"light", "dark"} << false;
}

void TestSpinEdit::arrowsStandOutFromTheirButtons()
{
    QFETCH(QStringList, themes);
    QFETCH(bool, inFront);
    // The style the platform gives the game, which is what its players see:
    // Windows' own, as Qt draws it, on Windows, and Fusion on the Linux
    // desktops and offscreen. Only a style chosen by hand (-style,
    // QT_STYLE_OVERRIDE) would take its place.
    const QString platformStyle =
        QGuiApplication::platformName() == QLatin1String("windows") ? QStringLiteral("windowsvista") : QStringLiteral("fusion");
    QVERIFY2(QApplication::style()->name().compare(platformStyle, Qt::CaseInsensitive) == 0,
             qPrintable(QStringLiteral("the field is drawn by %1, not %2").arg(QApplication::style()->name(), platformStyle)));
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    // The application hands a new palette on to its widgets a turn of the
    // event loop later.
    const auto switchTo = [](const QString &theme, QWidget *field) {
        const QPalette palette = themePalette(theme);
        QApplication::setPalette(palette);
        QTRY_COMPARE(field->palette().color(QPalette::Active, QPalette::Button), palette.color(QPalette::Button));
    };

    QWidget other;
    other.setGeometry(300, 100, 40, 40);
    switchTo(themes.constFirst(), &other);
    if (QTest::currentTestFailed())
        return;
    SpinEdit field;
    field.setGeometry(100, 100, 65, 22);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    for (const QString &theme : themes.sliced(1)) {
        switchTo(theme, &field);
        if (QTest::currentTestFailed())
            return;
    }

    other.show();
    QWidget *front = inFront ? static_cast<QWidget *>(&field) : &other;
    QVERIFY(activateUntilActive(front));
    // Windows tells the window that lost its place in front in a message
    // of its own, after the one to the window that took it.
    QTRY_COMPARE(field.isActiveWindow(), inFront);

    QStyleOptionSpinBox option;
    option.initFrom(&field);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.buttonSymbols = field.buttonSymbols();
    option.frame = field.hasFrame();
    // In device pixels, which a scaled screen has more of than the field has
    // of its own.
    const QImage shot = field.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.devicePixelRatio();
    QCOMPARE(shot.size(), (QSizeF(field.size()) * ratio).toSize());
    for (const auto button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRectF logical = field.style()->subControlRect(QStyle::CC_SpinBox, &option, button, &field);
        const QRect box = QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() & shot.rect();
        QVERIFY(!box.isEmpty());
        const double strongest = contrast::strongest(shot, box);
        QVERIFY2(strongest >= contrast::ForGraphics,
                 qPrintable(QStringLiteral("%1 arrow: contrast %2 with its button, below %3")
                                .arg(button == QStyle::SC_SpinBoxUp ? QStringLiteral("up") : QStringLiteral("down"))
                                .arg(strongest, 0, 'f', 2)
                                .arg(contrast::ForGraphics)));
    }
}

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
