// SPDX-License-Identifier: GPL-3.0-or-later
// Changes that are not saved are asked about before closing the window, Close PDF and Load PDF
// discard the document.
#include "app/main_window.h"

#include "app/app_constants.h"
#include "common/pdf_text.h"
#include "support/drop_events.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Drives a main window as a user would and checks when the question about unsaved changes appears
// and what follows from each answer. Answers and file names are queued in window.prompts before an
// action starts; the calls recorded there afterwards show which dialogs came up and in what order.
// One test combines the ways to discard a document with its states, answers and save targets, the
// other looks at which edits mark it as changed. Both load the PDF that initTestCase() writes.
const QString QUESTION_TEXT =
    QStringLiteral("The document has changes that are not saved.\n\nSave them as PDF first?");
// The loaded page does not hold these words, so finding them in the editor or in a saved PDF shows
// that the typed text is still there.
const QString TYPED = QStringLiteral(" and words typed since");

// A one-page PDF with a line of text and a picture, which the import writes to the scratch
// folder.
void write_page_pdf(const QString& path) {
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the text starts an inch into the
    // painting area and the 60 x 40 picture measures 60 x 40 points.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    painter.drawText(QPointF(72, 72), QStringLiteral("Text of the loaded page"));
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 200));
    painter.drawImage(QRectF(72, 120, 60, 40), picture);
    QVERIFY(painter.end());
}

// Pages are joined without a separator, so a phrase is found as long as it lies within one page.
QString pdf_text(const QString& path) {
    const PdfTextDocument pdf(path);
    QString text;
    for (int page = 0; page < pdf.page_count(); ++page) text += pdf.page_text(page);
    return text;
}

}  // namespace

