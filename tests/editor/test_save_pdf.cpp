// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the editor's document as a PDF and closing it, through the window's handlers.
#include "app/main_window.h"

#include "common/pdf_text.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include <poppler-qt6.h>

#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using vellumark::PdfTextDocument;
using vellumark::testing::read_bytes;
using vellumark::testing::ScriptedWindow;
using vellumark::testing::use_as_temp_folder;

namespace {

const QString UNTITLED = QStringLiteral("Vellumark -  PDF Editor - Untitled");

// Returns null when the file cannot be loaded or is locked by a password, so callers verify the
// pointer before using it.
std::unique_ptr<Poppler::Document> open_pdf(const QString& path) {
    auto document = Poppler::Document::load(path);
    if (document && document->isLocked()) document.reset();
    return document;
}

// Letter in points, portrait.
bool is_letter_portrait(Poppler::Page& page) {
    // US Letter is 8.5 by 11 inches, which is 612 by 792 points. Half a point of tolerance absorbs
    // rounding, while a landscape page, 792 wide, fails.
    const QSizeF size = page.pageSizeF();
    return qAbs(size.width() - 612.0) < 0.5 && qAbs(size.height() - 792.0) < 0.5;
}

// Trimming first drops the blank space behind the page's last line, so the page number comes out
// last. Empty text splits into a single empty line and yields an empty string.
QString last_line(const QString& text) {
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

// Sets or clears the immutable flag, the one protection that binds root as well. Returns false
// where the file system or the process's capabilities do not allow it.
bool set_immutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // The flags are read first and written back with one bit changed, so the other attributes
        // of the file stay as they were.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Protects a file or folder against writing, for the lifetime of the guard.
class WriteProtection {
public:
    explicit WriteProtection(const QString& path) : path_(path), folder_(QFileInfo(path).isDir()) {
        // A folder keeps its execute bit, without which the files in it could not be reached at
        // all; dropping the write bit stops entries from being created, removed or renamed.
        QFile::setPermissions(path, folder_ ? (QFile::ReadOwner | QFile::ExeOwner)
                                            : (QFile::ReadOwner | QFile::ReadGroup));
        // Permission bits do not bind root, so for root the immutable flag is needed as well. For
        // other users the first condition holds, the assignment is skipped and immutable_ stays
        // false, so the destructor leaves the flag alone.
        effective_ = ::geteuid() != 0 || (immutable_ = set_immutable(path, true));
    }
    ~WriteProtection() {
        // The flag goes first, because the permissions of an immutable file cannot be changed.
        // Write access must return so that the temporary folder can be deleted.
        if (immutable_) set_immutable(path_, false);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner |
                                         (folder_ ? QFile::ExeOwner : QFile::Permissions()));
    }
    // A copy would lift the protection as soon as the first of the two was destroyed.
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;
    bool effective() const { return effective_; }

private:
    QString path_;
    bool folder_ = false;
    bool immutable_ = false;
    bool effective_ = false;
};

}  // namespace

// The tests each work with their own window but share one temporary folder, so files are kept
// apart by name or subfolder. red.png, written by initTestCase before the first test, is the one
// file they have in common.
class TestSavePdf : public QObject {
    Q_OBJECT

private:
    QTemporaryDir temp_;
    QString file_path(const QString& name) const { return temp_.filePath(name); }

