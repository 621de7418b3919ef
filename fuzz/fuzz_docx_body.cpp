// SPDX-License-Identifier: GPL-3.0-or-later
// The .docx reader's XML side: the input becomes word/document.xml of an otherwise sound
// package, which reaches the paragraph reader far more often than mutated zip bytes do.
#include "common/failure.h"
#include "convert/docx.h"
#include "convert/zip_archive.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace vellumark::fuzz {

void fuzz_one(const QByteArray& input) {
    // One folder for the whole run, left to the end of the process.
    static QTemporaryDir* const dir = new QTemporaryDir;
    static const QString path = dir->filePath(QStringLiteral("input.docx"));
    const QByteArray package = build_zip({{QStringLiteral("word/document.xml"), input}});
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot open the input file");
    require(file.write(package) == package.size(), "cannot write the input file");
    file.close();
    try {
        read_docx(path);
    } catch (const Failure&) {
    }
}

}  // namespace vellumark::fuzz
