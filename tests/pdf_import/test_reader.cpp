// SPDX-License-Identifier: GPL-3.0-or-later
// The window's PDF reads through vellumark-reader: the same documents as a read in this process,
// Cancel that leaves nothing behind, and a reader that dies.
#include "app/main_window.h"

#include "app/app_constants.h"
#include "pdf_fixtures.h"
#include "pdf_import/engine_loader.h"
#include "pdf_import/layout_engine.h"
#include "pdf_import/layout_import.h"
#include "pdf_import/plain_import.h"
#include "pdf_import/reader_process.h"
#include "pdf_import/reader_protocol.h"
#include "reader_children.h"
#include "support/output_capture.h"
#include "support/scripted_prompts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <signal.h>
#include <unistd.h>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// The window under test and the engine loaded in this process both search this one folder, so that
// a comparison of the two never sets different builds of the engine against each other.
const QString MODULE_FOLDER = QStringLiteral(VELLUMARK_BINARY_DIR "/src");
const QString CORPUS_PDF = QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf");
// A status text that no import writes. A test that finds it again after a cancelled or failed read
// knows that the status line was left alone or put back.
const QString BEFORE = QStringLiteral("Status before");

// Without the engine the list of module folders is empty, so the window finds no layout engine and
// takes the plain path. The status text is set last, after whatever the window wrote while it was
// built.
Window make_window(bool engine) {
    Window window = testing::make_window(engine ? QStringList{MODULE_FOLDER} : QStringList{});
    window.app->status_label->setText(BEFORE);
    return window;
}

// The document as HTML with what differs from run to run made equal: the scratch folder and
// the time in the names of layout images.
QString comparable_html(const QTextDocument& document, const QString& scratch) {
    QString html = document.toHtml();
    html.replace(scratch, QStringLiteral("SCRATCH"));
    // The page number is captured and kept, and the digits after "img_" are dropped:
    // page_3_img_1712 becomes page_3_img_T. An image that lands on the wrong page therefore still
    // makes the two documents differ.
    html.replace(QRegularExpression(QStringLiteral("page_(\\d+)_img_\\d+")),
                 QStringLiteral("page_\\1_img_T"));
    return html;
}

// The image files of a scratch folder by content, so that names with a time in them compare.
QStringList file_digests(const QString& folder) {
    QStringList digests;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        // Lock files and dot files are not images of the document, and one side of a comparison
        // may have them where the other has none.
        if (info.fileName().startsWith(u'.') || info.suffix() == QStringLiteral("lock")) continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        digests << QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    // The folder is listed by name, and names with a time in them can order the files differently
    // in two runs. Sorting the digests removes that. Equal digests are kept, so two files with the
    // same bytes must be two files on the other side as well.
    digests.sort();
    return digests;
}

// Builds a page whose optional values are set in one place and absent in another, so that a field
// which is skipped, swapped or given a default on its way through a stream shows up in
// compare_pages. A new field of the page types belongs here and there, or its crossing goes
// untested.
StructuredPage every_kind_of_field() {
    StructuredPage page;
    page.width = 612.5;
    page.height = 792;
    StructuredBlock text;
    text.bbox = std::array<double, 4>{1, 2.5, 300, 40};
    StructuredSpan packed{QStringLiteral("Packed "), QStringLiteral("Helvetica-Bold"), 12.0,
                          SpanColor(0xFF0000LL), 16};
    // The colour is a list here and one packed number in the span above, so both forms cross. The
    // list holds a whole 1 beside a fractional 1.0, which catches a stream that turns all
    // components into one number type.
    StructuredSpan components{QStringLiteral("parts"),
                              {},
                              std::nullopt,
                              SpanColor(std::vector<ColorComponent>{1LL, 1.0, 0.5}),
                              std::nullopt};
    // A size of 0.0 is a value, unlike the missing size of the span before it. A stream that
    // treats zero as "not set" would mix the two up.
    StructuredSpan bare{QStringLiteral(" "), {}, 0.0, std::nullopt, 2};
    // The line without spans in the middle must arrive as an empty line. If it were dropped, the
    // line count would be 2 instead of 3.
    text.lines = {StructuredLine{{packed, components}}, StructuredLine{}, StructuredLine{{bare}}};
    StructuredBlock image;
    image.type = 1;
    // The length is given because the bytes contain a zero. Without it the array would end after
    // the first 4 of the 10 bytes, and binary data with zeros in it would go untested.
    image.image = QByteArray("\x89PNG\0bytes", 10);
    image.ext = QStringLiteral("png");
    image.reduced = ImageReduction{QSize(9000, 9000), QSize(4000, 4000)};
    StructuredBlock no_box;
    no_box.type = 1;
    StructuredBlock other;
    // A type other than the 0 and 1 that text and images use has to come through as the same
    // number.
    other.type = 7;
    other.ext = QString();
    page.blocks = {text, image, no_box, other};
    return page;
}

