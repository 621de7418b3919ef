// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include "app/app_constants.h"
#include "pdf_fixtures.h"
#include "pdf_import/layout_engine.h"
#include "support/output_capture.h"
#include "support/scripted_prompts.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <stdexcept>
#include <tuple>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Imports PDF files into the editor of a main window and checks what the user and the disk end up
// with. A file takes one of two routes: a layout engine found in the module folders given to the
// window, or the plain path, which runs when there is no engine or the engine gives up. A typical
// test writes its PDF into one shared temporary folder, builds a window, calls load, then examines
// the document, status label, title, prompts and printed diagnostics. The setup slot has to come
// first, because it points the temporary directory at that shared folder. Tests that use corpus
// files skip when those are absent.
const QString MODULE_FOLDER = QStringLiteral(VELLUMARK_BINARY_DIR "/src");
// Folder of an engine that exists to fail: its diagnostics begin with "TestEngine error", and it
// gets through page 1, image included, before it gives up on page 2.
const QString FAILING_ENGINE_FOLDER = QStringLiteral(VELLUMARK_FAILING_ENGINE_DIR);
// An inline image occupies one character of a text document, U+FFFC, so this is how a picture
// shows up in plain text and in the text of its block.
const QChar OBJECT_REPLACEMENT(0xfffc);

// The whole block has to equal the text, and the first match wins. With no match the result is an
// invalid block, which callers can test with isValid(), also to prove that a line is absent.
QTextBlock block_with(const QTextDocument* document, const QString& text) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.text() == text) return block;
    }
    return {};
}

// Takes the format from the first fragment that has more than white space, so leading blanks with
// another format don't decide. If the block is missing, the loop has nothing to walk and an empty
// format comes back.
QTextCharFormat format_of(const QTextDocument* document, const QString& text) {
    const QTextBlock block = block_with(document, text);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (!it.fragment().text().trimmed().isEmpty()) return it.fragment().charFormat();
    }
    return {};
}

// Accepts the pointer that QTextEdit::document() returns. The call inside must stay fully
// qualified: an unqualified name would find this function first and hide the helper that takes a
// reference.
QStringList image_names(const QTextDocument* document) {
    return vellumark::testing::image_names(*document);
}

