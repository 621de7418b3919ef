// SPDX-License-Identifier: GPL-3.0-or-later
// The question before outputs are replaced, and the real save dialog with its default suffix.
#include "common/overwrite_question.h"
#include "common/prompts.h"
#include "pdf_import/reader_process.h"
#include "support/scripted_prompts.h"
#include "support/test_files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Exercises the overwrite question and the Qt dialogs behind QtPrompts. Rows from the _data slots
// feed the slots they are named after. The question is tested as plain text and through
// ScriptedPrompts, while the file dialog tests drive a real dialog: save_file_name blocks until
// its dialog ends, so the user's actions are queued first with when_shown, find their dialog
// through shown and then accept or cancel it. Files made in the shared dir_ stay there from one
// row to the next.
template <typename Widget>
Widget* shown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Visibility counts as well as type, because a top-level widget can exist without being on
        // screen.
        if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible()) return found;
    }
    return nullptr;
}

// Runs `act` once the event loop of the next modal dialog runs, as the user would act there.
void when_shown(std::function<void()> act) { QTimer::singleShot(0, qApp, std::move(act)); }

// Ends whatever modal dialog is left open, so that a test that went wrong cannot hang.
void close_modal() {
    // Does nothing when no modal dialog is open, so an action may call it even after its dialog
    // has ended normally.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

}  // namespace

class PromptsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its rows by name: the slot runs once for each row of the one with
    // _data added, so both must be renamed together.
    void occupied_outputs_data();
    void occupied_outputs();
    void question_texts_data();
    void question_texts();
    void asks_only_when_something_is_there_data();
    void asks_only_when_something_is_there();
    void save_dialog_adds_the_default_suffix_data();
    void save_dialog_adds_the_default_suffix();
    void save_dialog_asks_about_the_name_with_suffix_data();
    void save_dialog_asks_about_the_name_with_suffix();
    void read_progress_is_a_modal_dialog_with_cancel();

private:
    // Qt Test runs the slots on one object, so this folder is not emptied between them and tests
    // must not disturb each other's file names.
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
};

void PromptsTest::occupied_outputs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("occupied");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("a file") << "file" << true;
    QTest::newRow("an empty file") << "empty" << true;
    QTest::newRow("a folder") << "folder" << true;
    QTest::newRow("a link to a file") << "link" << true;
    // QFile::exists follows links and reports false for this one, so a check built on it alone
    // would miss that the name is taken.
    QTest::newRow("a link that leads nowhere") << "dangling" << true;
}

void PromptsTest::occupied_outputs() {
    QFETCH(QString, kind);
    QFETCH(bool, occupied);
    // Each kind gets a path of its own, such as out-file or out-link, so an earlier row cannot
    // make a later one look occupied.
    const QString output = path(QStringLiteral("out-") + kind);
    if (kind == QLatin1String("file")) write_bytes(output, "x");
    if (kind == QLatin1String("empty")) write_bytes(output, {});
    if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(output));
    if (kind == QLatin1String("link")) {
        write_bytes(path(QStringLiteral("target")), "x");
        QVERIFY(QFile::link(path(QStringLiteral("target")), output));
    }
    if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(path(QStringLiteral("missing")), output));
    }
    const QString absent = path(QStringLiteral("never-there"));
    // The namespace is spelled out because the slot of the same name hides the free function here.
    // The absent path stands on both sides of the output, so the result must be filtered: three
    // paths go in and at most one comes back.
    QCOMPARE(vellumark::occupied_outputs({absent, output, absent}),
             occupied ? QStringList{output} : QStringList());
}

