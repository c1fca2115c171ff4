#include "controls/stroke.h"

#include <QPainter>
#include <QtTest>

// A stroke drawn across another widget: shown on top, in its colour, without
// taking its area out of what the widget below paints.
class TestStroke : public QObject
{
    Q_OBJECT

private slots:
    void drawnOverTheWidgetBelow_data();
    void drawnOverTheWidgetBelow();
};

namespace {

// Fills itself with one colour, as an opaque picture would.
class Patch : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
};

} // namespace

void TestStroke::drawnOverTheWidgetBelow_data()
{
    QTest::addColumn<QRect>("line");  // in the parent, over a patch at 10,10 40x30
    QTest::newRow("vertical, one pixel wide") << QRect(25, 0, 1, 60);
    QTest::newRow("horizontal, two pixels high") << QRect(0, 20, 80, 2);
    QTest::newRow("crossing one corner") << QRect(45, 5, 10, 10);
}

void TestStroke::drawnOverTheWidgetBelow()
{
    QFETCH(QRect, line);
    QWidget parent;
    parent.resize(80, 60);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::green);
    parent.setPalette(palette);
    auto *below = new Patch(&parent);
    below->setGeometry(10, 10, 40, 30);
    auto *stroke = new Stroke(Qt::black, &parent);
    stroke->setGeometry(line);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    const QImage shown = parent.grab().toImage();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor expected = line.contains(x, y)                     ? QColor(Qt::black)
                                    : below->geometry().contains(x, y)      ? QColor(Qt::red)
                                                                            : QColor(Qt::green);
            QCOMPARE(shown.pixelColor(x, y), expected);
        }
    }
    // The widget below may paint all of itself in one rectangle: the stroke
    // is drawn after it rather than cut out of it.
    QCOMPARE(below->visibleRegion(), QRegion(below->rect()));
}

QTEST_MAIN(TestStroke)
#include "tst_stroke.moc"
