// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/kept_images.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace vellumark {

class DocumentPictures;

// The image files one import writes into its scratch folder, each made known to the document's
// pictures. A picture that a book draws on many pages is written and synced once: each later
// file of it is another name of the first (a hard link), and the document takes it apart once.
class ImportImageFiles {
public:
    // `pictures` may be null: the document then loads each file itself.
    explicit ImportImageFiles(DocumentPictures* pictures) : pictures_(pictures) {}

    // Makes the file at `path` hold `bytes`; throws WriteFailure as write_file_safely() does.
    void write(const QString& path, const QByteArray& bytes);

private:
    // The contents kept to find repeats by, while they take no more than this: enough for the
    // logos and photos a document repeats, without raising the window's peak on image-heavy PDFs.
    static constexpr qsizetype MOST_KEPT_BYTES = qsizetype(16) << 20;

    DocumentPictures* pictures_;
    KeptImages written_{MOST_KEPT_BYTES};
    QHash<quint64, QString> paths_;  // by their numbers in `written_`
};

}  // namespace vellumark
