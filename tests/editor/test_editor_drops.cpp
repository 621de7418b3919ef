// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on the editor: a PDF loads as "Load PDF" loads it, an image is inserted where it
// lands as "Insert Image" inserts it; every other drop stays the text editor's own.
#include "app/main_window.h"

#include "app/app_constants.h"
#include "editor/editor_view.h"
#include "support/drop_events.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// The build must define VELLUMARK_BINARY_DIR as a string literal, since "/src" is joined to it at
// compile time. The "with the engine" row passes this folder to the window; the other row passes
// an empty list and expects no layout engine.
const QString MODULE_FOLDER = QStringLiteral(VELLUMARK_BINARY_DIR "/src");
const QString PAGE_TEXT = QStringLiteral("Text of the dropped page");

// Makes a one-page PDF holding PAGE_TEXT, which the load test later looks for in the editor. A
// failed QVERIFY in here marks the running test as failed but returns from this helper alone.
void write_text_pdf(const QString& path) {
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point, so the text starts an inch in from the left and
    // top of the paint area.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    painter.drawText(QPointF(72, 72), PAGE_TEXT);
    // Ending the painter finishes the PDF, so it has to happen before anything reads the file;
    // calling it by hand lets the result be checked.
    QVERIFY(painter.end());
}

// A QTextEdit receives drops on its viewport, and drop positions count in the viewport's
// coordinates, so events go here and not to the editor.
QWidget* viewport(ScriptedWindow& window) { return window.editor().viewport(); }

// Where the text cursor stands at `position`, in the viewport's coordinates.
QPoint point_of(QTextEdit& editor, int position) {
    // A cursor made on the document leaves the editor's own text cursor where it was.
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    return editor.cursorRect(cursor).center();
}

}  // namespace

// The source files are made once and shared, while tests that need a window build their own.
// Accepted drops are checked in two steps: first the action the drop returns, with nothing loaded
// or asked yet, then the outcome after the event loop has run. Refused drops also get a run of the
// event loop, so that a load started late would show.
class TestEditorDrops : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    QString pdf_;
    QString picture_;