    // Answers the save dialog with `path` and saves; returns whether the save says it saved.
    static bool save_to(ScriptedWindow& window, const QString& path) {
        // The queued list is the dialog's answer and must be there before the save starts. An
        // empty list plays a cancel.
        window.prompts->files.push_back({path});
        return window->save_text_as_pdf();
    }

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        use_as_temp_folder(temp_.filePath(QStringLiteral("tmp")));
        QImage red(200, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(file_path(QStringLiteral("red.png"))));
    }

    void empty_document_warns_without_dialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("fresh editor, placeholder only") << QString();
        QTest::newRow("typed then deleted") << QStringLiteral("gone");
    }

    void empty_document_warns_without_dialog() {
        QFETCH(QString, typed);
        ScriptedWindow window;
        QVERIFY(!window.editor().placeholderText().isEmpty());
        if (!typed.isEmpty()) {
            window.editor().setPlainText(typed);
            window.editor().selectAll();
            // textCursor() returns a copy, yet the copy edits the shared document. The document
            // ends up empty but with an undo history, unlike that of the fresh editor.
            window.editor().textCursor().removeSelectedText();
        }
        QVERIFY(!window->save_text_as_pdf());

        QCOMPARE(window.prompts->messages(QStringLiteral("warning")),
                 QStringList{QStringLiteral("No content to save!")});
        QCOMPARE(window.prompts->calls_of(QStringLiteral("warning")).first().title,
                 QStringLiteral("Warning"));
        // The check for content comes before the file dialog, so the user is not asked for a name
        // that would go unused.
        QVERIFY(window.prompts->calls_of(QStringLiteral("save")).isEmpty());
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
        QCOMPARE(window->windowTitle(), UNTITLED);
    }

    void documents_without_text_are_saved_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("only an image") << QStringLiteral("image");
        QTest::newRow("only two empty paragraphs") << QStringLiteral("paragraphs");
    }

    void documents_without_text_are_saved() {
        QFETCH(QString, kind);
        ScriptedWindow window;
        QTextCursor cursor(&window.document());
        if (kind == QStringLiteral("image")) {
            // The image is a single object character that refers to the file by its path, so the
            // document has no readable text and is still not empty.
            cursor.insertImage(file_path(QStringLiteral("red.png")));
        } else {
            // A second paragraph, though empty too, is enough to make the document count as not
            // empty.
            cursor.insertBlock();
            QCOMPARE(window.document().blockCount(), 2);
        }
        const QString path = file_path(kind + QStringLiteral(".pdf"));
        save_to(window, path);

        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());
        QCOMPARE(window.prompts->messages(QStringLiteral("information")),
                 QStringList{QStringLiteral("PDF saved successfully!")});
        auto pdf = open_pdf(path);
        QVERIFY(pdf);
        QCOMPARE(pdf->numPages(), 1);
        auto page = pdf->page(0);
        QVERIFY(is_letter_portrait(*page));
        if (kind == QStringLiteral("image")) {
            // The picture is drawn, not merely referred to.
            const QImage rendered = page->renderToImage(72, 72);
            int red_pixels = 0;
            for (int y = 0; y < rendered.height(); ++y) {
                for (int x = 0; x < rendered.width(); ++x) {
                    const QColor c = rendered.pixelColor(x, y);
                    // The limits are loose, so that smoothing at the picture's edges and small
                    // colour shifts are tolerated. At 72 dots per inch a pixel is a point. The
                    // picture has 200 by 100 = 20000 pixels, so asking for more than 1000 red ones
                    // allows for heavy scaling down and still rules out a blank page.
                    if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red_pixels;
                }
            }
            QVERIFY2(red_pixels > 1000, qPrintable(QString::number(red_pixels)));
        }
    }

    void long_document_gives_numbered_letter_pages() {
        ScriptedWindow window;
        QTextCursor cursor(&window.document());
        for (int i = 1; i <= 300; ++i) {
            // The document starts with one empty paragraph, which takes the first text. A break
            // before it would leave a blank one at the top; this way 300 texts give 300
            // paragraphs.
            if (i > 1) cursor.insertBlock();
            cursor.insertText(QStringLiteral("Paragraph %1 of the long document").arg(i));
        }
        const QString path = file_path(QStringLiteral("long.pdf"));
        save_to(window, path);
        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());

        auto pdf = open_pdf(path);
        QVERIFY(pdf);
        QVERIFY2(pdf->numPages() >= 3, qPrintable(QString::number(pdf->numPages())));
        PdfTextDocument text(path);
        QCOMPARE(text.page_count(), pdf->numPages());

        QString all_text;
        for (int i = 0; i < pdf->numPages(); ++i) {
            auto page = pdf->page(i);
            QVERIFY(is_letter_portrait(*page));
            QCOMPARE(page->orientation(), Poppler::Page::Portrait);
            const QString page_text = text.page_text(i);
            // Page indices start at 0 and printed numbers at 1, so page 0 must end in "1".
            QCOMPARE(last_line(page_text), QString::number(i + 1));
            all_text += page_text;
        }
        // Every paragraph arrives, in order.
        const QRegularExpression paragraph(QStringLiteral("Paragraph (\\d+) of"));
        int expected = 1;
        // expected goes up after each match, so a missing, repeated or swapped paragraph fails at
        // its place. After 300 matches it is 301; the comparison behind the loop catches a text
        // that stops early, which the loop alone would let pass.
        for (auto match = paragraph.globalMatch(all_text); match.hasNext(); ++expected) {
            QCOMPARE(match.next().captured(1).toInt(), expected);
        }
        QCOMPARE(expected, 301);

        // The content stands 2 cm (56.7 pt) and a glyph's side bearing from the left edge: the
        // page layout adds no margin of its own (the writer's default one would add 4 pt more).
        auto first_page = pdf->page(0);
        const auto boxes = first_page->textList();
        QVERIFY(!boxes.empty());
        const double left = boxes.front()->boundingBox().left();
        QVERIFY2(left > 56.5 && left < 65.0, qPrintable(QString::number(left)));
    }

    void saving_leaves_the_document_unchanged() {
        ScriptedWindow window;
        QTextEdit& editor = window.editor();
        QTextCursor cursor(&window.document());
        cursor.insertText(QStringLiteral("Plain "));
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(200, 10, 10));
        cursor.insertText(QStringLiteral("bold red"), bold);
        cursor.insertBlock();
        cursor.insertImage(file_path(QStringLiteral("red.png")));
        cursor.insertText(QStringLiteral(" after the image"));
        QTextCursor selection(&window.document());
        // From 2 to 9 the selection runs from "Plain " (0 to 5) into "bold red", whose first
        // character is 6. Anchor and position are compared separately at the end, so a selection
        // turned round would be noticed.
        selection.setPosition(2);
        selection.setPosition(9, QTextCursor::KeepAnchor);
        editor.setTextCursor(selection);

        const QString html = window.document().toHtml();
        const int undo_steps = window.document().availableUndoSteps();
        // Confirms the starting state; otherwise the check after the save would pass for a
        // document that was unmodified all along.
        QVERIFY(window.document().isModified());
        save_to(window, file_path(QStringLiteral("unchanged.pdf")));
        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());

        QCOMPARE(window.document().toHtml(), html);
        QCOMPARE(window.document().availableUndoSteps(), undo_steps);
        // Only its changed state goes: what it holds is now in a file.
        QVERIFY(!window.document().isModified());
        QCOMPARE(editor.textCursor().anchor(), 2);
        QCOMPARE(editor.textCursor().position(), 9);
    }

    void title_status_and_folder_after_save_and_close() {
        ScriptedWindow window;
        QCOMPARE(window->windowTitle(), UNTITLED);
        window.editor().setPlainText(QStringLiteral("Some text to save"));
        const QString folder = file_path(QStringLiteral("saved"));
        // The folder must exist beforehand, since a save into a missing one fails.
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/my report.pdf");
        QVERIFY(save_to(window, path));

        const auto save_calls = window.prompts->calls_of(QStringLiteral("save"));
        QCOMPARE(save_calls.size(), 1);
        QCOMPARE(save_calls[0].title, QStringLiteral("Save PDF"));
        QCOMPARE(save_calls[0].folder, QDir::homePath());
        QCOMPARE(save_calls[0].filter, QStringLiteral("PDF Files (*.pdf)"));
        QCOMPARE(save_calls[0].default_suffix, QStringLiteral("pdf"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Saved: ") + path);
        const auto infos = window.prompts->calls_of(QStringLiteral("information"));
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos[0].title, QStringLiteral("Success"));
        QCOMPARE(infos[0].label, QStringLiteral("PDF saved successfully!"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Vellumark - my report.pdf"));
        QCOMPARE(window->last_directory, folder);
        QVERIFY(QFileInfo(path).size() > 0);

        // The next save starts where the last one went; a cancel there changes nothing.
        window.prompts->files.push_back({});
        QVERIFY(!window->save_text_as_pdf());
        QCOMPARE(window.prompts->calls_of(QStringLiteral("save")).last().folder, folder);
        QCOMPARE(window->status_label->text(), QStringLiteral("Saved: ") + path);
        // Three calls: the first save dialog, its success message and the cancelled dialog. The
        // cancel adds no message, and the count staying at 3 below shows that closing asks
        // nothing.
        QCOMPARE(window.prompts->calls.size(), 3);

        for (int round = 0; round < 2; ++round) {  // closing an empty editor again is the same
            window->close_pdf();
            QVERIFY(window.document().isEmpty());
            QCOMPARE(window->windowTitle(), UNTITLED);
            QCOMPARE(window->status_label->text(), QStringLiteral("Closed PDF"));
        }
        QCOMPARE(window->last_directory, folder);
        QCOMPARE(window.prompts->calls.size(), 3);
    }

    void failed_save_reports_and_keeps_existing_file_data() {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("missing folder") << QStringLiteral("missing");
        QTest::newRow("read-only existing file") << QStringLiteral("read-only file");
        QTest::newRow("existing file in a read-only folder") << QStringLiteral("read-only folder");
        QTest::newRow("folder at the path") << QStringLiteral("folder");
    }

    void failed_save_reports_and_keeps_existing_file() {
        QFETCH(QString, case_name);
        const QString folder = file_path(QStringLiteral("fail-") + case_name);
        QVERIFY(QDir().mkpath(folder));
        QString path = folder + QStringLiteral("/out.pdf");
        const QByteArray original("%PDF-1.4 existing content that must survive\n");
        // True for the two rows whose names start with "read-only", where a file is in place
        // before the save.
        const bool existing = case_name.startsWith(QStringLiteral("read-only"));
        if (case_name == QStringLiteral("missing")) {
            path = folder + QStringLiteral("/no such folder/out.pdf");
        } else if (case_name == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(original);
            file.close();
        }
        // Set up after the file is written, as the protection could block that as well. Being a
        // local object, it is undone even when the test returns early through a failed check or
        // the skip.
        std::optional<WriteProtection> protection;
        if (case_name == QStringLiteral("read-only file")) protection.emplace(path);
        if (case_name == QStringLiteral("read-only folder")) protection.emplace(folder);
        if (protection && !protection->effective()) {
            QSKIP("nothing here can keep root from writing (no immutable flag)");
        }
        // Hidden entries are included so that a temporary file left behind by the failed save
        // shows up in the later comparison.
        const QStringList entries_before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);

        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("Text that cannot be saved"));
        // setPlainText leaves the document unmodified, so an edit through a cursor is needed to
        // set the changed mark that the failed save must keep.
        QTextCursor(&window.document()).insertText(QStringLiteral("Changed: "));
        QVERIFY(!save_to(window, path));
        QVERIFY(window.document().isModified());

        const QStringList errors = window.prompts->messages(QStringLiteral("critical"));
        QCOMPARE(errors.size(), 1);
        // Each row must name the path after the same opening words. The reason that follows is
        // fixed for the folder row alone, as the others may depend on the system.
        QVERIFY2(errors[0].startsWith(QStringLiteral("Failed to save PDF: Cannot write ") + path),
                 qPrintable(errors[0]));
        if (case_name == QStringLiteral("folder")) {
            QCOMPARE(
                errors[0],
                QStringLiteral("Failed to save PDF: Cannot write %1: it is a folder").arg(path));
        }
        QCOMPARE(window.prompts->calls_of(QStringLiteral("critical")).first().title,
                 QStringLiteral("Error"));
        QVERIFY(window.prompts->messages(QStringLiteral("information")).isEmpty());
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
        QCOMPARE(window->windowTitle(), UNTITLED);
        // The chosen folder is remembered even though the save failed, including one that does not
        // exist.
        QCOMPARE(window->last_directory, QFileInfo(path).path());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), entries_before);
        if (existing) QCOMPARE(read_bytes(path), original);
    }

    void an_image_that_cannot_be_read_stops_the_save_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("file deleted") << QStringLiteral("deleted");
        QTest::newRow("file no longer a picture") << QStringLiteral("garbage");
        QTest::newRow("a folder in its place") << QStringLiteral("folder");
        QTest::newRow("file not readable") << QStringLiteral("unreadable");
    }

    // The editor still shows the picture from its cache; a save would print the toolkit's
    // broken-image icon in its place.
    void an_image_that_cannot_be_read_stops_the_save() {
        QFETCH(QString, damage);
        // Root can read a file whatever its permission bits say, so the damage would have no
        // effect.
        if (damage == QStringLiteral("unreadable") && ::geteuid() == 0) {
            QSKIP("root reads every file");
        }
        const QString folder = file_path(QStringLiteral("damaged-") + damage);
        QVERIFY(QDir().mkpath(folder));
        const QString good = QDir(folder).filePath(QStringLiteral("good.png"));
        const QString image = QDir(folder).filePath(QStringLiteral("damaged.png"));
        // Copies are used, so red.png stays whole for the other tests. The undamaged picture
        // stands first, and the message must name the second one.
        QVERIFY(QFile::copy(file_path(QStringLiteral("red.png")), good));
        QVERIFY(QFile::copy(file_path(QStringLiteral("red.png")), image));

        ScriptedWindow window;
        window->resize(900, 600);
        window->show();
        QTextCursor cursor(&window.document());
        cursor.insertText(QStringLiteral("Two pictures "));
        cursor.insertImage(good);
        cursor.insertImage(image);
        // Painting the shown window loads the pictures into the document's resource cache. The
        // next check makes sure of it, since the case under test is a picture cached before its
        // file is damaged.
        QCoreApplication::processEvents();
        QVERIFY(!window.document()
                     .resource(QTextDocument::ImageResource, QUrl(image))
                     .value<QPixmap>()
                     .isNull());

        if (damage == QStringLiteral("deleted")) {
            QVERIFY(QFile::remove(image));
        } else if (damage == QStringLiteral("garbage")) {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("no longer a picture");
        } else if (damage == QStringLiteral("folder")) {
            QVERIFY(QFile::remove(image));
            QVERIFY(QDir().mkpath(image));
        } else {
            // Write access alone remains: the file is there with its content intact, but opening
            // it for reading fails.
            QVERIFY(QFile::setPermissions(image, QFile::WriteOwner));
        }
        const QString path = QDir(folder).filePath(QStringLiteral("out.pdf"));
        const QByteArray original("%PDF-1.4 existing content that must survive\n");
        {
            // The enclosing block closes the file, which flushes its content, before the save runs
            // and the bytes are compared.
            QFile existing(path);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write(original);
        }
        // Taken once out.pdf exists, so a kept file and no leftovers mean equal lists.
        const QStringList entries_before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);
        const QString html = window.document().toHtml();
        save_to(window, path);

        QCOMPARE(window.prompts->messages(QStringLiteral("critical")),
                 QStringList{
                     QStringLiteral("Failed to save PDF: the image %1 cannot be read").arg(image)});
        QVERIFY(window.prompts->messages(QStringLiteral("information")).isEmpty());
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
        QCOMPARE(window->windowTitle(), UNTITLED);
        QCOMPARE(read_bytes(path), original);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), entries_before);
        // The failed save must leave the reference to the damaged picture in the document, along
        // with the text and the good picture.
        QCOMPARE(window.document().toHtml(), html);
    }
};

QTEST_MAIN(TestSavePdf)
#include "test_save_pdf.moc"