StructuredPage page_of_blocks(std::vector<StructuredBlock> blocks) {
    StructuredPage page;
    page.width = 600;
    page.height = 800;
    page.blocks = std::move(blocks);
    return page;
}

// A failed QCOMPARE returns from this function but not from its caller. A test that goes on after
// the call has to ask QTest::currentTestFailed() first, or it carries on with pages already known
// to differ.
void compare_pages(const StructuredPage& got, const StructuredPage& want) {
    QCOMPARE(got.width, want.width);
    QCOMPARE(got.height, want.height);
    // The sizes are compared before the loop, which runs over the wanted blocks and uses the same
    // index on the received ones. With a block missing, the index would run past the end. Lines
    // and spans below follow the same order.
    QCOMPARE(got.blocks.size(), want.blocks.size());
    for (size_t b = 0; b < want.blocks.size(); ++b) {
        const StructuredBlock& g = got.blocks[b];
        const StructuredBlock& w = want.blocks[b];
        QCOMPARE(g.type, w.type);
        QCOMPARE(g.bbox, w.bbox);
        QCOMPARE(g.image, w.image);
        QCOMPARE(g.ext, w.ext);
        // Both sides must agree on whether there is a reduction before it is read: the branch
        // below looks at the wanted one alone and then dereferences both.
        QCOMPARE(g.reduced.has_value(), w.reduced.has_value());
        if (w.reduced) {
            QCOMPARE(g.reduced->from, w.reduced->from);
            QCOMPARE(g.reduced->to, w.reduced->to);
        }
        QCOMPARE(g.lines.size(), w.lines.size());
        for (size_t l = 0; l < w.lines.size(); ++l) {
            QCOMPARE(g.lines[l].spans.size(), w.lines[l].spans.size());
            for (size_t s = 0; s < w.lines[l].spans.size(); ++s) {
                const StructuredSpan& gs = g.lines[l].spans[s];
                const StructuredSpan& ws = w.lines[l].spans[s];
                QCOMPARE(gs.text, ws.text);
                QCOMPARE(gs.font, ws.font);
                QCOMPARE(gs.size, ws.size);
                QCOMPARE(gs.flags, ws.flags);
                // Whole numbers and fractions must stay apart: 1 and 1.0 are other colours.
                QVERIFY(gs.color == ws.color);
            }
        }
    }
}

}  // namespace