// A Letter page with a centred title over two columns of eight lines, drawn one column after
// the other as typesetters do. The right column starts a little higher, so that position alone
// would read it first.
QStringList write_two_column_pdf(const QString& path) {
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the Letter page is 612 by 792 units
    // and the coordinates below can be read as points.
    writer.setResolution(72);
    // Zero margins put the painter's origin in the corner of the page. With margins the 612 wide
    // title rectangle would no longer span the page exactly.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
    const QString title = QStringLiteral("Two Columns");
    painter.drawText(QRectF(0, 60, 612, 24), Qt::AlignHCenter, title);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QStringList lines{title};
    for (const auto& [name, x, top] : {std::tuple(QStringLiteral("Left"), 54, 130),
                                       std::tuple(QStringLiteral("Right"), 330, 124)}) {
        for (int i = 1; i <= 8; ++i) {
            // Lines are collected in drawing order: title, left column, right column. The returned
            // list thus doubles as the expected reading order.
            lines << QStringLiteral("%1 column line %2").arg(name).arg(i);
            painter.drawText(QPointF(x, top + 14 * i), lines.back());
        }
    }
    // Ending the painter explicitly completes the file before the caller opens it and reports a
    // failed write. An exception is used because QVERIFY returns without a value, which a function
    // returning a list can't do.
    if (!painter.end()) throw std::runtime_error("cannot write the two-column fixture");
    return lines;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table for the
// slot with the same name without that ending, which then runs once for each row.
class TestLoadPdf : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

    // Only builds a path; the caller creates the file. All tests share the folder, so a name used
    // twice means the same file, and it goes away together with the test object.
    QString fixture(const QString& name) const { return temp_.filePath(name); }

    QString two_page_pdf(const QString& name) {
        const QString path = fixture(name);
        // Page 1 ends with a lone "1", which the plain path test expects to be left out of the
        // text. Its image is called Im0, and that name returns in the file name the plain path
        // gives to the extracted picture.
        write_qpdf_fixture(path, {FixturePage{{QStringLiteral("First page"),
                                               QStringLiteral("Middle line"), QStringLiteral("1")},
                                              {FixtureImage{QStringLiteral("Im0")}}},
                                  FixturePage{{QStringLiteral("Second page")}}});
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        // The scratch folder lives under the temporary directory: keep it private to this test.
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
    }

    // A completed import replaces the text, empties the scratch folder and changes the title, so
    // the test gives each of these a known state first and compares them after the cancelled
    // dialog.
    void cancelling_the_dialog_changes_nothing() {
        Window window = make_window({});
        window.app->last_directory = temp_.path();
        window.app->text_editor->setPlainText(QStringLiteral("Keep me"));
        // ensure() comes before the write so that the folder exists. The file stands for an image
        // the current document might still use.
        const QString kept =
            QDir(window.app->scratch_folder().ensure()).filePath(QStringLiteral("keep.png"));
        write_bytes(kept, "png");

        // An empty list of files is the scripted form of a cancelled dialog. It has to be queued
        // before the call that opens the dialog.
        window.prompts->files.push_back(QStringList{});
        window.app->load_pdf_text();

        const QList<PromptCall> opens = window.prompts->calls_of(QStringLiteral("open"));
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens[0].title, QStringLiteral("Select PDF"));
        QCOMPARE(opens[0].folder, temp_.path());
        QCOMPARE(opens[0].filter, QStringLiteral("PDF Files (*.pdf)"));
        // Counts prompts of all kinds, so a question or an error message after the cancelled
        // dialog would fail here.
        QCOMPARE(window.prompts->calls.size(), 1);
        QCOMPARE(window.app->windowTitle(), UNTITLED_TITLE);
        QCOMPARE(window.app->text_editor->toPlainText(), QStringLiteral("Keep me"));
        QCOMPARE(window.app->last_directory, temp_.path());
        QCOMPARE(window.app->status_label->text(), QStringLiteral("Ready"));
        QVERIFY(QFileInfo::exists(kept));
    }

    void failure_returns_to_the_untitled_title_data() {
        QTest::addColumn<bool>("with_engine");
        QTest::newRow("plain path only") << false;
        QTest::newRow("engine, then plain path") << true;
    }

    // Both rows expect the same error box, since the plain path has the last word. They differ in
    // the output: the engine row also prints one diagnostic for the engine's own failed attempt.
    void failure_returns_to_the_untitled_title() {
        QFETCH(bool, with_engine);
        if (with_engine) VELLUMARK_REQUIRE_ENGINE();
        // A folder of its own makes the later check on last_directory meaningful: the chosen
        // file's folder is remembered even though the load fails.
        const QString folder = fixture(QStringLiteral("sub"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("broken.pdf"));
        // The file has a PDF header but no objects, so it exists and can be read as bytes, yet
        // neither route can open it as a PDF.
        write_bytes(path, "%PDF-1.4\nnothing here\n");

        Window window = make_window(with_engine ? QStringList{MODULE_FOLDER} : QStringList{});
        // Makes sure the row runs the route it names. Without this, a module that did not load
        // would turn the engine row into a second plain row.
        QCOMPARE(window.app->layout_engine() != nullptr, with_engine);
        const QStringList printed = load(window, path);

        QCOMPARE(window.prompts->messages(QStringLiteral("critical")),
                 QStringList{QStringLiteral("Failed to load PDF: Cannot open %1: not a readable "
                                            "PDF file")
                                 .arg(path)});
        // The editor shows nothing of that file, so the title names none.
        QCOMPARE(window.app->windowTitle(), UNTITLED_TITLE);
        QCOMPARE(window.app->last_directory, folder);
        QCOMPARE(window.app->status_label->text(), QStringLiteral("Ready"));
        QVERIFY(window.app->text_editor->document()->isEmpty());
        if (with_engine) {
            QCOMPARE(printed.size(), 1);
            // Only the beginning is compared, because the rest of the line is the detail that the
            // library itself reports.
            QVERIFY2(printed[0].startsWith(QStringLiteral("MuPDF error: Cannot open %1: cannot "
                                                          "open the file")
                                               .arg(path)),
                     qPrintable(printed[0]));
        } else {
            QVERIFY(printed.isEmpty());
        }
    }

    // The engine column selects the module folder and the file column a corpus book or, when
    // empty, the small two-page fixture. The failing row matters because an abandoned attempt must
    // leave no steps in the history either.
    void undo_right_after_an_import_changes_nothing_data() {
        QTest::addColumn<QString>("engine");  // "", "MuPDF", "failing"
        QTest::addColumn<QString>("file");    // "": a small fixture
        QTest::newRow("plain path") << QString() << QString();
        QTest::newRow("engine") << QStringLiteral("MuPDF") << QString();
        QTest::newRow("the engine fails on page 2, the plain path runs")
            << QStringLiteral("failing") << QString();
        QTest::newRow("a book through the plain path")
            << QString() << QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf/real/pdf.js/freeculture.pdf");
        // Long enough for the editor to lay out parts of the book while it is being read.
        QTest::newRow("a book through the engine")
            << QStringLiteral("MuPDF")
            << QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf/real/pdf.js/freeculture.pdf");
    }

    void undo_right_after_an_import_changes_nothing() {
        QFETCH(QString, engine);
        QFETCH(QString, file);
        if (engine == QStringLiteral("MuPDF")) VELLUMARK_REQUIRE_ENGINE();
        if (!file.isEmpty() && !QFileInfo::exists(file)) QSKIP("the corpus is not available");
        const QString path = file.isEmpty() ? two_page_pdf(QStringLiteral("undo.pdf")) : file;
        // Maps the engine column to module folders. An empty value ends in an empty list, which
        // gives a window without an engine.
        Window window =
            make_window(engine == QStringLiteral("MuPDF")     ? QStringList{MODULE_FOLDER}
                        : engine == QStringLiteral("failing") ? QStringList{FAILING_ENGINE_FOLDER}
                                                              : QStringList{});
        QTextEdit& editor = *window.app->text_editor;
        QTextDocument& document = *editor.document();
        // Earlier work, discarded at the question, must not come back through Undo either.
        QTest::keyClicks(&editor, QStringLiteral("earlier words"));
        // The typed words make the document modified, so loading asks about them. The answer has
        // to be waiting before load starts.
        window.prompts->answers.push_back(QMessageBox::Discard);
        load(window, path);
        // "Loaded" is the common start of "Loaded: ..." and "Loaded with MuPDF: ...", so one check
        // serves all rows.
        QVERIFY2(window.app->status_label->text().startsWith(QStringLiteral("Loaded")),
                 qPrintable(window.app->status_label->text()));
        QVERIFY(!document.isEmpty());

        // An import is built from many edits, and if they were recorded, one Undo would take the
        // fresh document apart. Both directions have to be empty, and the document has to count as
        // unmodified.
        QCOMPARE(document.availableUndoSteps(), 0);
        QCOMPARE(document.availableRedoSteps(), 0);
        QVERIFY(!document.isModified());
        // HTML rather than plain text, so that a change in formatting or images would show as well
        // as a change in the words.
        const QString loaded = document.toHtml();
        editor.undo();
        QCOMPARE(document.toHtml(), loaded);
        QVERIFY(!document.isModified());

        // The history starts at the loaded document: an edit undoes back to it, and no further.
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("x"));
        QVERIFY(document.isModified());
        // One typed character gives exactly one step, so the import added none that were merely
        // hidden until the first edit.
        QCOMPARE(document.availableUndoSteps(), 1);
        editor.undo();
        QCOMPARE(document.toHtml(), loaded);
        QVERIFY(!document.isModified());
        // A second Undo goes past the start of the history and has to be a no-op: neither the
        // import nor "earlier words" may be reached.
        editor.undo();
        QCOMPARE(document.toHtml(), loaded);
    }

    void without_the_module_the_plain_path_runs() {
        // A folder without the module, and one whose module file is no plugin at all.
        const QString bogus = fixture(QStringLiteral("bogus_module"));
        QVERIFY(QDir().mkpath(bogus));
        // The name is the one a real module has, so the file is a candidate for loading and gets
        // rejected for its content, not overlooked for its name.
        write_bytes(QDir(bogus).filePath(QStringLiteral("libvellumark_mupdf.so")), "not a library");
        Window window = make_window({temp_.path(), bogus});
        QVERIFY(window.app->layout_engine() == nullptr);

        const QString path = two_page_pdf(QStringLiteral("plain.pdf"));
        const QStringList printed = load(window, path);

        // Running without an engine is a normal state and prints nothing. Diagnostics appear when
        // an engine was there and failed.
        QVERIFY(printed.isEmpty());
        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());
        QCOMPARE(window.app->status_label->text(), QStringLiteral("Loaded: %1").arg(path));
        QCOMPARE(window.app->windowTitle(), QStringLiteral("Vellumark - plain.pdf"));
        QCOMPARE(window.app->last_directory, temp_.path());
        // The plain path names a picture after its page and its name in the PDF: Im0 on page 1
        // becomes page_1_Im0.png.
        const QString image =
            QDir(window.app->scratch_folder().path()).filePath(QStringLiteral("page_1_Im0.png"));
        // Page 1 gives its two text lines, blank lines, then the picture as one replacement
        // character; page 2 follows. The lone "1" of page 1 does not appear. The blank lines are
        // part of the expected result, so a change in paragraph spacing fails here.
        QCOMPARE(window.app->text_editor->toPlainText(),
                 QStringLiteral("First page\nMiddle line\n\n\n\n") + OBJECT_REPLACEMENT +
                     QStringLiteral("\nSecond page\n\n\n"));
        QCOMPARE(image_names(window.app->text_editor->document()), QStringList{image});
        QVERIFY(!QImage(image).isNull());
    }

    // The leading empty paragraph tells the routes apart: a document from the plain path has
    // "First page" in its first block.
    void the_engine_import_begins_with_an_empty_paragraph() {
        VELLUMARK_REQUIRE_ENGINE();
        Window window = make_window({MODULE_FOLDER});
        QVERIFY(window.app->layout_engine());
        QCOMPARE(window.app->layout_engine()->name(), QStringLiteral("MuPDF"));

        const QString path = two_page_pdf(QStringLiteral("engine.pdf"));
        const QStringList printed = load(window, path);

        QVERIFY2(printed.isEmpty(), qPrintable(printed.join(u'\n')));
        QCOMPARE(window.app->status_label->text(),
                 QStringLiteral("Loaded with MuPDF: %1").arg(path));
        const QTextDocument* document = window.app->text_editor->document();
        QVERIFY(document->firstBlock().text().isEmpty());
        QVERIFY(block_with(document, QStringLiteral("First page")).isValid());
        QVERIFY(block_with(document, QStringLiteral("Second page")).isValid());
        QCOMPARE(image_names(document).size(), 1);
    }

    void an_engine_failure_falls_back_to_the_plain_path_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("the engine fails on page 2")
            << QStringLiteral("two_pages.pdf")
            << QStringLiteral("TestEngine error: page 2 is damaged");
        QTest::newRow("page 2 breaks the model")
            << QStringLiteral("malformed.pdf")
            << QStringLiteral("TestEngine error: page 2: a text block has no bounding box");
    }

    // Both rows use the same page content under different file names, and the failing engine
    // reports a different error for each. Whatever the failure, the outcome has to equal that of a
    // window that never had an engine.
    void an_engine_failure_falls_back_to_the_plain_path() {
        QFETCH(QString, file);
        QFETCH(QString, diagnostic);
        const QString path = two_page_pdf(file);
        // This window provides the expected text, so the comparison holds even if the plain path's
        // layout changes.
        Window plain = make_window({});
        load(plain, path);
        const QString plain_text = plain.app->text_editor->toPlainText();

        Window window = make_window({FAILING_ENGINE_FOLDER});
        QVERIFY(window.app->layout_engine());
        const QStringList printed = load(window, path);

        QCOMPARE(printed, QStringList{diagnostic});
        QCOMPARE(window.app->text_editor->toPlainText(), plain_text);
        // An engine import would start with an empty block. Finding the first line here shows that
        // nothing of the abandoned attempt is left in front of the text.
        QCOMPARE(window.app->text_editor->document()->firstBlock().text(),
                 QStringLiteral("First page"));
        QCOMPARE(window.app->status_label->text(), QStringLiteral("Loaded: %1").arg(path));
        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());
        // The attempt's image file stays in the scratch folder, unreferenced.
        const QStringList attempt =
            QDir(window.app->scratch_folder().path())
                .entryList({QStringLiteral("page_1_img_*.png")}, QDir::Files);
        // The engine had already written the picture of page 1 when page 2 failed. That the file
        // is still there shows that the folder is not emptied again between the attempt and the
        // plain path.
        QCOMPARE(attempt.size(), 1);
        QVERIFY(!image_names(window.app->text_editor->document())
                     .contains(QDir(window.app->scratch_folder().path()).filePath(attempt[0])));
    }

    void a_document_without_pages_data() {
        QTest::addColumn<bool>("with_engine");
        QTest::newRow("plain path") << false;
        QTest::newRow("engine finds no pages and hands over") << true;
    }

    // A PDF with no pages is valid, so the load succeeds with an empty document. The engine treats
    // it as a case it can't handle and says so; the plain path then reports "Loaded" rather than
    // an error.
    void a_document_without_pages() {
        QFETCH(bool, with_engine);
        if (with_engine) VELLUMARK_REQUIRE_ENGINE();
        const QString path = fixture(QStringLiteral("empty.pdf"));
        write_qpdf_fixture(path, {});
        Window window = make_window(with_engine ? QStringList{MODULE_FOLDER} : QStringList{});
        const QStringList printed = load(window, path);

        QCOMPARE(printed,
                 with_engine
                     ? QStringList{QStringLiteral("MuPDF error: found no pages in %1").arg(path)}
                     : QStringList{});
        QCOMPARE(window.app->status_label->text(), QStringLiteral("Loaded: %1").arg(path));
        QVERIFY(window.app->text_editor->document()->isEmpty());
    }

    void the_scratch_folder_is_emptied() {
        Window window = make_window({});
        const QString scratch = window.app->scratch_folder().ensure();
        write_bytes(QDir(scratch).filePath(QStringLiteral("stale.png")), "old");
        // Nested folders make sure that the clean-up goes down into subfolders and does not just
        // delete files at the top.
        QVERIFY(QDir(scratch).mkpath(QStringLiteral("nested/deeper")));
        load(window, two_page_pdf(QStringLiteral("fresh.pdf")));
        // The listing includes folders, so the new picture has to be the sole entry: the old file
        // and the nested folders are both gone.
        QCOMPARE(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("page_1_Im0.png")});
    }

    // Each window's images are its own: another's import, insertion, save and close leave them.
    void two_windows_keep_each_others_images() {
        // Both windows exist at the same time in one process, which is when a folder shared
        // between them would show.
        Window left = make_window({});
        Window right = make_window({});
        load(left, two_page_pdf(QStringLiteral("left.pdf")));
        load(right, two_page_pdf(QStringLiteral("right.pdf")));
        const QStringList right_images = image_names(right.app->text_editor->document());
        QCOMPARE(right_images.size(), 1);
        QVERIFY(left.app->scratch_folder().path() != right.app->scratch_folder().path());

        // Importing again empties the left window's folder. The right window's picture has to
        // survive this, and then the save and the close that follow.
        load(left, two_page_pdf(QStringLiteral("again.pdf")));
        left.prompts->files.push_back({fixture(QStringLiteral("left-saved.pdf"))});
        left.app->save_text_as_pdf();
        QVERIFY(left.prompts->messages(QStringLiteral("critical")).isEmpty());
        left.app->show();
        QVERIFY(left.app->close());
        // Closing a window removes its scratch folder, so this is the step that would destroy the
        // other window's picture if the two shared one.
        QVERIFY(!QFileInfo::exists(left.app->scratch_folder().path()));

        // Decodes the picture from disk, which a missing or damaged file would fail, even though
        // the right editor may still show it from memory.
        QVERIFY(!QImage(right_images[0]).isNull());
        right.prompts->files.push_back({fixture(QStringLiteral("right-saved.pdf"))});
        right.app->save_text_as_pdf();
        QCOMPARE(right.prompts->messages(QStringLiteral("information")),
                 QStringList{QStringLiteral("PDF saved successfully!")});
    }

    // A symbolic link takes the place of the scratch folder. Since an import empties that folder
    // and writes into it, following the link would delete and create files somewhere else; the
    // load has to stop with an error instead.
    void an_unsafe_scratch_folder_stops_the_import() {
        const QString target = fixture(QStringLiteral("elsewhere"));
        // The target is a real folder, so the link resolves. The refusal is then due to the link
        // itself and not to a missing directory.
        QVERIFY(QDir().mkpath(target));
        Window window = make_window({});
        // Put in the place of the window's own folder, after its first use.
        const QString scratch = window.app->scratch_folder().ensure();
        // A link can't be created over an existing name, so the real folder goes first.
        QVERIFY(QDir(scratch).removeRecursively());
        QVERIFY(QFile::link(target, scratch));
        const QString path = two_page_pdf(QStringLiteral("linked.pdf"));
        load(window, path);

        QCOMPARE(window.prompts->messages(QStringLiteral("critical")),
                 QStringList{QStringLiteral("Failed to load PDF: Cannot use the scratch folder %1: "
                                            "it is not a real directory")
                                 .arg(scratch)});
        QCOMPARE(window.app->windowTitle(), UNTITLED_TITLE);
        QVERIFY(window.app->text_editor->document()->isEmpty());
        QCOMPARE(window.app->status_label->text(), QStringLiteral("Ready"));
        // The chosen PDF contains an image, which an import through the link would have left here
        // as a file.
        QVERIFY(QDir(target).isEmpty());
    }

    // Looks at what the engine carries over besides the words: alignment, weight, slant, size,
    // colour, and the place and size of the picture.
    void a_styled_pdf_through_the_engine() {
        VELLUMARK_REQUIRE_ENGINE();
        const QString path = fixture(QStringLiteral("styled.pdf"));
        write_styled_pdf(path);
        Window window = make_window({MODULE_FOLDER});
        const QStringList printed = load(window, path);
        QVERIFY2(printed.isEmpty(), qPrintable(printed.join(u'\n')));
        QCOMPARE(window.app->status_label->text(),
                 QStringLiteral("Loaded with MuPDF: %1").arg(path));
        const QTextDocument* document = window.app->text_editor->document();

        const QTextBlock title = block_with(document, QStringLiteral("Quarterly Report"));
        QVERIFY(title.isValid());
        QCOMPARE(title.blockFormat().alignment(), Qt::AlignCenter);
        const QTextCharFormat title_format =
            format_of(document, QStringLiteral("Quarterly Report"));
        QCOMPARE(title_format.fontWeight(), int(QFont::Bold));
        QVERIFY(!title_format.fontItalic());
        // Font sizes come as floating-point numbers, so the size is rounded before it is compared
        // with 20.
        QCOMPARE(qRound(title_format.fontPointSize()), 20);
        // The family follows the font name in the PDF, written without spaces, and a style ending
        // may come after it, so only the start is fixed. value(0) gives an empty string for an
        // empty list, which fails the check instead of crashing.
        QVERIFY2(title_format.fontFamilies().toStringList().value(0).startsWith(
                     QStringLiteral("DejaVuSans")),
                 qPrintable(title_format.fontFamilies().toStringList().join(u',')));

        QCOMPARE(
            block_with(document, QStringLiteral("Plain opening words.")).blockFormat().alignment(),
            Qt::AlignLeft);
        const QTextCharFormat plain = format_of(document, QStringLiteral("Plain opening words."));
        QVERIFY(plain.fontWeight() != QFont::Bold);
        QCOMPARE(plain.foreground().color(), QColor(0, 0, 0));

        QCOMPARE(format_of(document, QStringLiteral("Red warning")).foreground().color(),
                 QColor(255, 0, 0));
        const QTextCharFormat aside = format_of(document, QStringLiteral("Blue aside"));
        QVERIFY(aside.fontItalic());
        QCOMPARE(aside.foreground().color(), QColor(0, 0, 255));
        QCOMPARE(
            block_with(document, QStringLiteral("Signed at the right")).blockFormat().alignment(),
            Qt::AlignRight);
        // The fixture's lone "7" is left out of the text, like the "1" of the two-page fixture.
        QVERIFY(!block_with(document, QStringLiteral("7")).isValid());

        const QStringList images = image_names(document);
        QCOMPARE(images.size(), 1);
        // The number and the image format are the engine's choice, so the pattern leaves both open
        // but insists on the page number and the prefix that sets these files apart from those of
        // the plain path.
        static const QRegularExpression NAME(QStringLiteral("^page_1_img_\\d+\\.(png|jpeg)$"));
        QVERIFY2(NAME.match(QFileInfo(images[0]).fileName()).hasMatch(), qPrintable(images[0]));
        QCOMPARE(QFileInfo(images[0]).absolutePath(), window.app->scratch_folder().path());
        const QImage picture(images[0]);
        QCOMPARE(picture.size(), QSize(120, 80));
        // A paragraph that holds just a picture has the replacement character as its whole text,
        // so the text search finds it too.
        QCOMPARE(block_with(document, QString(OBJECT_REPLACEMENT)).blockFormat().alignment(),
                 Qt::AlignCenter);
    }

    void a_transparent_picture_keeps_its_transparency() {
        VELLUMARK_REQUIRE_ENGINE();
        const QString path = fixture(QStringLiteral("transparent.pdf"));
        write_transparent_picture_pdf(path);
        Window window = make_window({MODULE_FOLDER});
        load(window, path);
        const QStringList images = image_names(window.app->text_editor->document());
        QCOMPARE(images.size(), 1);
        // JPEG can't store an alpha channel, so a picture with transparency has to become a PNG.
        QVERIFY(images[0].endsWith(QStringLiteral(".png")));
        // Converting to one known format with plain, not premultiplied, colour values makes the
        // samples below independent of how the PNG stores its pixels.
        const QImage picture = QImage(images[0]).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.size(), QSize(40, 20));
        // Colours within one step: the alpha channel goes through premultiplied samples.
        const auto near = [](const QColor& actual, const QColor& expected) {
            // Accepts a difference of up to 2 in each channel: an alpha of 126 to 130 passes for
            // 128, while 125 fails.
            return std::abs(actual.red() - expected.red()) <= 2 &&
                   std::abs(actual.green() - expected.green()) <= 2 &&
                   std::abs(actual.blue() - expected.blue()) <= 2 &&
                   std::abs(actual.alpha() - expected.alpha()) <= 2;
        };
        // The three samples lie in different parts of the 40 pixel wide picture: x = 5 is opaque
        // red, x = 25 is red at half opacity and x = 35 is fully transparent.
        QVERIFY2(near(picture.pixelColor(5, 10), QColor(255, 0, 0, 255)),
                 qPrintable(picture.pixelColor(5, 10).name(QColor::HexArgb)));
        QVERIFY2(near(picture.pixelColor(25, 10), QColor(255, 0, 0, 128)),
                 qPrintable(picture.pixelColor(25, 10).name(QColor::HexArgb)));
        // Only alpha is compared here, because premultiplying by zero wipes out the colour of a
        // fully transparent pixel.
        QCOMPARE(picture.pixelColor(35, 10).alpha(), 0);
    }

    void font_names_as_the_pdf_gives_them_data() {
        QTest::addColumn<QString>("base_font");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("italic");
        QTest::newRow("subset tag")
            << QStringLiteral("ABCDEF+Helvetica-Bold") << QStringLiteral("Helvetica") << false;
        // MuPDF keeps 31 bytes of a name; a font that is not embedded has only the PDF's.
        QTest::newRow("long name of a font that is not embedded")
            << QStringLiteral("ABCDEF+AVeryLongFontFamilyNameForTesting-BoldItalic")
            << QStringLiteral("AVeryLongFontFamilyNameForTesting") << true;
    }

    // The tag up to the plus sign and the style after the hyphen are taken off the family; the
    // style turns into weight and slant. The long name has 51 characters. Cut to 31 it would end
    // as "AVeryLongFontFamilyNameF", losing the end of the family and both style words.
    void font_names_as_the_pdf_gives_them() {
        VELLUMARK_REQUIRE_ENGINE();
        QFETCH(QString, base_font);
        QFETCH(QString, family);
        QFETCH(bool, italic);
        const QString path = fixture(QStringLiteral("font_name.pdf"));
        write_qpdf_fixture(path, {FixturePage{{QStringLiteral("Named font")}}}, false, base_font);
        Window window = make_window({MODULE_FOLDER});
        load(window, path);
        const QTextCharFormat format =
            format_of(window.app->text_editor->document(), QStringLiteral("Named font"));
        QCOMPARE(format.fontFamilies().toStringList(), QStringList{family});
        // Both names in the table say Bold, so the weight needs no column of its own.
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        QCOMPARE(format.fontItalic(), italic);
    }

    // An embedded font's name comes whole too.
    void a_long_font_name_comes_whole() {
        VELLUMARK_REQUIRE_ENGINE();
        const QString family = QStringLiteral("Noto Sans Canadian Aboriginal");
        if (!QFontDatabase::families().contains(family)) QSKIP("the Noto font is not installed");
        const QString path = fixture(QStringLiteral("long_font.pdf"));
        // Canadian syllabics, the script this font is made for, so that the PDF is written with
        // the font itself and not with a substitute.
        const QString syllabics = QStringLiteral("\u1401\u1403\u1405");
        write_text_pdf(path, family, syllabics);
        Window window = make_window({MODULE_FOLDER});
        load(window, path);
        const QTextCharFormat format = format_of(window.app->text_editor->document(), syllabics);
        // The name has 34 characters, more than the 31 the library keeps, so a shortened one would
        // lose its end. Unlike a bold or italic ending, "-Regular" stays part of the family.
        QCOMPARE(format.fontFamilies().toStringList(),
                 QStringList{QStringLiteral("NotoSansCanadianAboriginal-Regular")});
    }

    void a_two_column_page_reads_column_by_column() {
        VELLUMARK_REQUIRE_ENGINE();
        const QString path = fixture(QStringLiteral("two_columns.pdf"));
        const QStringList lines = write_two_column_pdf(path);
        Window window = make_window({MODULE_FOLDER});
        load(window, path);
        const QString text = window.app->text_editor->document()->toPlainText();
        // Empty parts are skipped, so the engine's leading empty paragraph doesn't count. What
        // remains has to be the 17 drawn lines one for one: lines joined together, split or taken
        // across the columns would all fail.
        QCOMPARE(text.split(u'\n', Qt::SkipEmptyParts), lines);
    }

    // A sentence that runs from the foot of the left column to the head of the right one reads
    // on. The right column here starts higher than the left, and poppler reads it first.
    void a_real_paper_reads_its_columns_in_turn_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("left_ends");
        QTest::addColumn<QString>("right_begins");
        QTest::newRow("latex-multicolumn page 1")
            << QStringLiteral("py-pdf/latex-multicolumn.pdf")
            << QStringLiteral("Vivamus viverra fermentum felis. Donec nonummy")
            << QStringLiteral("pellentesque ante. Phasellus adipiscing semper elit.");
    }

    void a_real_paper_reads_its_columns_in_turn() {
        VELLUMARK_REQUIRE_ENGINE();
        QFETCH(QString, file);
        QFETCH(QString, left_ends);
        QFETCH(QString, right_begins);
        const QString path = QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf/real/") + file;
        if (!QFileInfo::exists(path)) QSKIP("the corpus is not available");
        Window window = make_window({MODULE_FOLDER});
        load(window, path);
        // Line ends and runs of blanks become single spaces, so the search does not depend on
        // where the paper's lines or paragraphs break.
        const QString text = window.app->text_editor->document()->toPlainText().simplified();
        // The end of the left column has to be followed directly by the head of the right one. A
        // failure prints just the first 2000 characters to keep the log readable.
        QVERIFY2(text.contains(left_ends + u' ' + right_begins), qPrintable(text.left(2000)));
    }

    // A JPEG image reaches the scratch folder unchanged through either path.
    void jpeg_images_keep_their_bytes_on_both_paths() {
        VELLUMARK_REQUIRE_ENGINE();
        const QString path =
            QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf/real/py-pdf/pdflatex-image.pdf");
        if (!QFileInfo::exists(path)) QSKIP("the corpus is not available");
        QList<QByteArray> bytes;
        // The first round uses the engine and the second the plain path, on the same file.
        for (const QStringList& folders : {QStringList{MODULE_FOLDER}, QStringList{}}) {
            Window window = make_window(folders);
            load(window, path);
            const QStringList images = image_names(window.app->text_editor->document());
            QCOMPARE(images.size(), 1);
            QFile file(images[0]);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The bytes are copied while the window still exists, because its scratch folder
            // belongs to it and the next round makes a new window.
            bytes << file.readAll();
            // FF D8 is the marker a JPEG stream starts with. A picture decoded and stored again as
            // PNG would fail here already.
            QVERIFY(bytes.last().startsWith("\xff\xd8"));
        }
        QCOMPARE(bytes[0], bytes[1]);
    }

    // The plain path is held to less than the engine on the same file: the lines have to be there
    // whole, in whatever order, and no formatting is checked.
    void a_styled_pdf_through_the_plain_path() {
        const QString path = fixture(QStringLiteral("styled.pdf"));
        write_styled_pdf(path);
        Window window = make_window({});
        const QStringList printed = load(window, path);
        QVERIFY2(printed.isEmpty(), qPrintable(printed.join(u'\n')));
        QCOMPARE(window.app->status_label->text(), QStringLiteral("Loaded: %1").arg(path));
        const QString text = window.app->text_editor->toPlainText();
        const QStringList lines = text.split(u'\n');
        for (const QString& expected :
             {QStringLiteral("Quarterly Report"), QStringLiteral("Plain opening words."),
              QStringLiteral("Red warning"), QStringLiteral("Blue aside"),
              QStringLiteral("Signed at the right")}) {
            QVERIFY2(lines.contains(expected), qPrintable(text));
        }
        QVERIFY2(!lines.contains(QStringLiteral("7")), qPrintable(text));
        const QStringList images = image_names(window.app->text_editor->document());
        QCOMPARE(images.size(), 1);
        // The rest of the name depends on what the PDF calls its image, so only the page prefix is
        // fixed.
        QVERIFY2(QFileInfo(images[0]).fileName().startsWith(QStringLiteral("page_1_")),
                 qPrintable(images[0]));
        QCOMPARE(QImage(images[0]).size(), QSize(120, 80));
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestLoadPdf)
#include "test_load_pdf.moc"
