// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert_test_support.h"

#include "common/pdf_text.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <poppler-qt6.h>

namespace vellumark::testing {

namespace {

// Helpers that let tests inspect and create PDF files. Pages, word boxes and images are read with
// poppler, and page texts come from PdfTextDocument; each call opens the file anew and shares
// nothing with the next. A PDF or page that cannot be opened through poppler ends the test program
// with qFatal, so callers get no error value to check.
std::unique_ptr<Poppler::Document> open_pdf(const QString& path) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) qFatal("cannot open %s", qPrintable(path));
    return document;
}

}  // namespace

int pdf_page_count(const QString& path) { return open_pdf(path)->numPages(); }

QList<QList<PdfWord>> pdf_words(const QString& path) {
    const std::unique_ptr<Poppler::Document> document = open_pdf(path);
    QList<QList<PdfWord>> pages;
    for (int i = 0; i < document->numPages(); ++i) {
        QList<PdfWord> words;
        for (const auto& box : document->page(i)->textList()) {
            words << PdfWord{box->text(), box->boundingBox()};
        }
        pages << words;
    }
    return pages;
}

QStringList pdf_page_texts(const QString& path) {
    const PdfTextDocument document(path);
    QStringList texts;
    for (int i = 0; i < document.page_count(); ++i) texts << document.page_text(i);
    return texts;
}

QImage render_pdf_page(const QString& path, int index, double dpi) {
    const std::unique_ptr<Poppler::Document> document = open_pdf(path);
    const std::unique_ptr<Poppler::Page> page = document->page(index);
    if (!page) qFatal("no page %d in %s", index, qPrintable(path));
    return page->renderToImage(dpi, dpi);
}

void write_text_pdf(const QString& path, const QStringList& pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    // At 72 dots per inch one painter unit is one point, so x = 72 below is an inch from the left.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Helvetica"), 12));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The writer starts with a page already open, so two entries need just one newPage.
        if (i > 0) writer.newPage();
        double y = 100;
        // Blank lines are dropped and take no height: "a", an empty line and "b" are drawn at 100
        // and 120.
        for (const QString& line : pages[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            painter.drawText(QPointF(72, y), line);
            y += 20;
        }
    }
}

QString corpus_folder(const QString& sub_folder) {
    const QString folder = QDir(QStringLiteral(VELLUMARK_CORPUS_DIR)).filePath(sub_folder);
    return QFileInfo(folder).isDir() ? folder : QString();
}

}  // namespace vellumark::testing
