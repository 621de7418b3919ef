// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/plain_import.h"

#include "common/diagnostics.h"
#include "common/document_images.h"
#include "common/document_pictures.h"
#include "common/failure.h"
#include "common/safe_output.h"
#include "pdf_import/failure_reason.h"
#include "pdf_import/image_files.h"
#include "pdf_import/image_reduction.h"
#include "pdf_import/import_constants.h"
#include "pdf_import/page_number_filter.h"

#include <QDir>
#include <QSet>
#include <QStringList>

#include <exception>
#include <memory>
#include <new>

namespace vellumark {

namespace {

// Puts a PDF's text and images into a document page by page: each page is pulled from the source,
// its text is inserted without page number lines, then its images are written to the scratch
// folder and inserted by path. The source hands out pages strictly in order, so the loop's index
// has to advance with it. Image trouble becomes a printed warning, while a failed text read or a
// failed write ends the import.
const QString IMAGE_WARNING = QStringLiteral("Image extraction warning: ");

// Two images of one page may reduce to the same last component ("a/x", "b/x"); the later one
// gets a number so that it does not replace the file the document already shows.
QString unused_name(const QString& name, QSet<QString>& used) {
    QString candidate = name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    // Every candidate is tested, since a numbered name may itself be taken: with "page_1_x.png"
    // and "page_1_x_2.png" used, a second "page_1_x.png" becomes "page_1_x_3.png".
    for (int k = 2; used.contains(candidate); ++k) {
        candidate = QStringLiteral("%1_%2%3").arg(stem, QString::number(k), suffix);
    }
    used.insert(candidate);
    return candidate;
}

void insert_page_images(const QList<PageImage>& images, int index, const QString& temp_dir,
                        QTextCursor& cursor, ImportImageFiles& files) {
    // One set per page is enough, because the page number in each file name keeps pages apart.
    QSet<QString> used;
    for (const PageImage& image : images) {
        if (!image.left_out.isEmpty()) {
            print_diagnostic(IMAGE_WARNING + image.left_out);
            continue;
        }
        const QString name = unused_name(plain_image_file_name(index + 1, image.name), used);
        const QString path = QDir(temp_dir).filePath(name);
        // Written before it is inserted, so the document never refers to a file whose write threw.
        files.write(path, image.bytes);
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
        // With a window of 3 and 10 lines, indexes 0 to 2 and 7 to 9 are tested; a page of up to 6
        // lines is tested whole.
        const bool in_window = idx < PAGE_NUMBER_WINDOW || idx > count - PAGE_NUMBER_WINDOW - 1;
        if (in_window && is_page_number(lines[idx].trimmed())) continue;
        kept << lines[idx];
    }
    // Text that already ends in a line feed gains a second one: "a\n" gives "a\n\n".
    return kept.join(u'\n') + u'\n';
}

QString plain_image_file_name(int page_number, const QString& image_name) {
    QString component = image_name.section(u'/', -1).section(u'\\', -1);
    // Control characters (a NUL above all) have no place in a file name.
    for (QChar& c : component) {
        if (c.category() == QChar::Other_Control) c = u'_';
    }
    // The number is filled in first, so a "%2" inside the image's name is not taken for a
    // placeholder.
    return QStringLiteral("page_%1_%2").arg(page_number).arg(loadable_file_name(component));
}

void import_plain_pages(PlainPageSource& source, const QString& temp_dir, QTextCursor& cursor) {
    const QString image_source_failure = source.image_source_failure();
    // Without images the text still comes; say so once.
    if (!image_source_failure.isEmpty()) print_diagnostic(IMAGE_WARNING + image_source_failure);
    const int pages = source.page_count();
    ImportImageFiles image_files(DocumentPictures::of(*cursor.document()));
    for (int index = 0; index < pages; ++index) {
        // Outside the try block below: a text failure must reach the caller.
        const PlainPage page = source.next_page();
        if (page.text.isEmpty()) continue;
        cursor.insertText(plain_page_text(page.text));
        // This handler has to precede the general one, which would otherwise turn a write failure
        // into a warning for each page.
        try {
            insert_page_images(page.images, index, temp_dir, cursor, image_files);
        } catch (const WriteFailure&) {
            throw;  // the scratch disk, not the PDF: no later image would fare better
        } catch (const std::exception& error) {
            print_diagnostic(IMAGE_WARNING + failure_reason(error));
        }
        if (!page.image_failure.isEmpty()) print_diagnostic(IMAGE_WARNING + page.image_failure);
    }
}

}  // namespace vellumark