// The tests share one temporary folder, which lives as long as the test object, and build their
// own window for each row. Functions ending in _data fill the table for the test of the same name,
// which Qt Test then runs once per row.
class TestReader : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

    // Page numbers start at 1, in the text as in the image names: a file of 3 pages holds "Page 1
    // text" to "Page 3 text" and Im1 to Im3. a_killed_reader looks for the last of these texts to
    // tell that the whole file was read.
    QString fixture_pdf(const QString& name, int pages) {
        std::vector<FixturePage> content;
        for (int n = 1; n <= pages; ++n) {
            content.push_back(FixturePage{{QStringLiteral("Page %1 text").arg(n)},
                                          {FixtureImage{QStringLiteral("Im%1").arg(n)}}});
        }
        const QString path = temp_.filePath(name);
        write_qpdf_fixture(path, content);
        return path;
    }

    // The answer is fixed when the test is built. The data functions ask it before they add engine
    // rows, so a build without the engine has fewer rows instead of failing ones.
    static bool have_engine() {
#ifdef VELLUMARK_HAVE_MUPDF
        return true;
#else
        return false;
#endif
    }

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        // Qt takes its temporary folder from TMPDIR on Unix, so later temporary folders of this
        // process are created inside temp_ and go away with it. Child processes inherit the
        // variable. It has to be set before the first window or QTemporaryDir of a test exists.
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
    }

    // Runs after each row, when the window of the test is already destroyed. A reader process
    // still running at this point outlived its import, and the row that left it behind is the one
    // that fails.
    void cleanup() { QVERIFY(running_readers().isEmpty()); }

    void values_cross_the_pipe_unchanged() {
        QByteArray bytes;
        {
            // The inner scope ends the stream before the bytes are decoded, so nothing still has
            // the array open for writing.
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << every_kind_of_field();
        }
        compare_pages(decoded<StructuredPage>(bytes), every_kind_of_field());
        if (QTest::currentTestFailed()) return;

        PlainPage plain;
        plain.text = QStringLiteral("Text\nof a page\n");
        plain.image_failure = QStringLiteral("damaged image stream");
        plain.images << PageImage{QStringLiteral("Im0.png"), QByteArray("png"), {}, std::nullopt}
                     << PageImage{QStringLiteral("Im1.jp2"),
                                  {},
                                  QStringLiteral("no decoder"),
                                  ImageReduction{QSize(10, 20), QSize(5, 10)}};
        // The two tables stand for the two ends of one pipe and live across both pages. An image
        // number has a meaning only if the receiving table has seen the same pages in the same
        // order as the sending one.
        KeptImages sent;
        KeptImages received;
        // The same file on a second page crosses by number, and comes out as the same bytes.
        const auto crossed = [&](const PlainPage& page) {
            QByteArray bytes;
            {
                QDataStream out(&bytes, QIODevice::WriteOnly);
                write_page(out, page, sent);
            }
            QDataStream in(bytes);
            PlainPage result;
            read_page(in, result, received);
            // QCOMPARE contains a plain return, which does not compile in a lambda that returns a
            // pair. The small lambda around it returns nothing. After a failure the outer one goes
            // on, with the failure recorded.
            [&] { QCOMPARE(in.status(), QDataStream::Ok); }();
            return std::pair{bytes.size(), result};
        };
        const auto [first_size, back] = crossed(plain);
        PlainPage again;
        again.text = QStringLiteral("Page two\n");
        // The image is used twice on this page and was already on the first one, so neither use
        // needs its bytes again. The size check below sees that as a smaller body, and the checks
        // after it see that both uses still get the full bytes.
        again.images << plain.images[0] << plain.images[0];
        const auto [again_size, second] = crossed(again);
        QVERIFY(again_size < first_size);
        QCOMPARE(second.images.size(), 2);
        QCOMPARE(second.images[0].bytes, plain.images[0].bytes);
        QCOMPARE(second.images[1].bytes, plain.images[0].bytes);
        QCOMPARE(second.images[1].name, plain.images[0].name);

        QCOMPARE(back.text, plain.text);
        QCOMPARE(back.image_failure, plain.image_failure);
        QCOMPARE(back.images.size(), 2);
        QCOMPARE(back.images[1].name, plain.images[1].name);
        QCOMPARE(back.images[1].left_out, plain.images[1].left_out);
        // The first image was sent without a reduction and the second with one, so a flag that
        // sticks from one image to the next would be noticed here.
        QVERIFY(!back.images[0].reduced);
        QCOMPARE(back.images[1].reduced->to, QSize(5, 10));
        QCOMPARE(back.images[0].bytes, plain.images[0].bytes);
    }

    void a_read_sends_each_image_once_data() {
        QTest::addColumn<qsizetype>("most_bytes");  // of the tables
        QTest::addColumn<bool>("repeats_sent_again");
        // The images of the test are 1000 bytes each. 1 << 20 bytes hold both, 1500 hold one of
        // them but not two, and 10 hold neither.
        QTest::newRow("room for all") << qsizetype(1 << 20) << false;
        QTest::newRow("room for one") << qsizetype(1500) << true;
        QTest::newRow("room for none") << qsizetype(10) << true;
    }

    // An image that an earlier page brought crosses the pipe as a number; where the tables have
    // dropped it for room it crosses again. Either way every page arrives as it was sent.
    void a_read_sends_each_image_once() {
        QFETCH(qsizetype, most_bytes);
        QFETCH(bool, repeats_sent_again);
        const QByteArray one(1000, 'a');
        const QByteArray two(1000, 'b');
        auto page_with = [](const std::vector<QByteArray>& images) {
            StructuredPage page = every_kind_of_field();
            for (const QByteArray& image : images) {
                StructuredBlock block;
                block.type = 1;
                block.image = image;
                page.blocks.push_back(block);
            }
            return page;
        };
        // The order matters for the middle row: page one brings the first image, page two pushes
        // it out with the second, and page three needs the first again. The last page asks for
        // both, so the tables have to go on working after images were dropped.
        const std::vector<StructuredPage> pages = {page_with({one, one}), page_with({two}),
                                                   page_with({one}), page_with({two, one})};
        // Both tables get the same limit because they have to drop the same images at the same
        // moment. With different limits the sender could write a number for an image that the
        // receiver has already let go.
        KeptImages sent(most_bytes);
        KeptImages received(most_bytes);
        qsizetype repeat_bytes = 0;
        for (size_t n = 0; n < pages.size(); ++n) {
            QByteArray body;
            {
                QDataStream out(&body, QIODevice::WriteOnly);
                write_page(out, pages[n], sent);
            }
            // Index 2 is the third page. Its body is longer than 1000 bytes if the image itself
            // was sent again, and shorter if a number took its place.
            if (n == 2) repeat_bytes = body.size();
            StructuredPage got;
            QDataStream in(body);
            read_page(in, got, received);
            QCOMPARE(in.status(), QDataStream::Ok);
            compare_pages(got, pages[n]);
            if (QTest::currentTestFailed()) return;
        }
        // The third page holds nothing but an image the first page brought.
        QCOMPARE(repeat_bytes > one.size(), repeats_sent_again);
    }

    void page_shares_cross_the_command_line_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("index");  // -1: refused
        QTest::addColumn<int>("count");
        // The first three rows take their argument from page_share_argument, so they check that
        // writing and parsing agree. The rest are written by hand, as no valid share gives them.
        // The index counts from 0, which is why 2/2 is refused while 1/2 is the last share of two.
        // A default share is 0 of 1, the whole document.
        QTest::newRow("first of two") << page_share_argument({0, 2}) << 0 << 2;
        QTest::newRow("second of two") << page_share_argument({1, 2}) << 1 << 2;
        QTest::newRow("all") << page_share_argument({}) << 0 << 1;
        QTest::newRow("index past the count") << QStringLiteral("--share=2/2") << -1 << 0;
        QTest::newRow("no readers") << QStringLiteral("--share=0/0") << -1 << 0;
        QTest::newRow("negative") << QStringLiteral("--share=-1/2") << -1 << 0;
        QTest::newRow("not numbers") << QStringLiteral("--share=a/b") << -1 << 0;
        QTest::newRow("three parts") << QStringLiteral("--share=0/2/3") << -1 << 0;
        QTest::newRow("another option") << QStringLiteral("--pages=0/2") << -1 << 0;
    }

    void page_shares_cross_the_command_line() {
        QFETCH(QString, argument);
        QFETCH(int, index);
        QFETCH(int, count);
        const std::optional<PageShare> share = page_share(argument);
        QCOMPARE(share.has_value(), index >= 0);
        // A refused argument has no share to look into; the count in such a row is a filler and is
        // not compared.
        if (!share) return;
        QCOMPARE(share->index, index);
        QCOMPARE(share->count, count);
    }

    // A number that the reading side does not hold marks the stream as damaged.
    void an_unknown_image_number_damages_the_stream() {
        StructuredBlock block;
        block.type = 1;
        block.image = QByteArray(100, 'x');
        // The same image stands twice on the page, so even the first write holds a repeat within
        // one page. The second write then has no image bytes left to send.
        StructuredPage page = page_of_blocks({block, block});
        QByteArray body;
        {
            KeptImages sent;
            QDataStream out(&body, QIODevice::WriteOnly);
            write_page(out, page, sent);
            write_page(out, page, sent);
        }
        QDataStream in(body);
        KeptImages received;
        StructuredPage got;
        read_page(in, got, received);
        QCOMPARE(in.status(), QDataStream::Ok);
        // The first page was read with a table that learned the image. The second is read from the
        // same stream with an empty table, so its number points to nothing, and the stream status
        // must say so instead of the page coming out with an image missing.
        KeptImages forgetful;
        read_page(in, got, forgetful);
        QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    }

    // The document that the window builds from the reader's values is the one a read in this
    // process builds: text, formats and image files.
    void imports_give_the_same_document_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("engine");
        // Qt Test calls this function after initTestCase, so temp_ has been checked by now. The
        // files are written once here and opened by path in the rows.
        const QString fixture = fixture_pdf(QStringLiteral("three.pdf"), 3);
        const QString styled = temp_.filePath(QStringLiteral("styled.pdf"));
        write_styled_pdf(styled);
        QTest::newRow("plain, images") << fixture << false;
        QTest::newRow("plain, styled") << styled << false;
        if (have_engine()) {
            QTest::newRow("engine, images") << fixture << true;
            QTest::newRow("engine, styled") << styled << true;
        }
