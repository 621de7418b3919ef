// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

namespace poppler {
class document;
}

namespace vellumark {

// A PDF opened for plain-text extraction (poppler). Text comes in reading order, as pdftotext
// gives it by default. Owns the document; closes it when destroyed.
class PdfTextDocument {
public:
    // Throws Failure naming the file when it cannot be opened or needs a password.
    explicit PdfTextDocument(const QString& path);
    ~PdfTextDocument();
    PdfTextDocument(const PdfTextDocument&) = delete;
    PdfTextDocument& operator=(const PdfTextDocument&) = delete;

    int page_count() const;
    // The plain text of page `index` (0-based); lines separated by line feeds. Throws Failure.
    QString page_text(int index) const;

private:
    QString path_;
    std::unique_ptr<poppler::document> document_;
};

}  // namespace vellumark
