// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QtGlobal>

namespace vellumark::testing {

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // WriteOnly truncates an existing file, so no old tail survives. A short write counts as a
    // failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

void use_as_temp_folder(const QString& folder) {
    // On failure QVERIFY returns from this function only, before TMPDIR is changed.
    QVERIFY(QDir().mkpath(folder));
    // On Unix, QDir::tempPath() reads this variable, so later temporary files follow it.
    qputenv("TMPDIR", folder.toUtf8());
}

QStringList image_names(const QTextDocument& document) {
    QStringList names;
    // Stepping through blocks also reaches those inside tables and frames.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) names << format.toImageFormat().name();
        }
    }
    return names;
}

// Literal concatenation requires the macro to expand to a quoted string.
QString corpus_pdf_folder() { return QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf"); }

QStringList corpus_pdf_files() {
    const QDir folder(corpus_pdf_folder());
    QStringList files;
    for (QDirIterator it(folder.path(), {QStringLiteral("*.pdf")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        // next() yields the path with the folder in front; "<folder>/a/b.pdf" becomes "a/b.pdf".
        files << folder.relativeFilePath(it.next());
    }
    // QDirIterator guarantees no order.
    files.sort();
    return files;
}

}  // namespace vellumark::testing
