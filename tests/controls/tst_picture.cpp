/*
 * Grabs what a Picture paints, without showing a window, and compares pixels. Both tests feed it
 * the small pixmap from quarters(), whose colours tell which part landed where. The stretching
 * test runs once for each size and holds the grab against Qt's own smooth and fast scaling through
 * largestDifference(); the other changes pixmap and size on one widget and probes single pixels.
 */
#include "controls/picture.h"

#include <QPainter>
#include <QtTest>

// What a Picture shows: its pixmap stretched smoothly over the whole widget,
// following changes of pixmap and size.
class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void showsTheSmoothlyStretchedPixmap_data();
    void showsTheSmoothlyStretchedPixmap();
    void followsANewPixmapAndANewSize();

private:
    static QPixmap quarters(const QColor &topLeft);
    static int largestDifference(const QImage &a, const QImage &b);
};

// Four coloured quarters: stretching it shows hard edges when nearest-neighbour
// scaled and blended ones when smoothly scaled.
QPixmap TestPicture::quarters(const QColor &topLeft)
{
    // A new QImage has uninitialised pixels, so the four rectangles must cover all of it: two
    // columns of 20 by two rows of 15.
    QImage image(40, 30, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 15, topLeft);
    painter.fillRect(20, 0, 20, 15, Qt::white);
    painter.fillRect(0, 15, 20, 15, Qt::blue);
    painter.fillRect(20, 15, 20, 15, Qt::black);
    return QPixmap::fromImage(image);
}

// Finds the widest gap in a single colour channel at one pixel, leaving out alpha. The loops
// follow a's size, so b must be at least as large.
int TestPicture::largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue())});
        }
    }
    return largest;
}

void TestPicture::showsTheSmoothlyStretchedPixmap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("shrunk, as the snails") << QSize(13, 11);
    QTest::newRow("enlarged") << QSize(97, 53);
    QTest::newRow("stretched one way, squeezed the other") << QSize(120, 9);
}

void TestPicture::showsTheSmoothlyStretchedPixmap()
{
    QFETCH(QSize, size);
    const QPixmap source = quarters(Qt::red);
    Picture picture;
    picture.setPixmap(source);
    picture.resize(size);
    const QImage shown = picture.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), size);
    const QImage smooth = source.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage blocky = source.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A gap of up to 2 per channel still passes as smooth. The second check makes sure that this
    // size tells smooth from blocky scaling at all.
    QVERIFY2(largestDifference(shown, smooth) <= 2, "not the smoothly scaled pixmap");
    QVERIFY(largestDifference(shown, blocky) > 2);
}

void TestPicture::followsANewPixmapAndANewSize()
{
    Picture picture;
    picture.setPixmap(quarters(Qt::red));
    picture.resize(40, 30);
    QCOMPARE(picture.grab().toImage().pixelColor(5, 5), QColor(Qt::red));

    picture.setPixmap(quarters(Qt::green));
    QCOMPARE(picture.grab().toImage().pixelColor(5, 5), QColor(Qt::green));

    picture.resize(80, 60);
    const QImage shown = picture.grab().toImage();
    QCOMPARE(shown.size(), QSize(80, 60));
    // At 80 x 60 each quarter measures 40 x 30, so (30, 20) comes from (15, 10) of the pixmap and
    // is green. Drawn unstretched, that point would be black.
    QCOMPARE(shown.pixelColor(70, 50), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(30, 20), QColor(Qt::green));

    // Two pictures of the same pixmap and size show the same thing.
    Picture twin;
    twin.setPixmap(picture.pixmap());
    twin.resize(80, 60);
    QCOMPARE(twin.grab().toImage(), shown);
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
