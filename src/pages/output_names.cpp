// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/output_names.h"

#include "common/paths.h"

namespace vellumark {

namespace {

// Builds output paths by text work alone. Split names go through the shared page path helpers with
// the source's stem, while both copy names go through copy_path, differing just in suffix.
const QString PDF_EXTENSION = QStringLiteral(".pdf");

QString copy_path(const QString& source, const QString& suffix) {
    const QString replacement = suffix + PDF_EXTENSION;
    if (source.contains(PDF_EXTENSION)) {
        // Works on a copy, since replace() edits in place: "a.pdf/b.pdf" gives
        // "a_protected.pdf/b_protected.pdf".
        return QString(source).replace(PDF_EXTENSION, replacement);
    }
    QString path = source;
    // The size test keeps a name that is nothing but the extension whole: ".PDF" becomes
    // ".PDF_protected.pdf".
    if (path.endsWith(PDF_EXTENSION, Qt::CaseInsensitive) &&
        file_name_of(path).size() > PDF_EXTENSION.size()) {
        path.chop(PDF_EXTENSION.size());
    }
    return path + replacement;
}

}  // namespace

QString split_page_path(const QString& folder, const QString& source, int page_number) {
    return page_file_path(folder, file_stem(source), page_number, QStringLiteral("pdf"));
}

QStringList split_page_paths(const QString& folder, const QString& source, int page_count) {
    return page_file_paths(folder, file_stem(source), page_count, QStringLiteral("pdf"));
}

QString protected_pdf_path(const QString& source) {
    return copy_path(source, QStringLiteral("_protected"));
}

QString unlocked_pdf_path(const QString& source) {
    return copy_path(source, QStringLiteral("_unlocked"));
}

}  // namespace vellumark
