// SPDX-License-Identifier: GPL-3.0-or-later
// Runs Images -> PDF or a merge on files, through the same core functions as the Convert and
// Merge/Split tabs' handlers, and prints what it cost:
//
//   vellumark_bench_pages images OUTPUT INPUT...
//   vellumark_bench_pages merge OUTPUT LIST     (LIST: a file naming one PDF a line)
//   vellumark_bench_pages make-images jpeg|png WIDTH HEIGHT COUNT FOLDER
//   vellumark_bench_pages make-pdfs COUNT FOLDER
//
// The first two print "inputs=N", "output_bytes=N", "wall_ms=N" and "peak_rss_bytes=N", one a
// line. The peak is the process's high-water mark of resident memory (VmHWM). The make-* forms
// write the inputs: photo-like images (smooth colour fields with grain, so that they compress
// as camera pictures do) and one-page PDFs.
#include "peak_memory.h"

#include "common/failure.h"
#include "common/open_files.h"
#include "convert/images_pdf.h"
#include "pages/page_operations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstring>

namespace {

using vellumark::bench::peak_rss_bytes;

QImage photo_like(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator grain(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(grain.bounded(9)) - 4;
            row[x] = qRgb(qBound(0, x * 255 / width + noise, 255),
                          qBound(0, y * 255 / height + noise, 255),
                          qBound(0, int(seed * 40 % 256) + noise, 255));
        }
    }
    return image;
}

int make_images(const QByteArray& format, int width, int height, int count, const QString& folder) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("image_%1.%2").arg(i).arg(QString(format)));
        QImageWriter writer(path, format);
        if (format == "jpeg") writer.setQuality(90);
        if (!writer.write(photo_like(width, height, quint32(i + 1)))) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}

int make_pdfs(int count, const QString& folder) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle page =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>");
        page.replaceKey("/Contents",
                        pdf.newStream("BT /F1 12 Tf 72 720 Td (" + std::to_string(i) + ") Tj ET"));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)),
                                            false);
        const QString path =
            QDir(folder).filePath(QStringLiteral("page_%1.pdf").arg(i, 5, 10, QLatin1Char('0')));
        QPDFWriter writer(pdf, QFile::encodeName(path).constData());
        writer.write();
    }
    return 0;
}

QStringList lines_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) lines << QFile::decodeName(line);
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    vellumark::raise_open_file_limit();  // as the program does at start
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 6 && args[0] == QStringLiteral("make-images")) {
        return make_images(args[1].toLatin1(), args[2].toInt(), args[3].toInt(), args[4].toInt(),
                           args[5]);
    }
    if (args.size() == 3 && args[0] == QStringLiteral("make-pdfs")) {
        return make_pdfs(args[1].toInt(), args[2]);
    }
    const bool images = args.size() >= 3 && args[0] == QStringLiteral("images");
    const bool merge = args.size() == 3 && args[0] == QStringLiteral("merge");
    if (!images && !merge) {
        std::fprintf(stderr,
                     "usage: %s images OUTPUT INPUT... | merge OUTPUT LIST |\n"
                     "       make-images jpeg|png WIDTH HEIGHT COUNT FOLDER | "
                     "make-pdfs COUNT FOLDER\n",
                     argv[0]);
        return 2;
    }
    const QString output = args[1];
    const QStringList inputs = images ? args.mid(2) : lines_of(args[2]);

    QElapsedTimer timer;
    timer.start();
    try {
        if (images) {
            vellumark::write_images_pdf(output, vellumark::prepare_image_pages(inputs));
        } else {
            vellumark::merge_pdf_files(inputs, output);
        }
    } catch (const vellumark::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    const qint64 wall_ms = timer.elapsed();

    std::printf("inputs=%lld\n", static_cast<long long>(inputs.size()));
    std::printf("output_bytes=%lld\n", static_cast<long long>(QFileInfo(output).size()));
    std::printf("wall_ms=%lld\n", static_cast<long long>(wall_ms));
    std::printf("peak_rss_bytes=%lld\n", peak_rss_bytes());
    return 0;
}
