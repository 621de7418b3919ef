// SPDX-License-Identifier: GPL-3.0-or-later
// The .docx reader on arbitrary bytes, as a file, since it takes a path.
#include "common/failure.h"
#include "convert/docx.h"
#include "fuzz_support.h"

#include <QTemporaryFile>

namespace vellumark::fuzz {

void fuzz_one(const QByteArray& input) {
    // One file for the whole run, left to the end of the process.
    static QTemporaryFile* const file = [] {
        auto* opened = new QTemporaryFile;
        require(opened->open(), "cannot create the input file");
        return opened;
    }();
    require(file->resize(0) && file->seek(0), "cannot empty the input file");
    require(file->write(input) == input.size() && file->flush(), "cannot write the input file");
    try {
        read_docx(file->fileName());
    } catch (const Failure&) {
    }
}

}  // namespace vellumark::fuzz