#ifdef VELLUMARK_WHOLE_CORPUS
        // test_reader_corpus: every real-world file of the corpus.
        QStringList corpus;
        QDirIterator found(QDir(CORPUS_PDF).filePath(QStringLiteral("real")),
                           {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext()) corpus << QDir(CORPUS_PDF).relativeFilePath(found.next());
        // A directory iterator promises no order. Sorting gives the rows the same order on every
        // machine, and the relative paths keep the row names free of the place where the corpus
        // lies.
        corpus.sort();
#else
        const QStringList corpus = {QStringLiteral("real/pdf.js/tracemonkey.pdf"),
                                    QStringLiteral("real/py-pdf/GeoTopo-komprimiert.pdf")};
#endif
        for (const QString& name : corpus) {
            const QString path = QDir(CORPUS_PDF).filePath(name);
            // A corpus file that is not there adds no row, so the test also runs without the
            // corpus.
            if (!QFileInfo::exists(path)) continue;
            QTest::newRow(qPrintable(name + QStringLiteral(", plain"))) << path << false;
            if (have_engine())
                QTest::newRow(qPrintable(name + QStringLiteral(", engine"))) << path << true;
        }
    }

    void imports_give_the_same_document() {
        QFETCH(QString, file);
        QFETCH(bool, engine);
        Window window = make_window(engine);
        const QStringList printed = load(window, file);
        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());
        const QString scratch = window.app->scratch_folder().ensure();
        QVERIFY(window.app->status_label->text().startsWith(QStringLiteral("Loaded")));

        QTemporaryDir here_scratch;
        QTextDocument here;
        // toHtml() writes the default font of the document into the body style. Without the
        // editor's font here, the two HTML texts would differ even with equal content.
        here.setDefaultFont(window.app->text_editor->document()->defaultFont());
        QTextCursor cursor(&here);
        QStringList here_printed;
        {
            // Both ways of reading print their messages, and those are compared as well. The lines
            // have to be fetched before the scope ends, because the capture ends with it.
            OutputCapture capture(OutputCapture::Streams::Output);
            if (engine) {
                LayoutEngine* in_process = load_layout_engine({MODULE_FOLDER});
                QVERIFY(in_process);
                // The edit block joins the whole import into one change of the document, so layout
                // and change signals wait until the end. Each begin needs its end, or the document
                // would stay in the middle of an edit.
                cursor.beginEditBlock();
                import_layout(*in_process, file, here_scratch.path(), cursor);
                cursor.endEditBlock();
            } else {
                cursor.beginEditBlock();
                import_plain_text(file, here_scratch.path(), cursor);
                cursor.endEditBlock();
            }
            here_printed = capture.lines();
        }
        QCOMPARE(comparable_html(*window.app->text_editor->document(), scratch),
                 comparable_html(here, here_scratch.path()));
        QCOMPARE(file_digests(scratch), file_digests(here_scratch.path()));
        QCOMPARE(printed, here_printed);
    }

    // Cancel ends the read at once and the import as if no file had been chosen. A long file
    // has the editor lay out the pages built so far before the Cancel comes; the editor takes
    // edits, with their Undo, afterwards.
    void a_cancelled_import_leaves_an_empty_editor_data() {
        QTest::addColumn<bool>("engine");
        QTest::addColumn<int>("pages");
        // -1 cancels at the first call, when no page count is known. Other values are the number
        // of finished pages at which Cancel comes.
        QTest::addColumn<int>("cancel_at");
        QTest::newRow("plain, before the page count") << false << 5 << -1;
        QTest::newRow("plain, after two pages") << false << 5 << 2;
        QTest::newRow("plain, a long file after 300 pages") << false << 400 << 300;
        if (have_engine()) {
            QTest::newRow("engine, before the page count") << true << 5 << -1;
            QTest::newRow("engine, after two pages") << true << 5 << 2;
            QTest::newRow("engine, a long file after 300 pages") << true << 400 << 300;
        }
    }

    void a_cancelled_import_leaves_an_empty_editor() {
        QFETCH(bool, engine);
        QFETCH(int, pages);
        QFETCH(int, cancel_at);
        const QString path = fixture_pdf(QStringLiteral("pages%1.pdf").arg(pages), pages);
        Window window = make_window(engine);
        int last_done = 0;
        // Returning false is the Cancel. The total stays 0 until the reader has reported the page
        // count, so the test on it keeps a call before that from counting. With cancel_at 2 and 5
        // pages, the calls with 0 and 1 pages done go on and the one with 2 ends the read.
        window.prompts->while_reading = [&](int done, int total) {
            last_done = done;
            if (cancel_at < 0) return false;
            return !(total > 0 && done >= cancel_at);
        };
        const QStringList printed = load(window, path);
        QCOMPARE(window.prompts->reads, 1);
        // For -1 the only call comes with 0 pages done. For the other rows the last call must be
        // the one with exactly cancel_at pages: a progress that jumps over a page, or a call after
        // the Cancel, would give another number.
        QCOMPARE(last_done, std::max(cancel_at, 0));
        QCOMPARE(window.app->text_editor->toPlainText(), QString());
        QVERIFY(!window.app->text_editor->document()->isModified());
        QCOMPARE(window.app->status_label->text(), BEFORE);
        QCOMPARE(window.app->windowTitle(), UNTITLED_TITLE);
        // The file dialog is the only prompt: a Cancel is not an error and must not bring up an
        // error dialog.
        QCOMPARE(kinds(*window.prompts), QStringList{QStringLiteral("open")});
        QCOMPARE(printed, QStringList());

        // An edit the import left open would hold back every change from the editor's layout.
        QTextDocument& document = *window.app->text_editor->document();
        const QSignalSpy changes(&document, &QTextDocument::contentsChanged);
        QTest::keyClicks(window.app->text_editor, QStringLiteral("typed"));
        QCOMPARE(document.toPlainText(), QStringLiteral("typed"));
        // Five typed letters give five change signals. With an edit block still open there would
        // be none until it closed.
        QCOMPARE(changes.count(), 5);
        QVERIFY(document.isModified());
        // Letters typed in a row merge into one undo step. Being the only step, it also shows that
        // the cancelled import left none of its own, so that Undo cannot bring back half-built
        // pages.
        QCOMPARE(document.availableUndoSteps(), 1);
        window.app->text_editor->undo();
        QCOMPARE(document.toPlainText(), QString());
    }

    void a_cancelled_pdf_to_png_writes_nothing_data() {
        QTest::addColumn<int>("cancel_at");
        QTest::newRow("before the page count") << -1;
        QTest::newRow("after one page") << 1;
        // The file has 4 pages, so here Cancel comes when all of them have been read. It still has
        // to win over the writing of the images.
        QTest::newRow("at the last page") << 4;
    }

    void a_cancelled_pdf_to_png_writes_nothing() {
        QFETCH(int, cancel_at);
        const QString path = fixture_pdf(QStringLiteral("pages.pdf"), 4);
        QTemporaryDir out;
        Window window = make_window(false);
        // The scripted answers are queued before the action starts, as it asks for the file and
        // then the folder. The list of prompts at the end checks that order and that no message
        // followed.
        window.prompts->files.push_back(QStringList{path});
        window.prompts->folders.push_back(out.path());
        window.prompts->while_reading = [&](int done, int total) {
            if (cancel_at < 0) return false;
            return !(total > 0 && done >= cancel_at);
        };
        window.app->pdf_to_images();
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(window.app->status_label->text(), BEFORE);
        QCOMPARE(kinds(*window.prompts),
                 (QStringList{QStringLiteral("open"), QStringLiteral("folder")}));
    }

    void a_cancelled_pdf_to_word_writes_nothing() {
        const QString path = fixture_pdf(QStringLiteral("word.pdf"), 3);
        Window window = make_window(false);
        window.prompts->files.push_back(QStringList{path});
        window.prompts->while_reading = [](int done, int total) {
            return !(total > 0 && done >= 1);
        };
        window.app->pdf_to_word();
        QVERIFY(!QFileInfo::exists(temp_.filePath(QStringLiteral("word.docx"))));
        QCOMPARE(window.app->status_label->text(), BEFORE);
        QCOMPARE(kinds(*window.prompts), QStringList{QStringLiteral("open")});
    }

    // The reader runs under the address-space limit: 2 GiB, or half of the memory when less.
    void the_reader_runs_with_its_memory_limit() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("a sanitized reader runs without the limit");
