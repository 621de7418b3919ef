// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextDocument;

namespace vellumark::testing {

// The whole content of `path`, or an empty array when it cannot be read.
QByteArray read_bytes(const QString& path);
// Makes `bytes` the whole content of `path`. A fixture that cannot be written leaves nothing
// worth testing, so that ends the run.
void write_bytes(const QString& path, const QByteArray& bytes);
// Makes `folder`, created when missing, the system's temporary folder for the rest of the run, so
// that the scratch folder and other temporary files stay inside the test's own folder.
void use_as_temp_folder(const QString& folder);
// The file names of the document's images, in document order.
QStringList image_names(const QTextDocument& document);

// The folder of the corpus PDFs (../shared/corpus/pdf unless configured otherwise).
QString corpus_pdf_folder();
// Every PDF below it, relative to it, sorted; none when the corpus is missing.
QStringList corpus_pdf_files();

}  // namespace vellumark::testing