void PromptsTest::question_texts_data() {
    QTest::addColumn<QStringList>("occupied");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::newRow("one file") << QStringList{"/home/u/report.pdf"} << QString()
                              << "/home/u/report.pdf already exists.\n\nOverwrite?";
    // A single occupied output is named by its full path even when a folder is passed.
    QTest::newRow("one of several outputs") << QStringList{"/out/r_page_7.pdf"} << "/out"
                                            << "/out/r_page_7.pdf already exists.\n\nOverwrite?";
    // From two files on, the text gives the count, the folder and the first file's bare name.
    QTest::newRow("two files") << QStringList{"/out/r_page_2.pdf", "/out/r_page_5.pdf"} << "/out"
                               << "2 files already exist in /out, such as r_page_2.pdf.\n\n"
                                  "Overwrite them?";
    QTest::newRow("many, folder as chosen")
        << QStringList{"/a b/x/s_page_1.png", "/a b/x/s_page_2.png", "/a b/x/s_page_3.png"}
        << "/a b/x"
        << "3 files already exist in /a b/x, such as s_page_1.png.\n\nOverwrite them?";
    // Chained QString::arg calls can mistake a %1 brought in by an earlier argument for their own
    // marker; a file name must come through unchanged.
    QTest::newRow("percent signs stay")
        << QStringList{"/p/%1_page_1.pdf", "/p/%1_page_2.pdf"} << "/p"
        << "2 files already exist in /p, such as %1_page_1.pdf.\n\nOverwrite them?";
}

void PromptsTest::question_texts() {
    QFETCH(QStringList, occupied);
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QCOMPARE(overwrite_question_text(occupied, folder), text);
}

void PromptsTest::asks_only_when_something_is_there_data() {
    QTest::addColumn<int>("existing");  // how many of the three outputs are there
    QTest::addColumn<int>("answer");    // QMessageBox::StandardButton
    QTest::addColumn<bool>("may_write");
    // The button is only a filler here: with nothing there, no answer is handed to the script.
    QTest::newRow("none there") << 0 << int(QMessageBox::NoButton) << true;
    QTest::newRow("one, yes") << 1 << int(QMessageBox::Yes) << true;
    QTest::newRow("one, no") << 1 << int(QMessageBox::No) << false;
    QTest::newRow("all, yes") << 3 << int(QMessageBox::Yes) << true;
    QTest::newRow("all, no") << 3 << int(QMessageBox::No) << false;
    // This value is neither Yes nor No, so it checks that only Yes gives leave to write.
    QTest::newRow("all, box closed") << 3 << int(QMessageBox::Escape) << false;
}

void PromptsTest::asks_only_when_something_is_there() {
    QFETCH(int, existing);
    QFETCH(int, answer);
    QFETCH(bool, may_write);
    // A new folder for each row, since three files left by one row would spoil the count of a row
    // that wants one.
    QTemporaryDir folder;
    QStringList outputs;
    for (int n = 1; n <= 3; ++n) outputs << folder.filePath(QStringLiteral("o_page_%1.pdf").arg(n));
    // Fills the list from the front: with existing at 1, only o_page_1.pdf is there and the other
    // two paths stay free.
    for (int i = 0; i < existing; ++i) write_bytes(outputs[i], "old");

    ScriptedPrompts prompts;
    if (existing > 0) prompts.answers.push_back(QMessageBox::StandardButton(answer));
    QCOMPARE(may_write_outputs(prompts, nullptr, outputs, folder.path()), may_write);
    // One question covers all the files, so three occupied outputs still give a single entry.
    QCOMPARE(kinds(prompts), existing > 0 ? QStringList{"question"} : QStringList());
    QVERIFY(prompts.unanswered.isEmpty());
    if (existing > 0) {
        const PromptCall asked = prompts.calls[0];
        QCOMPARE(asked.title, QStringLiteral("Overwrite File?"));
        // Only the outputs that are there may be mentioned: with one of three present, the text is
        // the one for a single file.
        QCOMPARE(asked.label, overwrite_question_text(outputs.mid(0, existing), folder.path()));
        QCOMPARE(asked.preset.toInt(), (QMessageBox::Yes | QMessageBox::No).toInt());
    }
    // Asking must leave the files as they were, even after a Yes; replacing them is up to the
    // caller.
    for (int i = 0; i < existing; ++i) QCOMPARE(read_bytes(outputs[i]), QByteArray("old"));
}

void PromptsTest::save_dialog_adds_the_default_suffix_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("no extension") << "report"
                                  << "pdf"
                                  << "report.pdf";
    QTest::newRow("with the extension") << "report.pdf"
                                        << "pdf"
                                        << "report.pdf";
    // A name that already has an extension gets no second one, even if it differs from the
    // default.
    QTest::newRow("another extension kept") << "report.final"
                                            << "pdf"
                                            << "report.final";
    QTest::newRow("no default suffix") << "report"
                                       << ""
                                       << "report";
}