#endif
        const QString path = fixture_pdf(QStringLiteral("limited.pdf"), 2);
        Window window = make_window(false);
        QByteArray limits;
        window.prompts->while_reading = [&](int, int) {
            const QList<pid_t> readers = running_readers();
            // The limits are read while the reader is alive, since its folder in /proc goes away
            // with the process. The first successful reading is kept, and a moment without exactly
            // one reader is passed over until the next call.
            if (limits.isEmpty() && readers.size() == 1) {
                QFile file(QStringLiteral("/proc/%1/limits").arg(readers.first()));
                if (file.open(QIODevice::ReadOnly)) limits = file.readAll();
            }
            return true;
        };
        load(window, path);
        QVERIFY(window.app->status_label->text().startsWith(QStringLiteral("Loaded")));
        const qint64 limit = reader_memory_limit();
        // The cast comes before the shift because 2 << 30 does not fit into a 32-bit int.
        QVERIFY(limit <= qint64(2) << 30);
        QVERIFY(limit > 0);
        // Two readers of a layout import stay within what one may take on a small machine.
        QVERIFY(reader_memory_limit(2) <= limit);
        // Both readers together must fit into half of the physical memory, which is the page count
        // times the page size, divided by 2.
        QVERIFY(2 * reader_memory_limit(2) <=
                qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE) / 2);
        // The two numbers are the soft and the hard limit. A process without a limit shows the
        // word "unlimited" there, which the digits do not match, so the test then fails on the
        // match and prints the whole table.
        const QRegularExpression row(QStringLiteral("Max address space\\s+(\\d+)\\s+(\\d+)"));
        const QRegularExpressionMatch match = row.match(QString::fromLatin1(limits));
        QVERIFY2(match.hasMatch(), limits.constData());
        QCOMPARE(match.captured(1).toLongLong(), limit);
        // The hard limit is as low as the soft one, so an ordinary process cannot raise its own
        // limit again.
        QCOMPARE(match.captured(2).toLongLong(), limit);
    }

    // A reader killed during a read is a failure: the error dialog for the plain path, the plain
    // path in a new reader for the engine.
    void a_killed_reader_data() {
        QTest::addColumn<bool>("engine");
        QTest::newRow("plain") << false;
        if (have_engine()) QTest::newRow("engine") << true;
    }

    void a_killed_reader() {
        QFETCH(bool, engine);
        const QString path = fixture_pdf(QStringLiteral("killed.pdf"), 3);
        Window window = make_window(engine);
        bool killed = false;
        // At the first wait, while the readers are still starting: none can have ended by then.
        // A layout read may have two; one of them is killed.
        window.prompts->while_reading = [&](int, int) {
            // One kill per test: on the engine path a new reader starts after the first has died,
            // and killing that one too would take away the fallback the test waits for.
            if (!killed) {
                const QList<pid_t> readers = running_readers();
                if (readers.isEmpty()) return true;
                ::kill(readers.first(), SIGKILL);
                killed = true;
            }
            return true;
        };
        const QStringList printed = load(window, path);
        QVERIFY(killed);
        const QString reason = QStringLiteral("the PDF reader stopped: SIGKILL");
        if (engine) {
            // value(0) gives an empty string for an empty list, so missing output fails the
            // comparison instead of stopping the program.
            QCOMPARE(printed.value(0), QStringLiteral("MuPDF error: ") + reason);
            QCOMPARE(window.app->status_label->text(), QStringLiteral("Loaded: ") + path);
            // The text of the last page shows that the plain path read the file to its end after
            // the engine's reader had died.
            QVERIFY(window.app->text_editor->toPlainText().contains(QStringLiteral("Page 3 text")));
            QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());
        } else {
            QCOMPARE(window.prompts->messages(QStringLiteral("critical")),
                     QStringList{QStringLiteral("Failed to load PDF: ") + reason});
            // The failed read leaves the window as it was: the status from before and the title of
            // an untitled document.
            QCOMPARE(window.app->status_label->text(), BEFORE);
            QCOMPARE(window.app->windowTitle(), UNTITLED_TITLE);
        }
    }
};

// The test class is declared in this source file, so the moc output is included below it; without
// that the meta-object code of the class would be missing at link time.
QTEST_MAIN(TestReader)
#include "test_reader.moc"
