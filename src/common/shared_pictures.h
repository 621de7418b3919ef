// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QString>

class QTextDocument;

namespace vellumark {

// The pictures of the image files an import writes for one document. Left to itself, the
// document decodes every file it shows by name when it first lays it out, and keeps each
// picture: a PDF that draws one photo on 250 pages is decoded 250 times and held 250 times.
// Given here, each distinct content is decoded once, as the document would decode it, while the
// import still waits for the next page, and shared by every file that holds it. Each file stays
// an image of its own in the document. GUI thread only.
class SharedPictures {
public:
    explicit SharedPictures(QTextDocument& document) : document_(document) {}
    // `bytes` is the content of the file at `path`, which the document shows by that name.
    // Content that does not decode is left to the document, which shows its broken-image icon.
    void add(const QString& path, const QByteArray& bytes);

private:
    QTextDocument& document_;
    // By the encoded content itself: exact, and cheaper to look up than a digest is to compute.
    // Held while the import lasts, it is a fraction of the decoded pictures the document keeps.
    QHash<QByteArray, QPixmap> by_content_;
};

}  // namespace vellumark
