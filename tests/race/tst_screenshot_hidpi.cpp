/*
 * Takes screenshots of the race window at a device pixel ratio of 2 and checks size, colours,
 * captions, snail pictures and track lines in device pixels. A window is started before each test
 * and stopped after it, so a click in one test does not carry over to the next. Most tests wait
 * with a condition until the screen shows what they look for, save that image, and then run the
 * real checks on it. Expected places are logical coordinates doubled, either written out or worked
 * out from a widget.
 */
#include "formfixture.h"
#include "expectedcolours.h"
#include "screenshots.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Runs on a real X server (xvfb-run) with QT_SCALE_FACTOR=2: the fixed pixel
// layout must come out twice as large, nothing cut off, the snails smooth.
class TestScreenshotHiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowIsTwiceAsLarge();
    void backgroundAtKnownPoints_data();
    void backgroundAtKnownPoints();
    void captionsFitTheirButtons_data();
    void captionsFitTheirButtons();
    void snailsAreSmooth();
    void trackLinesAreTwoPixelsWide();

private:
    // A widget's rectangle in device pixels of the screenshot.
    QRect devicePixels(const QWidget *widget) const;

    WindowsPerTest<> m_form{Help::Without};
    // Read again in init() for each started window; devicePixels() depends on it.
    qreal m_ratio = 1;
};

void TestScreenshotHiDpi::initTestCase()
{
    // When a check here fails, QtTest runs none of the tests, so none is judged on another
    // platform or at another scale.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
}

void TestScreenshotHiDpi::init()
{
    QVERIFY(m_form.start());
    m_ratio = m_form->devicePixelRatio();
}

void TestScreenshotHiDpi::cleanup()
{
    m_form.stop();
}

QRect TestScreenshotHiDpi::devicePixels(const QWidget *widget) const
{
    // mapTo() gives the position relative to the window whatever parents lie between, which is
    // also the origin of the screenshot.
    const QRect logical(widget->mapTo(m_form.get(), QPoint(0, 0)), widget->size());
    // Corner and size are scaled separately, as scaling QRect's inclusive right and bottom would
    // lose a pixel: a 49x49 label becomes 98x98.
    return QRect((QPointF(logical.topLeft()) * m_ratio).toPoint(), (QSizeF(logical.size()) * m_ratio).toSize());
}

void TestScreenshotHiDpi::windowIsTwiceAsLarge()
{
    QCOMPARE(m_ratio, 2.0);
    QCOMPARE(m_form->size(), QSize(744, 552));
    const QImage shot = grabScreen(m_form.get());
    saveScreenshot(shot, QStringLiteral("hidpi-race-start"));
    QCOMPARE(shot.size(), QSize(1488, 1104));
}

void TestScreenshotHiDpi::backgroundAtKnownPoints_data()
{
    QTest::addColumn<QPoint>("at");  // device pixels
    QTest::addColumn<QColor>("colour");
    QTest::newRow("top left corner") << QPoint(2, 2) << expected::Green;
    // The image ends at 1487,1103, so this point lies two pixels inside the corner.
    QTest::newRow("bottom right corner") << QPoint(1485, 1101) << expected::Green;
    QTest::newRow("empty track") << QPoint(600, 400) << expected::Green;
    QTest::newRow("right of the bets") << QPoint(1200, 800) << expected::Green;
    QTest::newRow("between the money fields and the bottom") << QPoint(1400, 900) << expected::Green;
    // Logical corner 105,336 doubled and moved two pixels inwards: 212,674.
    QTest::newRow("message line, left end") << QPoint(2 * 105 + 2, 2 * 336 + 2) << expected::Yellow;
    QTest::newRow("message line, right end") << QPoint(2 * 467 - 3, 2 * 349 - 3) << expected::Yellow;
    QTest::newRow("result box of lane 5, far corner") << QPoint(2 * (480 + 105) - 2, 2 * (472 + 13) - 2)
                                                      << expected::Yellow;
}

void TestScreenshotHiDpi::backgroundAtKnownPoints()
{
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    // Waits for the same colour that is compared below; the comparison then reports both colours
    // if they differ.
    const QImage shot = grabScreenWhen(m_form.get(), [&](const QImage &s) { return s.pixelColor(at) == colour; });
    saveScreenshot(shot, QStringLiteral("hidpi-background"));
    QCOMPARE(shot.pixelColor(at), colour);
}

