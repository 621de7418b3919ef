// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/main_window.h"
#include "support/scripted_prompts.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

namespace vellumark::testing {

// A word of a PDF page as poppler finds it; the box is in points from the top-left corner.
struct PdfWord {
    QString text;
    QRectF box;
};

int pdf_page_count(const QString& path);
// The words of every page, in poppler's order.
QList<QList<PdfWord>> pdf_words(const QString& path);
// The text of every page in reading order.
QStringList pdf_page_texts(const QString& path);

// Page `index` rendered by poppler at `dpi`, without antialiasing.
QImage render_pdf_page(const QString& path, int index, double dpi);

// A PDF of US Letter pages, each holding its entry's lines (an empty entry: a blank page).
void write_text_pdf(const QString& path, const QStringList& pages);

// The corpus folder of real-world files, or empty when it is not there.
QString corpus_folder(const QString& sub_folder);

}  // namespace vellumark::testing
