// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/plain_import.h"

#include "common/diagnostics.h"
#include "common/document_images.h"
#include "common/document_pictures.h"
#include "common/failure.h"
#include "common/safe_output.h"
#include "pdf_import/failure_reason.h"
#include "pdf_import/image_reduction.h"
#include "pdf_import/import_constants.h"
#include "pdf_import/page_number_filter.h"

#include <QByteArrayView>
#include <QDir>
#include <QMultiHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace vellumark {

namespace {

const QString IMAGE_WARNING = QStringLiteral("Image extraction warning: ");

// Two images of one page may reduce to the same last component ("a/x", "b/x"); the later one
// gets a number so that it does not replace the file the document already shows.
QString unused_name(const QString& name, QSet<QString>& used) {
    QString candidate = name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int k = 2; used.contains(candidate); ++k) {
        candidate = QStringLiteral("%1_%2%3").arg(stem, QString::number(k), suffix);
    }
    used.insert(candidate);
    return candidate;
}

// The image files this import wrote, by their bytes. Producers draw one logo or photo on many
// pages: each later page's file of it is another name of the first one, written, sent to the
// disk and taken apart by the document once, however many pages show it.
class WrittenImages {
public:
    void write(const QString& path, const QByteArray& bytes, DocumentPictures* pictures) {
        const Key key{bytes.size(),
                      qHash(QByteArrayView(bytes).first(std::min(bytes.size(), KEY_BYTES)))};
        for (auto it = files_.constFind(key); it != files_.cend() && it.key() == key; ++it) {
            if (it->bytes != bytes) continue;
            link_or_write_file_safely(it->path, path, bytes);
            if (pictures) pictures->add_copy(path, it->path);
            return;
        }
        write_file_safely(path, bytes);
        if (pictures) pictures->add(path, bytes);
        if (kept_bytes_ + bytes.size() > MOST_KEPT_BYTES) return;
        files_.insert(key, File{path, bytes});
        kept_bytes_ += bytes.size();
    }

private:
    // Enough of an image file's start to tell most files apart, with its size.
    static constexpr qsizetype KEY_BYTES = 4096;
    // The bytes kept to compare with, while they take no more than this.
    static constexpr qint64 MOST_KEPT_BYTES = qint64(16) << 20;
    using Key = std::pair<qsizetype, size_t>;
    struct File {
        QString path;
        QByteArray bytes;
    };
    QMultiHash<Key, File> files_;
    qint64 kept_bytes_ = 0;
};

void insert_page_images(const QList<PageImage>& images, int index, const QString& temp_dir,
                        QTextCursor& cursor, DocumentPictures* pictures, WrittenImages& written) {
    QSet<QString> used;
    for (const PageImage& image : images) {
        if (!image.left_out.isEmpty()) {
            print_diagnostic(IMAGE_WARNING + image.left_out);
            continue;
        }
        const QString name = unused_name(plain_image_file_name(index + 1, image.name), used);
        const QString path = QDir(temp_dir).filePath(name);
        written.write(path, image.bytes, pictures);
        cursor.insertText(QStringLiteral("\n"));
        cursor.insertImage(path);
        cursor.insertText(QStringLiteral("\n"));
        if (image.reduced) report_image_reduction(index + 1, *image.reduced);
    }
}

}  // namespace

QString plain_page_text(const QString& page_text) {
    const QStringList lines = page_text.split(u'\n');
    const qsizetype count = lines.size();
    QStringList kept;
    for (qsizetype idx = 0; idx < count; ++idx) {
        const bool in_window = idx < PAGE_NUMBER_WINDOW || idx > count - PAGE_NUMBER_WINDOW - 1;
        if (in_window && is_page_number(lines[idx].trimmed())) continue;
        kept << lines[idx];
    }
    return kept.join(u'\n') + u'\n';
}

QString plain_image_file_name(int page_number, const QString& image_name) {
    QString component = image_name.section(u'/', -1).section(u'\\', -1);
    // Control characters (a NUL above all) have no place in a file name.
    for (QChar& c : component) {
        if (c.category() == QChar::Other_Control) c = u'_';
    }
    return QStringLiteral("page_%1_%2").arg(page_number).arg(loadable_file_name(component));
}

void import_plain_pages(PlainPageSource& source, const QString& temp_dir, QTextCursor& cursor) {
    const QString image_source_failure = source.image_source_failure();
    // Without images the text still comes; say so once.
    if (!image_source_failure.isEmpty()) print_diagnostic(IMAGE_WARNING + image_source_failure);
    const int pages = source.page_count();
    DocumentPictures* pictures = DocumentPictures::of(*cursor.document());
    WrittenImages written;
    for (int index = 0; index < pages; ++index) {
        const PlainPage page = source.next_page();
        if (page.text.isEmpty()) continue;
        cursor.insertText(plain_page_text(page.text));
        try {
            insert_page_images(page.images, index, temp_dir, cursor, pictures, written);
        } catch (const WriteFailure&) {
            throw;  // the scratch disk, not the PDF: no later image would fare better
        } catch (const std::exception& error) {
            print_diagnostic(IMAGE_WARNING + failure_reason(error));
        }
        if (!page.image_failure.isEmpty()) print_diagnostic(IMAGE_WARNING + page.image_failure);
    }
}

}  // namespace vellumark