void PromptsTest::save_dialog_adds_the_default_suffix() {
    QFETCH(QString, typed);
    QFETCH(QString, suffix);
    QFETCH(QString, chosen);
    QString caption;
    QString filter;
    bool saving = false;
    // Queued before the call that blocks. The dialog's properties are copied out here, while it is
    // still open; capturing by reference works because the action runs inside save_file_name.
    when_shown([&] {
        QFileDialog* dialog = shown<QFileDialog>();
        if (!dialog) return close_modal();
        caption = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        dialog->selectFile(typed);
        // QFileDialog makes accept protected. Going through QDialog, where it is public, still
        // runs the QFileDialog override because the method is virtual.
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
        // Had accept been refused, the dialog would stay open and save_file_name would not return.
        close_modal();
    });
    QtPrompts prompts;
    const QString result = prompts.save_file_name(nullptr, QStringLiteral("Save PDF"), dir_.path(),
                                                  QStringLiteral("PDF Files (*.pdf)"), suffix);
    QCOMPARE(result, path(chosen));
    QVERIFY(saving);
    QCOMPARE(caption, QStringLiteral("Save PDF"));
    QCOMPARE(filter, QStringLiteral("PDF Files (*.pdf)"));
}

// The name typed without extension is the one written, so the dialog's own question is about it.
void PromptsTest::save_dialog_asks_about_the_name_with_suffix_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("replace") << true;
    QTest::newRow("keep") << false;
}

void PromptsTest::save_dialog_asks_about_the_name_with_suffix() {
    QFETCH(bool, replace);
    // The file carries the suffix while the typed name does not, so the dialog can ask only if it
    // adds the suffix before looking. Writing it again gives both rows the same start.
    write_bytes(path(QStringLiteral("album.pdf")), "old");
    QString asked;
    when_shown([&] {
        QFileDialog* dialog = shown<QFileDialog>();
        if (!dialog) return close_modal();
        dialog->selectFile(QStringLiteral("album"));
        // Must be queued before accept, which opens the message box and waits for its answer.
        when_shown([&] {
            QMessageBox* box = shown<QMessageBox>();
            if (!box) return close_modal();
            asked = box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
        // Told No, the dialog stays open for another name; the user cancels it.
        if (dialog->isVisible()) dialog->reject();
    });
    QtPrompts prompts;
    const QString result =
        prompts.save_file_name(nullptr, QStringLiteral("Save PDF"), dir_.path(),
                               QStringLiteral("PDF Files (*.pdf)"), PDF_DEFAULT_SUFFIX);
    QCOMPARE(asked, QStringLiteral("album.pdf already exists.\nDo you want to replace it?"));
    QCOMPARE(result, replace ? path(QStringLiteral("album.pdf")) : QString());
    // Choosing a name writes nothing, so the old content remains whether the user replaced or
    // kept.
    QCOMPARE(read_bytes(path(QStringLiteral("album.pdf"))), QByteArray("old"));
}

// The real progress display: the window's child, modal, shown after half a second, naming the
// page being read; its Cancel is the answer of the next update.
void PromptsTest::read_progress_is_a_modal_dialog_with_cancel() {
    QWidget window;
    QtPrompts prompts;
    const std::unique_ptr<ReadProgress> progress = prompts.read_progress(&window);
    auto* dialog = window.findChild<QProgressDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->minimumDuration(), 500);
    QVERIFY(progress->update(0, 0));
    // Pages are counted from 0 but shown from 1: index 0 reads as page 1 of 5, and index 4 as page
    // 5 of 5.
    QVERIFY(progress->update(0, 5));
    QCOMPARE(dialog->labelText(), QStringLiteral("Reading page 1 of 5..."));
    QVERIFY(progress->update(4, 5));
    QCOMPARE(dialog->labelText(), QStringLiteral("Reading page 5 of 5..."));
    QCOMPARE(dialog->maximum(), 5);
    // The bar shows pages finished, so it stands at 4 while the fifth is read. By default a
    // QProgressDialog resets itself on reaching its maximum.
    QCOMPARE(dialog->value(), 4);
    dialog->cancel();
    // The same arguments succeeded just before, so the false can only come from the cancel.
    QVERIFY(!progress->update(4, 5));
}

QTEST_MAIN(PromptsTest)
#include "test_prompts.moc"