void TestScreenshotHiDpi::captionsFitTheirButtons_data()
{
    QTest::addColumn<QString>("button");
    // These are object names, which findChild() looks up; each becomes a row of its own, so a
    // failure names its button.
    for (const char *name : {"Button1", "Button2", "Button3", "Button5", "Button6", "Button8", "Button11"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The caption's ink lies inside the button's face with room to spare on
// every side: a caption wider or taller than its button would be clipped at
// the face's edge.
void TestScreenshotHiDpi::captionsFitTheirButtons()
{
    QFETCH(QString, button);
    auto *widget = m_form->findChild<QPushButton *>(button);
    QVERIFY(widget && widget->isVisible());
    // Leaves out four device pixels on each side, so that a dark frame is not counted as ink.
    const QRect face = devicePixels(widget).adjusted(4, 4, -4, -4);
    // The caption's ink: everything clearly darker than the face.
    const auto ink = [&face](const QImage &shot) {
        // The face colour is sampled at the left edge, halfway down, rather than assumed, so the
        // search works with whatever colour the style paints.
        const QColor background = shot.pixelColor(face.left() + 1, face.center().y());
        // Starts as a null rectangle and grows to the bounding box of the dark pixels; it stays
        // empty if there are none, which is what the wait below tests.
        QRect found;
        for (int y = face.top(); y <= face.bottom(); ++y) {
            for (int x = face.left(); x <= face.right(); ++x) {
                // The margin of 40 grey levels skips faint smoothed edges: on a face of 240 only
                // pixels below 200 count.
                if (qGray(shot.pixel(x, y)) < qGray(background.rgb()) - 40)
                    found |= QRect(x, y, 1, 1);
            }
        }
        return found;
    };
    const auto where = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QImage shot = grabScreenWhen(m_form.get(), [&](const QImage &s) { return !ink(s).isEmpty(); });
    saveScreenshot(shot, QStringLiteral("hidpi-buttons"));
    const QRect caption = ink(shot);
    QVERIFY2(!caption.isEmpty(), "no caption drawn");
    // Ink is searched only within the face, so a clipped caption cannot stick out; it shows by
    // reaching the two pixels along the edge instead.
    QVERIFY2(face.adjusted(2, 2, -2, -2).contains(caption),
             qPrintable("caption ink " + where(caption) + " touches the face " + where(face)));
    // Text drawn at twice the size: taller than the 11 pixel font at 1x.
    QVERIFY2(caption.height() > 11, qPrintable(QString::number(caption.height())));
}

// The 190x212 picture is stretched to 98x98 device pixels. Drawn smoothly,
// it matches a smooth scaling of the source; drawn blocky, it would match
// a nearest-neighbour scaling instead.
void TestScreenshotHiDpi::snailsAreSmooth()
{
    const QImage source = m_form->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    // Mean distance per pixel of the snail shown in box to a smooth and to a
    // blocky scaling of the source.
    const auto distances = [&source](const QImage &shot, const QRect &box) {
        // Both scalings get exactly the size of the box, ignoring the aspect ratio, so that the
        // same x and y mean the same spot in all three images.
        const QImage smooth = source.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage blocky = source.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QImage shown = shot.copy(box);
        double toSmooth = 0, toBlocky = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb p = shown.pixel(x, y);
                const QRgb s = smooth.pixel(x, y);
                const QRgb b = blocky.pixel(x, y);
                // Adds up the differences of the three channels, 0 to 765 per pixel.
                toSmooth += std::abs(qRed(p) - qRed(s)) + std::abs(qGreen(p) - qGreen(s)) + std::abs(qBlue(p) - qBlue(s));
                toBlocky += std::abs(qRed(p) - qRed(b)) + std::abs(qGreen(p) - qGreen(b)) + std::abs(qBlue(p) - qBlue(b));
            }
        }
        const double pixels = shown.width() * shown.height();
        return std::pair{toSmooth / pixels, toBlocky / pixels};
    };
    const auto smoothAndNotBlocky = [](std::pair<double, double> d) {
        // Below 3 means about one level per channel. The second condition demands a clear gap: at
        // 2.0 to smooth, blocky must exceed 6.0. If both were 0 it fails, since the two scalings
        // could not be told apart.
        return d.first < 3 && d.second > 3 * d.first;
    };
    // The wait looks at the first lane only; the loop below checks every lane in that same image.
    const QImage shot = grabScreenWhen(m_form.get(), [&](const QImage &s) {
        return smoothAndNotBlocky(distances(s, devicePixels(m_form->lanes[0])));
    });
    saveScreenshot(shot, QStringLiteral("hidpi-snails"));
    for (int k = 0; k < rules::Lanes; ++k) {
        const QRect box = devicePixels(m_form->lanes[k]);
        QCOMPARE(box.size(), QSize(98, 98));
        const auto d = distances(shot, box);
        QVERIFY2(smoothAndNotBlocky(d), qPrintable(QStringLiteral("lane %1: to smooth %2, to blocky %3")
                                                       .arg(k + 1)
                                                       .arg(d.first)
                                                       .arg(d.second)));
    }
}

void TestScreenshotHiDpi::trackLinesAreTwoPixelsWide()
{
    m_form->Button3Click();
    // Logical row 200, a height at which both lines are crossed.
    const int y = 2 * 200;
    const QImage shot = grabScreenWhen(m_form.get(), [y](const QImage &s) {
        return s.pixelColor(2 * StartLineX, y) == expected::TrackLine;
    });
    saveScreenshot(shot, QStringLiteral("hidpi-lines"));
    for (const int x : {StartLineX, FinishLineX}) {
        // Logical column x covers device columns 2x and 2x + 1. For x = 100 that is 200 and 201,
        // so 199 and 202 must show the background.
        QCOMPARE(shot.pixelColor(2 * x, y), expected::TrackLine);
        QCOMPARE(shot.pixelColor(2 * x + 1, y), expected::TrackLine);
        QCOMPARE(shot.pixelColor(2 * x - 1, y), expected::Green);
        QCOMPARE(shot.pixelColor(2 * x + 2, y), expected::Green);
    }
    // LineBottom is the last logical row of the line, so its second device row is still line
    // colour and the next one is background.
    QCOMPARE(shot.pixelColor(2 * FinishLineX, 2 * LineBottom + 1), expected::TrackLine);
    QCOMPARE(shot.pixelColor(2 * FinishLineX, 2 * LineBottom + 2), expected::Green);
}

// Creates the application object before the test object, so m_form is constructed with an
// application in place.
QTEST_MAIN(TestScreenshotHiDpi)
#include "tst_screenshot_hidpi.moc"
