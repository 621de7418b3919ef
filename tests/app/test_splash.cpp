// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/splash.h"

#include <QFile>
#include <QImage>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace vellumark;

namespace {

// Checks the splash by its pixels, taking nearly white ones as painted text. The tests turn the
// result of paint_splash() into an image, collect the rows that hold such pixels, then demand text
// in some bands and forbid it outside them. One test gives a splash.png that loads, one gives none
// or an unreadable one, and the last looks at the messages and the finished splash window. The
// limit of 200 per channel lies well above both backgrounds, (0, 0, 128) and (20, 20, 20), so
// these never count as text.
bool is_white(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200; }

// Rows holding at least one white pixel, i.e. painted text.
QList<int> text_rows(const QImage& image) {
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (is_white(image.pixel(x, y))) {
                rows << y;
                // One white pixel is enough, so each row is listed once and the list runs from top
                // to bottom.
                break;
            }
        }
    }
    return rows;
}

// Both ends of the band count. An empty list gives false, so this also proves that text was
// painted.
bool any_in(const QList<int>& rows, int top, int bottom) {
    return std::any_of(rows.begin(), rows.end(), [&](int y) { return y >= top && y <= bottom; });
}

// Gives true for an empty list, so it proves something only together with any_in().
bool all_in(const QList<int>& rows, const QList<QPair<int, int>>& bands) {
    return std::all_of(rows.begin(), rows.end(), [&](int y) {
        return std::any_of(bands.begin(), bands.end(),
                           [&](const auto& band) { return y >= band.first && y <= band.second; });
    });
}

}  // namespace

class TestSplash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void picture_splash_data();
    void picture_splash();
    void drawn_splash_data();
    void drawn_splash();
    void messages();
};

void TestSplash::picture_splash_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QByteArray>("format");  // what splash.png holds
    QTest::newRow("exact size, not scaled")
        << QSize(800, 600) << QSize(800, 600) << QByteArray("png");
    // The picture is scaled to fit 800 x 600 with its proportions kept: 1000 x 500 shrinks by 0.8
    // to 800 x 400, 400 x 300 doubles, and 900 x 900 is limited by the height to 600 x 600.
    QTest::newRow("wide, fitted") << QSize(1000, 500) << QSize(800, 400) << QByteArray("png");
    QTest::newRow("small, enlarged") << QSize(400, 300) << QSize(800, 600) << QByteArray("png");
    QTest::newRow("square") << QSize(900, 900) << QSize(600, 600) << QByteArray("png");
    // Passes only if the format is found from the contents, since the file name says PNG.
    QTest::newRow("a BMP under the name")
        << QSize(1000, 500) << QSize(800, 400) << QByteArray("bmp");
}

void TestSplash::picture_splash() {
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    QImage source(picture, QImage::Format_RGB32);
    source.fill(QColor(0, 0, 128));
    QVERIFY(source.save(dir.filePath("splash.png"), format.constData()));

    const QImage image = paint_splash(dir.path()).toImage();
    QCOMPARE(image.size(), shown);
    const int h = shown.height();
    const QList<int> rows = text_rows(image);
    QVERIFY(any_in(rows, 40, 100));
    // The lower band moves with the height of the picture: rows 300 to 350 for a height of 400,
    // rows 500 to 550 for 600.
    QVERIFY(any_in(rows, h - 100, h - 50));
    QVERIFY(all_in(rows, {{40, 100}, {h - 100, h - 50}}));
    // The picture shows through where nothing is painted.
    QCOMPARE(image.pixelColor(5, h / 2), QColor(0, 0, 128));
}

void TestSplash::drawn_splash_data() {
    QTest::addColumn<QByteArray>("file");  // contents of splash.png; null = no file
    QTest::newRow("no picture") << QByteArray();
    QTest::newRow("not an image") << QByteArray("this is not a picture");
}

void TestSplash::drawn_splash() {
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    // A null array writes no file at all, so the missing and the unreadable picture both have to
    // end in the same drawn splash.
    if (!file.isNull()) {
        QFile out(dir.filePath("splash.png"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    const QImage image = paint_splash(dir.path()).toImage();
    QCOMPARE(image.size(), QSize(800, 600));
    QCOMPARE(image.pixelColor(5, 5), QColor(20, 20, 20));

    const QList<int> rows = text_rows(image);
    QVERIFY(any_in(rows, 40, 100));
    QVERIFY(any_in(rows, 550, 600));
    // Figure: baselines 250..400; the underscores of the first and last lines sit on them.
    QVERIFY(any_in(rows, 245, 255));
    QVERIFY(any_in(rows, 395, 405));
    // The middle band leaves 25 rows above the first baseline at 250 for tall characters and 10
    // below the last one at 400.
    QVERIFY(all_in(rows, {{40, 100}, {225, 410}, {550, 600}}));
    // Figure text starts at x = 250: nothing painted left of it in the figure's rows.
    for (int y = 225; y <= 410; ++y) {
        for (int x = 0; x < 250; ++x) QVERIFY(!is_white(image.pixel(x, y)));
    }
}

void TestSplash::messages() {
    QCOMPARE(splash_messages(),
             (QStringList{"Starting Vellumark...", "Loading tools...", "Almost Ready!"}));
    QTemporaryDir dir;
    auto splash = create_splash(dir.path());
    QVERIFY(splash);
    // create_splash() is not asked to show the window here, so the flag can be read without a
    // visible splash.
    QVERIFY(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
