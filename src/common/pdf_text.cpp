// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/pdf_text.h"

#include "common/failure.h"
#include "common/input_file.h"

#include <QFile>

#include <utility>

#include <poppler-document.h>
#include <poppler-page.h>

namespace vellumark {

namespace {

void ignore_poppler_message(const std::string&, void*) {}

// Larger files stay on the disk: the reader's address space is bounded.
constexpr qint64 MOST_READ_BYTES = qint64(256) << 20;

}  // namespace

PdfTextDocument::PdfTextDocument(const QString& path) : path_(path) {
    // poppler reports damage on standard error; the outcome is what counts here.
    poppler::set_debug_error_function(ignore_poppler_message, nullptr);
    require_input_file(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= MOST_READ_BYTES) {
        QByteArray bytes = file.readAll();
        // A file that changed under the read is left to poppler.
        if (bytes.size() == file.size())
            bytes_ = std::make_shared<const QByteArray>(std::move(bytes));
    }
    open();
}

PdfTextDocument::PdfTextDocument(const PdfTextDocument& other)
    : path_(other.path_), bytes_(other.bytes_) {
    open();
}

void PdfTextDocument::open() {
    if (bytes_) {
        document_.reset(poppler::document::load_from_raw_data(bytes_->constData(),
                                                              static_cast<int>(bytes_->size())));
    } else {
        document_.reset(poppler::document::load_from_file(QFile::encodeName(path_).toStdString()));
    }
    if (!document_) {
        throw unreadable_pdf(path_);
    }
    if (document_->is_locked()) {
        throw password_protected_pdf(path_);
    }
}

PdfTextDocument::~PdfTextDocument() = default;

int PdfTextDocument::page_count() const { return document_->pages(); }

QString PdfTextDocument::page_text(int index) const {
    std::unique_ptr<poppler::page> page(document_->create_page(index));
    if (!page) {
        throw Failure(QStringLiteral("Cannot read page %1 of %2").arg(index + 1).arg(path_));
    }
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // pdftotext ends a page with a form feed; the text itself does not hold one.
    if (text.endsWith(QChar(u'\f'))) text.chop(1);
    return text;
}

}  // namespace vellumark
