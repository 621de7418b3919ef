// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace poppler {
class document;
}

namespace vellumark {

// A PDF opened for plain-text extraction (poppler). Text comes in reading order, as pdftotext
// gives it by default. Owns the document; closes it when destroyed. A file of ordinary size is
// read into memory at once: poppler reads a file by the 16 KiB at every object it looks up again.
class PdfTextDocument {
public:
    // Throws Failure naming the file when it cannot be opened or needs a password.
    explicit PdfTextDocument(const QString& path);
    // A second document of the file that `other` opened, for another thread: the two share the
    // bytes in memory and nothing else.
    explicit PdfTextDocument(const PdfTextDocument& other);
    ~PdfTextDocument();
    PdfTextDocument& operator=(const PdfTextDocument&) = delete;

    // The file's bytes as read into memory, for other readers of the same file; null when the
    // document reads the file itself.
    std::shared_ptr<const QByteArray> bytes() const { return bytes_; }

    int page_count() const;
    // The plain text of page `index` (0-based); lines separated by line feeds. Throws Failure.
    QString page_text(int index) const;

private:
    void open();

    QString path_;
    std::shared_ptr<const QByteArray> bytes_;  // null: poppler reads the file
    std::unique_ptr<poppler::document> document_;
};

}  // namespace vellumark
