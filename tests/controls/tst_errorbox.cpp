#include "controls/errorbox.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QtTest>

#include <algorithm>

// The box on its own, with wordings of no particular program: whatever is
// typed, the wording around it reads whole.
class TestErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void criticalBoxWithOneButton();
    void answeredByKeys_data();
    void answeredByKeys();
    void typedTextGivesWayInTheMiddle_data();
    void typedTextGivesWayInTheMiddle();
};

namespace {

const QChar Ellipsis(0x2026);

// The width one line of the box may take on this screen.
int lineWidth(const ErrorBox &box)
{
    return std::min(box.screen()->availableGeometry().width() * 2 / 3, 600);
}

} // namespace

void TestErrorBox::criticalBoxWithOneButton()
{
    ErrorBox box(QStringLiteral("Titel"), QStringLiteral("»%1« fehlt."), QStringLiteral("a.txt"));
    QCOMPARE(box.windowTitle(), QStringLiteral("Titel"));
    QCOMPARE(box.icon(), QMessageBox::Critical);
    QCOMPARE(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.textFormat(), Qt::PlainText);
    QCOMPARE(box.text(), QStringLiteral("»a.txt« fehlt."));
}

void TestErrorBox::answeredByKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Space, on the focused OK") << int(Qt::Key_Space);
}

// The box's one button answers it, whichever of these keys the player
// presses, with the box active as the platform makes it.
void TestErrorBox::answeredByKeys()
{
    QFETCH(int, key);
    ErrorBox box(QStringLiteral("Titel"), QStringLiteral("»%1« fehlt."), QStringLiteral("a.txt"));
    box.open();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTest::keyClick(box.windowHandle(), Qt::Key(key));
    QTRY_VERIFY(!box.isVisible());
    QCOMPARE(box.clickedButton(), box.button(QMessageBox::Ok));
}

void TestErrorBox::typedTextGivesWayInTheMiddle_data()
{
    QTest::addColumn<QString>("wording");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("elided");
    const QString around = QStringLiteral("Die Eingabe »%1« ist nicht erlaubt, bitte neu eingeben.");
    QTest::newRow("short text stays whole") << around << QStringLiteral("abc") << false;
    QTest::newRow("markup stays as typed") << around << QStringLiteral("<b>5</b> &amp; <br>") << false;
    QTest::newRow("placeholders in the typed text stay as typed") << around << QStringLiteral("%1 %2 %L1") << false;
    QTest::newRow("empty text") << around << QString() << false;
    QTest::newRow("long text without blanks") << around << QString(5000, QLatin1Char('W')) << true;
    QTest::newRow("long text with blanks") << around << QStringLiteral("ein Wort ").repeated(500) << true;
    QTest::newRow("long text with different ends")
        << around << QStringLiteral("Anfang") + QString(3000, QLatin1Char('x')) + QStringLiteral("Ende") << true;
    QTest::newRow("wording only after the text") << QStringLiteral("%1 ist falsch.") << QString(3000, QLatin1Char('i'))
                                                 << true;
    QTest::newRow("wording wider than a line")
        << QStringLiteral("Vorne steht ein sehr langer Satz, der allein schon mehr Platz braucht, als eine Zeile "
                          "des Kastens hat, »%1«, und hinten ebenso einer, der nicht gekürzt werden darf.")
        << QString(3000, QLatin1Char('M')) << true;
}

void TestErrorBox::typedTextGivesWayInTheMiddle()
{
    QFETCH(QString, wording);
    QFETCH(QString, typed);
    QFETCH(bool, elided);
    ErrorBox box(QStringLiteral("Titel"), wording, typed);
    const QString text = box.text();

    // Whatever was typed, the box fits the screen it opens on, with its OK
    // button on it: a text that cannot wrap would otherwise push it past the
    // edge.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QRect screen = box.screen()->availableGeometry();
    const QAbstractButton *ok = box.button(QMessageBox::Ok);
    const QRect okOnScreen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    const auto where = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(screen.contains(box.frameGeometry()), qPrintable(where(box.frameGeometry()) + " on " + where(screen)));
    QVERIFY(ok->isVisible());
    QVERIFY2(screen.contains(okOnScreen), qPrintable(where(okOnScreen) + " on " + where(screen)));

    // The wording stands whole on both sides of the typed text.
    const qsizetype at = wording.indexOf(QStringLiteral("%1"));
    const QString before = wording.left(at), after = wording.mid(at + 2);
    QVERIFY2(text.startsWith(before), qPrintable(text));
    QVERIFY2(text.endsWith(after), qPrintable(text));
    const QString shown = text.mid(before.size(), text.size() - before.size() - after.size());

    if (!elided) {
        QCOMPARE(shown, typed);
        return;
    }
    // One ellipsis, with a start and an end of the typed text around it.
    QCOMPARE(shown.count(Ellipsis), 1);
    const QString head = shown.section(Ellipsis, 0, 0), tail = shown.section(Ellipsis, 1, 1);
    QVERIFY2(!head.isEmpty() && typed.startsWith(head), qPrintable(shown));
    QVERIFY2(!tail.isEmpty() && typed.endsWith(tail), qPrintable(shown));
    // What is left of it fits one line beside the wording; at least a third of
    // a line, when the wording takes up more. Qt's middle elision keeps as
    // many characters after the ellipsis as before it, so it may leave out
    // one more on each side than the room would hold: in Liberation Mono, all
    // that fontconfig offers for the box's sans-serif font where the run
    // group's fonts are the only ones, a room of 177 pixels held 11 + 11 W of
    // 7.2 pixels around the ellipsis, 165 pixels.
    const QFontMetrics metrics(box.font());
    const int width = metrics.horizontalAdvance(shown);
    QVERIFY2(width <= lineWidth(box), qPrintable(QString::number(width)));
    QVERIFY2(width >= lineWidth(box) / 3 - 2 * metrics.maxWidth(),
             qPrintable(QStringLiteral("%1 in %2").arg(width).arg(QFontInfo(box.font()).family())));
}

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
