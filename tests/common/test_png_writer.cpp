// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG writer on its own: every sample layout under either filter, the data split into IDAT
// chunks or not, reads back as written; memory running out at any point is an answer, not a
// crash or a leak.
#include "common/png_writer.h"

#include <QImage>
#include <QTest>
#include <QtEndian>

#include <cstdlib>
#include <memory>

namespace {

struct Samples {
    int width = 0;
    int channels = 0;
};

// Samples that differ from row to row and from pixel to pixel, and compress badly, so that a
// sample taken from the wrong place shows and a small IDAT limit splits the data.
unsigned char sample(int x, int y, int k) {
    return static_cast<unsigned char>((x * 31 + y * 17 + k * 101 + (x * y) % 7 * 37) % 256);
}

void row(const void* source, int y, unsigned char* samples) {
    const auto& layout = *static_cast<const Samples*>(source);
    for (int x = 0; x < layout.width; ++x) {
        for (int k = 0; k < layout.channels; ++k) *samples++ = sample(x, y, k);
    }
}

QRgb expected(int x, int y, int channels) {
    const int alpha = channels % 2 == 0 ? sample(x, y, channels - 1) : 255;
    if (channels <= 2) return qRgba(sample(x, y, 0), sample(x, y, 0), sample(x, y, 0), alpha);
    return qRgba(sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), alpha);
}

// The sizes of the file's IDAT chunks, in order.
QList<quint32> idat_sizes(const QByteArray& png) {
    QList<quint32> sizes;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 size = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT") sizes.append(size);
        at += 12 + qsizetype(size);
    }
    return sizes;
}

// malloc, failing every request after the first `left`.
struct Budget {
    int left = 0;
};

void* budget_resize(void* opaque, void* block, size_t size) {
    auto* budget = static_cast<Budget*>(opaque);
    if (budget->left == 0) return nullptr;
    --budget->left;
    return std::realloc(block, size);
}

void budget_release(void*, void* block) { std::free(block); }

}  // namespace

class PngWriterTest : public QObject {
    Q_OBJECT

private slots:
    void reads_back_as_written_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("idat_size");
        for (int channels = 1; channels <= 4; ++channels) {
            for (int filter : {VM_PNG_FILTER_NONE, VM_PNG_FILTER_UP}) {
                for (int idat_size : {0, 1000}) {
                    QTest::addRow("%d channels, filter %d, IDAT %d", channels, filter, idat_size)
                        << channels << filter << idat_size;
                }
            }
        }
    }

    void reads_back_as_written() {
        QFETCH(int, channels);
        QFETCH(int, filter);
        QFETCH(int, idat_size);
        Samples layout{97, channels};
        vm_png_image image{};
        image.width = layout.width;
        image.height = 61;
        image.channels = channels;
        image.row = row;
        image.source = &layout;
        image.has_resolution = 1;
        image.dots_per_metre_x = 5906;
        image.dots_per_metre_y = 2953;
        const vm_png_options options{filter, 3, size_t(idat_size)};
        size_t size = 0;
        const std::unique_ptr<unsigned char, decltype(&std::free)> file(
            vm_png_write(&image, &options, nullptr, &size), &std::free);
        QVERIFY(file);
        const QByteArray png(reinterpret_cast<const char*>(file.get()), qsizetype(size));

        const QList<quint32> sizes = idat_sizes(png);
        QVERIFY(!sizes.isEmpty());
        if (idat_size == 0) QCOMPARE(sizes.size(), 1);
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            QVERIFY(sizes[i] > 0);
            if (idat_size > 0 && i + 1 < sizes.size()) QCOMPARE(sizes[i], quint32(idat_size));
        }

        QImage decoded;
        QVERIFY(decoded.loadFromData(png, "png"));
        QCOMPARE(decoded.size(), QSize(image.width, image.height));
        QCOMPARE(decoded.hasAlphaChannel(), channels % 2 == 0);
        QCOMPARE(decoded.dotsPerMeterX(), 5906);
        QCOMPARE(decoded.dotsPerMeterY(), 2953);
        decoded = decoded.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (decoded.pixel(x, y) != expected(x, y, channels)) {
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 differs").arg(x).arg(y)));
                }
            }
        }
    }

    // Each request refused in turn, until none is: every refusal is an empty answer, and what
    // was taken before it goes back (the sanitizer build sees a leak).
    void memory_running_out_is_an_answer() {
        Samples layout{300, 3};
        vm_png_image image{};
        image.width = layout.width;
        image.height = 200;
        image.channels = 3;
        image.row = row;
        image.source = &layout;
        const vm_png_options options{VM_PNG_FILTER_UP, 3, 4096};
        for (int left = 0;; ++left) {
            Budget budget{left};
            const vm_png_allocator allocator{budget_resize, budget_release, &budget};
            size_t size = 0;
            unsigned char* file = vm_png_write(&image, &options, &allocator, &size);
            if (file) {
                QVERIFY(left > 3);
                QImage decoded;
                QVERIFY(decoded.loadFromData(file, int(size), "png"));
                std::free(file);
                QCOMPARE(decoded.size(), QSize(300, 200));
                break;
            }
            QVERIFY(left < 1000);
        }
    }
};

QTEST_GUILESS_MAIN(PngWriterTest)
#include "test_png_writer.moc"
