// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTextObjectInterface>

#include <vector>

class QTextDocument;

namespace vellumark {

// The images of a document whose files an import wrote. The toolkit decodes every image of a
// document to learn its size as it lays the document out, and keeps each file's picture: a book
// that draws one photo on 250 pages has it decoded 250 times and held 250 times before its text
// can show, a 40-megapixel scan decoded though it is far down the document. These images take
// the size that their file's header states instead, and are decoded when the document first
// shows them, or for printing: once for each distinct content, which every file holding it then
// shows. Each file stays an image of its own. Images that no import wrote, and files whose header
// states no size, are left to the toolkit. GUI thread only.
class DocumentPictures final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // Takes over the images of `document`'s layout, for the document's lifetime.
    static void install(QTextDocument& document);
    // The pictures installed on `document`; nullptr when there are none.
    static DocumentPictures* of(const QTextDocument& document);

    // `bytes` is the content of the file at `path`, which the document shows by that name; given
    // before the document lays out an image of that name.
    void add(const QString& path, const QByteArray& bytes);
    // The file at `path` holds what the file `earlier`, added before, holds: as add() with its
    // bytes, without reading or comparing them again.
    void add_same(const QString& path, const QString& earlier);
    // Gives the document the picture of every file added: a copy made for printing loads what
    // its original has not been given again, each file on its own.
    void decode_all();

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    struct Content {
        QSize stated;
        std::vector<QString> paths;  // the files that hold it, in the order added
        bool decoded = false;        // whether decoding was tried
        QPixmap picture;             // null until decoded, or when it did not decode
    };

    DocumentPictures(QTextDocument& document, QTextObjectInterface* toolkit);
    // Whether the first file of `content` holds `bytes`.
    static bool holds(const Content& content, const QByteArray& bytes);
    void decode(Content& content);
    // `path` shows `contents_[index]`.
    void attach(const QString& path, qsizetype index);
    // The document no longer shows any added file (cleared, or everything deleted).
    void forget_when_empty();

    QTextDocument& document_;
    QTextObjectInterface* toolkit_;          // the layout's own image handler
    QMultiHash<size_t, qsizetype> by_hash_;  // of the content
    QHash<QString, qsizetype> by_path_;
    std::vector<Content> contents_;
};

}  // namespace vellumark
