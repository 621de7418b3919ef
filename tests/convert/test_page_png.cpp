// SPDX-License-Identifier: GPL-3.0-or-later
// Pages as PNG pictures: the encoder keeps every pixel the toolkit's own writer keeps, and the
// renderer hands the pages over in page order however many are encoded at once.
#include "convert/page_png.h"
#include "convert/pdf_pages.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <poppler-qt6.h>

using namespace vellumark;

namespace {

// A picture whose rows and columns all differ, so that a sample taken from the wrong place (the
// row above, the pixel before) shows.
QImage pattern(QSize size, QImage::Format format) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(
                x, y,
                qRgba((x * 7 + y) % 256, (y * 13) % 256, (x * y) % 256, 255 - (x + 3 * y) % 200));
        }
    }
    return image.convertToFormat(format);
}

QImage decoded(const QByteArray& png) {
    QImage image;
    if (!image.loadFromData(png, "png")) return {};
    return image;
}

QByteArray toolkit_png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

}  // namespace

class PagePngTest : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

private slots:
    void the_pixels_are_those_of_the_toolkits_writer_data() {
        QTest::addColumn<QImage>("image");
        QTest::newRow("opaque, as poppler renders")
            << pattern(QSize(301, 77), QImage::Format_RGB32);
        QTest::newRow("with alpha") << pattern(QSize(64, 33), QImage::Format_ARGB32);
        QTest::newRow("premultiplied alpha")
            << pattern(QSize(50, 50), QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("24-bit") << pattern(QSize(17, 5), QImage::Format_RGB888);
        QTest::newRow("grey") << pattern(QSize(9, 40), QImage::Format_Grayscale8);
        QTest::newRow("one pixel") << pattern(QSize(1, 1), QImage::Format_RGB32);
        QImage white(1275, 1650, QImage::Format_RGB32);
        white.fill(Qt::white);
        white.setDotsPerMeterX(5906);  // 150 dpi
        white.setDotsPerMeterY(2953);
        QTest::newRow("a blank page, its resolution kept") << white;
    }

    void the_pixels_are_those_of_the_toolkits_writer() {
        QFETCH(QImage, image);
        const QImage ours = decoded(encode_page_png(image));
        const QImage theirs = decoded(toolkit_png(image));
        QVERIFY(!ours.isNull());
        QCOMPARE(ours.size(), image.size());
        QCOMPARE(ours.hasAlphaChannel(), image.hasAlphaChannel());
        QCOMPARE(ours.convertToFormat(QImage::Format_ARGB32),
                 theirs.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(ours.dotsPerMeterX(), image.dotsPerMeterX());
        QCOMPARE(ours.dotsPerMeterY(), image.dotsPerMeterY());
    }

    // More pages than there are processors, each of its own width: a page handed over out of
    // turn has the wrong size, and each must be poppler's rendering of its page, pixel for pixel.
    void pages_come_in_page_order_as_poppler_renders_them() {
        const QString path = temp_.filePath(QStringLiteral("widths.pdf"));
        const int pages = QThread::idealThreadCount() + 3;
        {
            QPdfWriter writer(path);
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QSizeF(100, 150), QPageSize::Point));
            QPainter painter(&writer);
            for (int i = 0; i < pages; ++i) {
                if (i > 0) {
                    writer.setPageSize(QPageSize(QSizeF(100 + 20 * i, 150), QPageSize::Point));
                    writer.newPage();
                }
                painter.drawText(QPointF(10, 40 + 5 * i), QStringLiteral("Page %1").arg(i + 1));
            }
        }

        std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        QVERIFY(document);
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        const QList<QByteArray> pngs = render_pages_as_png(path);
        QCOMPARE(pngs.size(), pages);
        for (int i = 0; i < pages; ++i) {
            const QImage expected =
                document->page(i)->renderToImage(PAGE_IMAGE_DPI, PAGE_IMAGE_DPI);
            const QImage page = decoded(pngs[i]);
            QCOMPARE(page.width(), qRound((100 + 20 * i) * PAGE_IMAGE_DPI / 72));
            QCOMPARE(page, expected.convertToFormat(page.format()));
        }
    }
};

QTEST_MAIN(PagePngTest)
#include "test_page_png.moc"