class TestUnsavedChanges : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // Written once and then only read, so the rows can share it.
    QString loaded_pdf_;

    // The file name must be queued before the call, which takes it as the answer to its open
    // dialog. The status is compared right after, so the load has to be complete when the call
    // returns.
    void load(ScriptedWindow& window) {
        window.prompts->files.push_back({loaded_pdf_});
        window->load_pdf_text();
        QCOMPARE(window.status(), QStringLiteral("Loaded: ") + loaded_pdf_);
    }

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        use_as_temp_folder(temp_.filePath(QStringLiteral("tmp")));
        loaded_pdf_ = temp_.filePath(QStringLiteral("loaded.pdf"));
        write_page_pdf(loaded_pdf_);
    }

    void asked_before_the_document_is_discarded_data() {
        QTest::addColumn<QString>("action");
        // "loaded", "saved": no change since; "typed": changed; "emptied": all text deleted.
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("answer");       // NoButton: no question expected
        QTest::addColumn<QString>("save_to");  // "file", "cancel", "missing folder"; "": no save
        QTest::addColumn<bool>("goes_on");

        // Five actions with eight cases each give 40 rows, named for example "Load PDF: Save
        // fails".
        for (const char* action : {"close", "Ctrl+Q", "Close PDF", "Load PDF", "drop PDF"}) {
            // Hands back the row it has begun, with the action already filled in, so the values
            // streamed in below must follow the order of the remaining columns: state, answer,
            // save_to, goes_on.
            const auto row = [action](const char* name) -> QTestData& {
                return QTest::addRow("%s: %s", action, name) << QString::fromLatin1(action);
            };
            row("unchanged since the load") << "loaded" << int(QMessageBox::NoButton) << "" << true;
            row("unchanged since the save") << "saved" << int(QMessageBox::NoButton) << "" << true;
            // Here the document counts as modified but holds nothing worth saving, so no question
            // may appear.
            row("emptied by the user") << "emptied" << int(QMessageBox::NoButton) << "" << true;
            row("Discard") << "typed" << int(QMessageBox::Discard) << "" << true;
            row("Cancel") << "typed" << int(QMessageBox::Cancel) << "" << false;
            row("Save") << "typed" << int(QMessageBox::Save) << "file" << true;
            row("Save, its dialog cancelled")
                << "typed" << int(QMessageBox::Save) << "cancel" << false;
            // A save that fails must stop the action just as Cancel does, or the only copy of the
            // text would be lost.
            row("Save fails") << "typed" << int(QMessageBox::Save) << "missing folder" << false;
        }
    }

    void asked_before_the_document_is_discarded() {
        QFETCH(QString, action);
        QFETCH(QString, state);
        QFETCH(int, answer);
        QFETCH(QString, save_to);
        QFETCH(bool, goes_on);
        QTemporaryDir out;
        QVERIFY(out.isValid());

        ScriptedWindow window;
        // The window has to be visible from the start, or the visibility checks at the end would
        // say nothing about closing.
        window->show();
        load(window);
        QVERIFY(!window.document().isModified());
        const QStringList loaded_images = image_names(window.document());
        QCOMPARE(loaded_images.size(), 1);
        QTextEdit& editor = window.editor();
        // The "saved" and "emptied" states also begin with typing, so that the save has a changed
        // flag to clear and the deletion has more than the loaded text to remove.
        if (state != QStringLiteral("loaded")) {
            editor.moveCursor(QTextCursor::End);
            QTest::keyClicks(&editor, TYPED);
            QVERIFY(window.document().isModified());
        }
        if (state == QStringLiteral("saved")) {
            window.prompts->files.push_back({out.filePath(QStringLiteral("earlier.pdf"))});
            QVERIFY(window->save_text_as_pdf());
            QVERIFY(!window.document().isModified());
        } else if (state == QStringLiteral("emptied")) {
            editor.selectAll();
            QTest::keyClick(&editor, Qt::Key_Delete);
            QVERIFY(window.document().isEmpty());
            // Deleting all the text leaves the flag set. The row therefore shows that emptiness is
            // looked at separately from the flag.
            QVERIFY(window.document().isModified());
        }
        // Text, title and status are noted just before the action, for comparison in the rows
        // where nothing may change.
        const QString text = window.document().toPlainText();
        const QString title = window->windowTitle();
        const QString status = window.status();
        // The prompts already hold the call from load(), and in the "saved" state those of the
        // earlier save; only calls after this point belong to the action.
        const qsizetype calls_before = window.prompts->calls.size();

        // Saving into a folder that does not exist is what makes the save fail.
        const QString saved = save_to == QStringLiteral("missing folder")
                                  ? out.filePath(QStringLiteral("no such folder/saved.pdf"))
                                  : out.filePath(QStringLiteral("saved.pdf"));
        if (answer != QMessageBox::NoButton)
            window.prompts->answers.push_back(QMessageBox::StandardButton(answer));
        // An empty list of files stands for a save dialog the user cancelled.
        if (save_to == QStringLiteral("cancel")) window.prompts->files.push_back({});
        if (!save_to.isEmpty() && save_to != QStringLiteral("cancel"))
            window.prompts->files.push_back({saved});
        // Queued after the save name because the save dialog comes first: the "Save" row needs
        // saved.pdf, then loaded.pdf. In rows that stop early this entry is left over.
        if (action == QStringLiteral("Load PDF")) window.prompts->files.push_back({loaded_pdf_});

        const bool closes = action == QStringLiteral("close") || action == QStringLiteral("Ctrl+Q");
        if (action == QStringLiteral("close")) {
            QCOMPARE(window->close(), goes_on);
        } else if (action == QStringLiteral("Ctrl+Q")) {
            // A window shortcut fires only in the active window, so the keys have to wait until
            // the window is active.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.window.get()));
            QTest::keySequence(window->windowHandle(), QKeySequence(QStringLiteral("Ctrl+Q")));
        } else if (action == QStringLiteral("Close PDF")) {
            window->close_pdf();
        } else if (action == QStringLiteral("Load PDF")) {
            window->load_pdf_text();
        } else {
            // The drop is accepted as a copy in every row, even where the user then cancels, so
            // the result of the drop does not tell whether the PDF was loaded.
            QCOMPARE(
                drop_files(editor.viewport(), {loaded_pdf_}, editor.viewport()->rect().center()),
                Qt::CopyAction);
            // Lets anything the drop left in the event queue run before the prompts are read.
            QCoreApplication::processEvents();
        }

        const QList<PromptCall> calls = window.prompts->calls.mid(calls_before);
        // Builds the dialogs in the order they must appear. Saving first and then loading gives
        // question, save, information, open; a failed save gives question, save, critical and
        // nothing more. A dropped PDF brings its path along, so it gets no open dialog.
        QStringList expected_kinds;
        if (answer != QMessageBox::NoButton) expected_kinds << "question";
        if (!save_to.isEmpty()) expected_kinds << "save";
        if (save_to == QStringLiteral("file")) expected_kinds << "information";
        if (save_to == QStringLiteral("missing folder")) expected_kinds << "critical";
        if (goes_on && action == QStringLiteral("Load PDF")) expected_kinds << "open";
        QStringList shown_kinds;
        for (const PromptCall& call : calls) shown_kinds << call.kind;
        QCOMPARE(shown_kinds, expected_kinds);
        QVERIFY(window.prompts->unanswered.isEmpty());

        if (answer != QMessageBox::NoButton) {
            const PromptCall& question = calls.first();
            QCOMPARE(question.title, QStringLiteral("Unsaved Changes"));
            QCOMPARE(question.label, QUESTION_TEXT);
            // Compares the whole set of buttons, so a missing or an extra one fails.
            QCOMPARE(question.preset.toInt(),
                     (QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel).toInt());
            QCOMPARE(question.default_button, int(QMessageBox::Save));
        }
        if (save_to == QStringLiteral("file")) {
            // The changes reached the file before the document went.
            QVERIFY2(pdf_text(saved).contains(QStringLiteral("words typed since")),
                     qPrintable(pdf_text(saved)));
        } else {
            // Holds for the rows without a save as well as for the cancelled and the failed one:
            // no file may appear at the target.
            QVERIFY(!QFileInfo::exists(saved));
        }
        if (save_to == QStringLiteral("missing folder")) {
            QVERIFY2(calls.last().label.startsWith(QStringLiteral("Failed to save PDF: ")),
                     qPrintable(calls.last().label));
        }

        if (!goes_on) {
            // Nothing is discarded: the text, its changed state and its images stay.
            QCOMPARE(window.document().toPlainText(), text);
            // Each row that stops here had typed text, so the flag must still be set and the next
            // attempt will ask again.
            QVERIFY(window.document().isModified());
            QCOMPARE(image_names(window.document()), loaded_images);
            // The name of the image is also its path on disk. The document still shows it, so the
            // file must outlive the cancelled action.
            QVERIFY(QFileInfo::exists(loaded_images.first()));
            QVERIFY(window->isVisible());
            QCOMPARE(window->windowTitle(), title);
            QCOMPARE(window.status(), status);
            return;
        }
        if (closes) {
            QVERIFY(!window->isVisible());
        } else if (action == QStringLiteral("Close PDF")) {
            QVERIFY(window.document().isEmpty());
            QCOMPARE(window->windowTitle(), UNTITLED_TITLE);
            QCOMPARE(window.status(), QStringLiteral("Closed PDF"));
        } else {
            QCOMPARE(window.status(), QStringLiteral("Loaded: ") + loaded_pdf_);
            QVERIFY(!window.document().toPlainText().contains(TYPED));
            QCOMPARE(window->windowTitle(), QStringLiteral("Vellumark - loaded.pdf"));
        }
        // A document just cleared or loaded starts unchanged, so the next close would not ask
        // about it.
        if (!closes) QVERIFY(!window.document().isModified());
    }

    // The state resets with each load, clear and save, and any edit after them counts again.
    void what_counts_as_changed_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("typing") << QStringLiteral("type");
        QTest::newRow("formatting only") << QStringLiteral("bold");
        QTest::newRow("an image inserted") << QStringLiteral("image");
        // QTextDocument clears its modified flag when undo returns to the state in which the flag
        // was last reset, here the load.
        QTest::newRow("an edit undone") << QStringLiteral("undone");
    }

    void what_counts_as_changed() {
        QFETCH(QString, edit);
        ScriptedWindow window;
        QTextEdit& editor = window.editor();
        QVERIFY(!window.document().isModified());
        load(window);
        QVERIFY(!window.document().isModified());

        if (edit == QStringLiteral("type")) {
            QTest::keyClicks(&editor, QStringLiteral("x"));
        } else if (edit == QStringLiteral("bold")) {
            // Without a selection QTextEdit keeps a character format for the text typed next and
            // changes nothing in the document.
            editor.selectAll();
            window->btn_bold->click();
        } else if (edit == QStringLiteral("image")) {
            const QString picture = temp_.filePath(QStringLiteral("inserted.png"));
            QImage image(30, 20, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(picture));
            // Inserting asks for the file and for a number, so both answers have to be queued
            // before the call.
            window.prompts->files.push_back({picture});
            window.prompts->integers.push_back(30);
            window->insert_image();
            // One image comes from the loaded page and one from the file.
            QCOMPARE(image_names(window.document()).size(), 2);
        } else {
            QTest::keyClicks(&editor, QStringLiteral("x"));
            editor.undo();
        }
        const bool changed = edit != QStringLiteral("undone");
        QCOMPARE(window.document().isModified(), changed);

        // The save clears the flag and one more key sets it again, so the flag follows changes
        // since the last save, not since the load.
        if (changed) {
            window.prompts->files.push_back({temp_.filePath(QStringLiteral("changed.pdf"))});
            QVERIFY(window->save_text_as_pdf());
            QVERIFY(!window.document().isModified());
            QTest::keyClicks(&editor, QStringLiteral("y"));
            QVERIFY(window.document().isModified());
        }
        // Queued for the undone edit too, where it must stay unused: the count below expects no
        // question there and exactly one in the other rows.
        window.prompts->answers.push_back(QMessageBox::Discard);
        window->close_pdf();
        QVERIFY(!window.document().isModified());
        QCOMPARE(window.prompts->calls_of(QStringLiteral("question")).size(), changed ? 1 : 0);
    }
};

QTEST_MAIN(TestUnsavedChanges)
#include "test_unsaved_changes.moc"
