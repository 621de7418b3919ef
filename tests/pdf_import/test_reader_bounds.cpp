// SPDX-License-Identifier: GPL-3.0-or-later
// The files of the corpus on which poppler or MuPDF run without bound, read by the window
// through vellumark-reader: each read ends in content or the error dialog, and the window's own
// memory stays far from the reader's limit.
#include "app/main_window.h"

#include "pdf_import/reader_process.h"
#include "reader_children.h"
#include "support/output_capture.h"
#include "support/scripted_prompts.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

const QString MODULE_FOLDER = QStringLiteral(VELLUMARK_BINARY_DIR "/src");
const QString CORPUS_PDF = QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf");
const QString BEFORE = QStringLiteral("Status before");

// The most memory this process has held at once (VmHWM), in bytes.
qint64 peak_resident_bytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // For a line such as "VmHWM:   51200 kB", mid(6) drops the label, trimming leaves
            // "51200 kB", and the first part times 1024 gives 52428800 bytes.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

}  // namespace

// Each row pairs one corpus file with one operation and drives a fresh window whose prompts are
// answered from a script. The rows share temp_, which holds their copies of the input, and this
// process, whose memory peak carries over from row to row.
class TestReaderBounds : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        // Qt takes its temporary folder from TMPDIR on Unix, so the output folder that each row
        // creates later lies inside temp_. Child processes inherit the setting by default.
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
    }

    void a_read_ends_in_content_or_the_error_dialog_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("operation");
        const QStringList files = {QStringLiteral("broken/pdf.js/bomb_giant.pdf"),
                                   QStringLiteral("broken/qpdf/shared-unnamed-field.pdf"),
                                   QStringLiteral("broken/qpdf/fuzz-69977a.pdf")};
        QStringList operations = {QStringLiteral("import"), QStringLiteral("png"),
                                  QStringLiteral("word")};
#ifdef VELLUMARK_HAVE_MUPDF
        // The name must end in "import", because the test picks the method to call by that ending.
        operations << QStringLiteral("engine import");
#endif
        for (const QString& file : files) {
            for (const QString& operation : operations) {
                QTest::newRow(qPrintable(file + QStringLiteral(", ") + operation))
                    << file << operation;
            }
        }
    }

    void a_read_ends_in_content_or_the_error_dialog() {
        QFETCH(QString, file);
        QFETCH(QString, operation);
        const QString source = QDir(CORPUS_PDF).filePath(file);
        if (!QFileInfo::exists(source)) QSKIP("the corpus is not there");
        // A copy of its own: PDF -> Word writes beside its input.
        const QString path = temp_.filePath(QFileInfo(file).fileName());
        // QFile::copy refuses to overwrite, and the rows of one file share one path in temp_, so
        // the copy left by the row before has to go first.
        QFile::remove(path);
        QVERIFY(QFile::copy(source, path));
        QTemporaryDir out;

        auto owned = std::make_unique<ScriptedPrompts>();
        // The reference is taken before ownership moves to the window, as owned is null after
        // that; it is how the test still queues answers and reads the messages.
        ScriptedPrompts& prompts = *owned;
        const QStringList engine_folders = operation == QStringLiteral("engine import")
                                               ? QStringList{MODULE_FOLDER}
                                               : QStringList{};
        PDFEditorApp window(engine_folders, std::move(owned));
        // A marker text: if the label shows anything else afterwards, the operation has reported a
        // result.
        window.status_label->setText(BEFORE);
        prompts.files.push_back(QStringList{path});
        prompts.folders.push_back(out.path());
        {
            // The inner scope ends the capture before the outcome is logged below.
            OutputCapture capture(OutputCapture::Streams::Output);
            if (operation.endsWith(QStringLiteral("import"))) {
                window.load_pdf_text();
            } else if (operation == QStringLiteral("png")) {
                window.pdf_to_images();
            } else {
                window.pdf_to_word();
            }
        }
        const QStringList errors = prompts.messages(QStringLiteral("critical"));
        const bool done = window.status_label->text() != BEFORE;
        qInfo("%s", qPrintable(done ? window.status_label->text() : errors.value(0)));
        // Content, or the error dialog: one of the two, never neither.
        QVERIFY(done != !errors.isEmpty());
        QVERIFY(running_readers().isEmpty());
        // The peak covers the whole process so far, not this row alone: once one row pushes it
        // over half the limit, the rows after it fail too.
        QVERIFY(peak_resident_bytes() < reader_memory_limit() / 2);
    }
};

QTEST_MAIN(TestReaderBounds)
#include "test_reader_bounds.moc"