private slots:
    // Qt Test runs this before any data function, which matters because
    // other_drops_stay_the_editors_data() reads pdf_ and picture_ to build its rows.
    void initTestCase() {
        QVERIFY(temp_.isValid());
        use_as_temp_folder(temp_.filePath(QStringLiteral("tmp")));
        // The blank in the folder name is escaped in a file URL, so the paths compared later also
        // prove that it is decoded again.
        const QString folder = temp_.filePath(QStringLiteral("dropped from"));
        QVERIFY(QDir().mkpath(folder));
        pdf_ = QDir(folder).filePath(QStringLiteral("dropped.pdf"));
        write_text_pdf(pdf_);
        picture_ = QDir(folder).filePath(QStringLiteral("picture.png"));
        // The 3:2 shape gives a whole number later: at width 60 the height is 60 * 20 / 30 = 40.
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture_));
    }

    void dropped_file_kinds_data() {
        QTest::addColumn<QStringList>("urls");
        // The enum travels as an int, which Qt Test can store and print without a registered type.
        QTest::addColumn<int>("kind");
        using K = DroppedFile::Kind;
        QTest::newRow("a PDF") << QStringList{"file:///home/ann/report.pdf"} << int(K::Pdf);
        QTest::newRow("a PDF in capitals")
            << QStringList{"file:///home/ann/REPORT.PDF"} << int(K::Pdf);
        for (const char* name : {"a.png", "a.jpg", "a.jpeg", "a.bmp", "a.gif", "Photo.JPG"}) {
            QTest::addRow("image %s", name)
                << QStringList{QStringLiteral("file:///tmp/") + QString::fromLatin1(name)}
                << int(K::Image);
        }
        QTest::newRow("an image Insert Image does not offer")
            << QStringList{"file:///tmp/scan.tiff"} << int(K::None);
        QTest::newRow("a text file") << QStringList{"file:///tmp/notes.txt"} << int(K::None);
        // The file is called "pdf" but has no dot: the extension counts, not the last letters of
        // the name.
        QTest::newRow("a file without extension") << QStringList{"file:///tmp/pdf"} << int(K::None);
        QTest::newRow("two PDFs") << QStringList{"file:///tmp/a.pdf", "file:///tmp/b.pdf"}
                                  << int(K::None);
        QTest::newRow("a PDF and an image")
            << QStringList{"file:///tmp/a.pdf", "file:///tmp/b.png"} << int(K::None);
        // The extension fits, but the URL is not a local file, so there is no path to load.
        QTest::newRow("a PDF on the web")
            << QStringList{"https://example.org/a.pdf"} << int(K::None);
        QTest::newRow("no file") << QStringList{} << int(K::None);
    }

    void dropped_file_kinds() {
        QFETCH(QStringList, urls);
        QFETCH(int, kind);
        QMimeData data;
        QList<QUrl> list;
        for (const QString& url : urls) list << QUrl(url);
        data.setUrls(list);
        // Every row carries text beside its URLs. The kind must come from the URLs alone, even in
        // the row with an empty list.
        data.setText(QStringLiteral("words"));
        const DroppedFile file = dropped_file(data);
        QCOMPARE(int(file.kind), kind);
        // The conditional reads list[0] just for rows with a file to load, so the empty list is
        // never indexed. For None the path must be empty too.
        QCOMPARE(file.path,
                 kind == int(DroppedFile::Kind::None) ? QString() : list[0].toLocalFile());
    }

    void dropping_a_pdf_loads_it_data() {
        QTest::addColumn<bool>("with_engine");
        QTest::newRow("without the engine") << false;
#ifdef VELLUMARK_HAVE_MUPDF
        QTest::newRow("with the engine") << true;
#endif
    }

    void dropping_a_pdf_loads_it() {
        QFETCH(bool, with_engine);
        auto owned = std::make_unique<ScriptedPrompts>();
        // Moving the unique_ptr into the window does not move the object it points to, so this
        // reference still reaches the prompts afterwards.
        ScriptedPrompts& prompts = *owned;
        PDFEditorApp window(with_engine ? QStringList{MODULE_FOLDER} : QStringList{},
                            std::move(owned));
        // Makes sure the row tests what its name says: an engine that failed to load would
        // otherwise pass unnoticed into the checks below.
        QCOMPARE(window.layout_engine() != nullptr, with_engine);
        window.show();
        QWidget* target = window.text_editor->viewport();

        QCOMPARE(drop_files(target, {pdf_}, target->rect().center()), Qt::CopyAction);
        // The drop itself ends at once; the import follows it.
        QCOMPARE(window.status_label->text(), QStringLiteral("Ready"));
        // Runs the event loop until the status changes. The next check follows at once, so the
        // first new text must already be the final one.
        QTRY_VERIFY(window.status_label->text() != QStringLiteral("Ready"));

        QCOMPARE(window.status_label->text(), (with_engine ? QStringLiteral("Loaded with MuPDF: ")
                                                           : QStringLiteral("Loaded: ")) +
                                                  pdf_);
        QCOMPARE(window.windowTitle(), TITLE_PREFIX + QStringLiteral("dropped.pdf"));
        QCOMPARE(window.last_directory, QFileInfo(pdf_).path());
        QVERIFY2(window.text_editor->toPlainText().contains(PAGE_TEXT),
                 qPrintable(window.text_editor->toPlainText()));
        QVERIFY(!window.text_editor->document()->isModified());
        // No file dialog, and no question about an empty document.
        QCOMPARE(kinds(prompts), QStringList());
    }

    void dropping_an_image_inserts_it_where_it_lands_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("width confirmed") << true;
        QTest::newRow("width question cancelled") << false;
    }

    void dropping_an_image_inserts_it_where_it_lands() {
        QFETCH(bool, confirmed);
        ScriptedWindow window;
        window->show();
        QTextEdit& editor = window.editor();
        // setPlainText() leaves the text cursor at 0. An image put at the cursor instead of at the
        // drop point would come before "left" and fail the text check.
        editor.setPlainText(QStringLiteral("left right"));
        const QString before = window.document().toHtml();
        // The answer is queued before the drop, since the question comes up while QTRY_COMPARE
        // runs the event loop. A nullopt plays the Cancel button.
        window.prompts->integers.push_back(confirmed ? std::optional<int>(60) : std::nullopt);

        QCOMPARE(drop_files(viewport(window), {picture_}, point_of(editor, 4)), Qt::CopyAction);
        // Nothing may be asked while the drop event itself is being handled; the question follows
        // from the event loop.
        QVERIFY(window.prompts->calls.isEmpty());
        QTRY_COMPARE(window.prompts->calls.size(), 1);

        // The width question of "Insert Image", and nothing before it: no file dialog.
        const PromptCall& asked = window.prompts->calls.first();
        QCOMPARE(asked.kind, QStringLiteral("integer"));
        QCOMPARE(asked.title, QStringLiteral("Image Size"));
        QCOMPARE(asked.label, QStringLiteral("Enter image width in pixels\nOriginal: 30x20"));
        QCOMPARE(asked.preset.toInt(), 400);
        QCOMPARE(asked.minimum, 50);
        QCOMPARE(asked.maximum, 2000);
        if (!confirmed) {
            QCOMPARE(window.document().toHtml(), before);
            QCOMPARE(window.status(), QStringLiteral("Ready"));
            return;
        }
        QCOMPARE(editor.toPlainText(),
                 QStringLiteral("left") + QChar(0xfffc) + QStringLiteral(" right"));
        QTextCursor image(&window.document());
        // charFormat() describes the character before the cursor, so position 5 reads the image
        // standing at position 4.
        image.setPosition(5);
        QVERIFY(image.charFormat().isImageFormat());
        const QStringList names = image_names(window.document());
        QCOMPARE(names.size(), 1);
        QVERIFY2(QFileInfo(names[0]).fileName().endsWith(QStringLiteral("_picture.png")),
                 qPrintable(names[0]));
        QCOMPARE(window.status(), QStringLiteral("Image inserted: picture.png (60x40)"));
    }

    // The window system may deliver a drop while an import keeps the window painting: neither a
    // file nor text may reach the document being built.
    void no_drop_while_a_core_runs() {
        ScriptedWindow window;
        window->show();
        QWidget* target = viewport(window);
        QMimeData text;
        text.setText(QStringLiteral("dropped words"));
        QList<Qt::DropAction> taken;
        window.prompts->while_reading = [&](int, int) {
            // The reading callback can run many times. The first call fills the list, so later
            // calls drop nothing more.
            if (taken.isEmpty()) {
                taken << drop_files(target, {picture_}, target->rect().center())
                      << drop_files(target, {pdf_}, target->rect().center())
                      << drop_data(target, text, target->rect().center());
            }
            return true;
        };
        window.prompts->files.push_back({pdf_});
        window->load_pdf_text();
        // An accepted drop does its work later from the event loop. This gives a wrongly accepted
        // one the chance to show itself before the checks.
        QCoreApplication::processEvents();

        // This also proves that the callback ran: without it the list would be empty and the
        // comparison would fail.
        QCOMPARE(taken,
                 (QList<Qt::DropAction>{Qt::IgnoreAction, Qt::IgnoreAction, Qt::IgnoreAction}));
        QCOMPARE(kinds(*window.prompts), QStringList{"open"});
        QCOMPARE(window.status(), QStringLiteral("Loaded: ") + pdf_);
        QVERIFY(!window.editor().toPlainText().contains(QStringLiteral("dropped words")));
        QVERIFY(image_names(window.document()).isEmpty());

        // Once the import has ended, the editor takes drops again.
        QCOMPARE(drop_data(target, text, target->rect().center()), Qt::CopyAction);
        QVERIFY(window.editor().toPlainText().contains(QStringLiteral("dropped words")));
    }

    void other_drops_stay_the_editors_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QStringList() << QStringLiteral("dropped words");
        QTest::newRow("a text file")
            << QStringList{temp_.filePath(QStringLiteral("notes.txt"))} << QString();
        QTest::newRow("a PDF and an image") << QStringList{pdf_, picture_} << QString();
    }

    void other_drops_stay_the_editors() {
        QFETCH(QStringList, files);
        QFETCH(QString, text);
        ScriptedWindow window;
        window->show();
        QMimeData data;
        if (!text.isEmpty()) data.setText(text);
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        if (!urls.isEmpty()) data.setUrls(urls);

        drop_data(viewport(window), data, viewport(window)->rect().center());
        // Lets a load that was put off until after the drop start now, so that the checks below
        // would catch it.
        QCoreApplication::processEvents();
        QCOMPARE(kinds(*window.prompts), QStringList());
        QCOMPARE(window.status(), QStringLiteral("Ready"));
        QCOMPARE(window->windowTitle(), UNTITLED_TITLE);
        QVERIFY(image_names(window.document()).isEmpty());
        // Just the text row fixes the editor's content; what the editor makes of the dropped file
        // URLs is left open.
        if (!text.isEmpty()) QCOMPARE(window.editor().toPlainText(), text);
    }
};

// Supplies main() with an application object for the widgets. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestEditorDrops)
#include "test_editor_drops.moc"
