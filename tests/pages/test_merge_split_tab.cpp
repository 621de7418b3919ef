// SPDX-License-Identifier: GPL-3.0-or-later
// The Merge/Split tab driven through its handlers, with PDFs built here and checked by reopening.
#include "app/main_window.h"
#include "pdf_fixtures.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// The handlers must pass exactly this text to their file dialogs. It is compared as a whole
// string, so a change to their filter has to be made here too.
const QString PDF_FILTER = QStringLiteral("PDF Files (*.pdf)");

// Page texts that tell where a page came from: numbered("A", 2) gives A1 and A2. The prefix stands
// for the source file and the number for the place in it, so the page_texts() of an output shows
// file order and page order at once. A count of 0 gives an empty list.
QStringList numbered(const QString& prefix, int count) {
    QStringList texts;
    for (int n = 1; n <= count; ++n) texts << prefix + QString::number(n);
    return texts;
}

// Row texts from top to bottom, repeats included, so that a comparison checks the order and how
// often a file is listed.
QStringList list_entries(const QListWidget* list) {
    QStringList entries;
    for (int row = 0; row < list->count(); ++row) entries << list->item(row)->text();
    return entries;
}

// Each widget of a group box, top to bottom, as "kind:text".
QStringList describe(const QGroupBox* group) {
    QStringList parts;
    QLayout* layout = group->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // widget() is null for a spacer or a nested layout. qobject_cast passes null through, so
        // such an item ends up as "other" instead of crashing the test.
        QWidget* widget = layout->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            parts << QStringLiteral("label:") + label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            parts << QStringLiteral("button:") + button->text();
        } else if (qobject_cast<QListWidget*>(widget)) {
            parts << QStringLiteral("list");
        } else {
            parts << QStringLiteral("other");
        }
    }
    return parts;
}

}  // namespace

// A test queues the dialog answers in scripted(), calls a handler of app_ and then compares the
// recorded calls, the status text, the merge list and the files on disk. The answers have to be
// queued first, because a handler goes through its dialogs before it returns. QObject must stay
// the first base class, as moc requires with multiple inheritance.
class MergeSplitTabTest : public QObject, public PagesWindowFixture {
    Q_OBJECT

private:
    // Writes one page per text and returns the full path, the form in which the handlers get files
    // from dialogs and from the list.
    QString make_pdf(const QString& name, const QStringList& texts) {
        write_text_pdf(path(name), texts);
        return path(name);
    }
    // The file exists but has no PDF header, so opening it fails for another reason than a missing
    // file does.
    QString make_junk(const QString& name) {
        write_bytes(path(name), "this is not a PDF file\n");
        return path(name);
    }

private slots:
    // Qt Test calls init() and cleanup() around each data row, not just around each function, so
    // the rows of one table do not run in the same case.
    void initTestCase() { start_run(); }
    void init() { start_case(); }
    void cleanup() { end_case(); }

    void tab_layout() {
        QTabWidget* tabs = app_->tabs;
        const int index = tab_index(QStringLiteral("Merge/Split"));
        // An index of 0 or below stops the test here, before index - 1 is used to look up the tab
        // on the left.
        QVERIFY(index > 0);
        // Either of two tabs may stand on the left, while the right-hand neighbour is fixed to one
        // name.
        QCOMPARE(tabs->tabText(index - 1) == QStringLiteral("Text Editor") ||
                     tabs->tabText(index - 1) == QStringLiteral("Convert"),
                 true);
        QCOMPARE(tabs->tabText(index + 1), QStringLiteral("Security"));

        QWidget* page = tabs->widget(index);
        QLayout* layout = page->layout();
        // Two group boxes and a spacer. A failed QCOMPARE returns from the function, so the
        // itemAt() results below are not dereferenced when the layout is shorter.
        QCOMPARE(layout->count(), 3);
        QVERIFY(layout->itemAt(2)->spacerItem());
        auto* merge = qobject_cast<QGroupBox*>(layout->itemAt(0)->widget());
        auto* split = qobject_cast<QGroupBox*>(layout->itemAt(1)->widget());
        QVERIFY(merge && split);
        QCOMPARE(merge->title(), QStringLiteral("Merge PDFs"));
        QCOMPARE(describe(merge), QStringList({"label:Selected PDFs:", "list", "button:Add PDFs",
                                               "button:Merge All PDFs"}));
        QCOMPARE(split->title(), QStringLiteral("Split PDF"));
        QCOMPARE(describe(split),
                 QStringList({"label:Split by page range or every page",
                              "button:Split PDF (Every Page)", "button:Split PDF (Page Range)"}));
        // Comparing the pointers proves that merge_list, which the other tests fill and read, is
        // the list shown in this group box.
        QCOMPARE(merge->findChild<QListWidget*>(), app_->merge_list);
        QCOMPARE(app_->merge_list->count(), 0);
        // Entries are dragged into another order within the list, and only there.
        QCOMPARE(app_->merge_list->dragDropMode(), QAbstractItemView::InternalMove);
        // A move takes the dragged row away from its old place. With a copy as the default action,
        // a drop would leave the entry in the list twice.
        QCOMPARE(app_->merge_list->defaultDropAction(), Qt::MoveAction);
        // Extended selection lets Shift extend a range, which merge_list_edited_then_merged()
        // needs to delete two entries with one key press.
        QCOMPARE(app_->merge_list->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    // Each row pairs a button text with the first prompt its handler raises. The merge button
    // leads to a warning here because nothing has been added to the list.
    void buttons_run_their_handlers_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("add") << "Add PDFs"
                             << "open_many"
                             << "Select PDFs";
        QTest::newRow("merge") << "Merge All PDFs"
                               << "warning"
                               << "Warning";
        QTest::newRow("split all") << "Split PDF (Every Page)"
                                   << "open"
                                   << "Select PDF to Split";
        QTest::newRow("split range") << "Split PDF (Page Range)"
                                     << "open"
                                     << "Select PDF to Split";
    }
    void buttons_run_their_handlers() {
        QFETCH(QString, button);
        // An empty answer cancels a file dialog, so the handler stops after its first prompt and
        // exactly one call is recorded.
        scripted().files.push_back({});
        // The search covers the buttons of every tab. A text that matches no button leaves the
        // call count at 0, and a second button with the same text could push it above 1; the size
        // check below catches both.
        for (QPushButton* candidate : app_->tabs->findChildren<QPushButton*>()) {
            if (candidate->text() == button) candidate->click();
        }
        QCOMPARE(scripted().calls.size(), 1);
        QTEST(scripted().calls[0].kind, "kind");
        QTEST(scripted().calls[0].title, "title");
        // Only file dialogs have a filter and a start folder. The folder is expected to be empty,
        // which leaves the choice of the start folder to the dialog.
        if (scripted().calls[0].kind != QStringLiteral("warning")) {
            QCOMPARE(scripted().calls[0].filter, PDF_FILTER);
            QCOMPARE(scripted().calls[0].folder, QString());
        } else {
            // The warning came without a file dialog, so the queued answer was not used and is
            // taken back before cleanup() runs.
            scripted().files.clear();
        }
    }

    void add_appends_in_dialog_order() {
        const QString a = path(QStringLiteral("a.pdf"));
        const QString b = path(QStringLiteral("b.pdf"));
        // Three answers for three calls: b before a, a cancelled dialog, then a again. The list
        // must end as b, a, a: not sorted, nothing added by the cancel, and the repeat kept.
        scripted().files = {{b, a}, {}, {a}};
        app_->add_pdfs_to_merge();
        app_->add_pdfs_to_merge();
        app_->add_pdfs_to_merge();
        // Nothing is opened or checked yet: the files need not even exist.
        QCOMPARE(list_entries(app_->merge_list), QStringList({b, a, a}));
        QCOMPARE(kinds(scripted()), QStringList({"open_many", "open_many", "open_many"}));
        // The reference is taken after the last handler call. Recording another call could move
        // the elements of the list and leave it dangling.
        const PromptCall& call = scripted().calls[0];
        QCOMPARE(call.title, QStringLiteral("Select PDFs"));
        QCOMPARE(call.folder, QString());
        QCOMPARE(call.filter, PDF_FILTER);
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    void merge_of_empty_list_only_warns() {
        // No answers are queued. The handler must stop at the warning, before it asks where to
        // save.
        app_->merge_pdfs();
        QCOMPARE(kinds(scripted()), QStringList({"warning"}));
        QCOMPARE(scripted().calls[0].title, QStringLiteral("Warning"));
        QCOMPARE(scripted().calls[0].label, QStringLiteral("No PDFs selected!"));
    }

    void merge_cancelled_keeps_list() {
        const QString a = make_pdf(QStringLiteral("a.pdf"), numbered(QStringLiteral("A"), 2));
        app_->merge_list->addItem(a);
        // One empty answer stands for a cancelled save dialog. The entries must survive it, so
        // that the merge can be started again without adding the files anew.
        scripted().files = {{}};
        app_->merge_pdfs();
        QCOMPARE(kinds(scripted()), QStringList({"save"}));
        QCOMPARE(list_entries(app_->merge_list), QStringList({a}));
        QCOMPARE(files(), QStringList({"a.pdf"}));
    }

    // With a.pdf holding A1 and A2 and b.pdf holding B1, the entries a, b, a give 2 + 1 + 2 = 5
    // pages. A file without pages adds nothing to the output and is not an error.
    void merge_writes_entries_in_order_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("a file listed twice") << QStringList({"a.pdf", "b.pdf", "a.pdf"})
                                             << QStringList({"A1", "A2", "B1", "A1", "A2"});
        QTest::newRow("one file gives a copy") << QStringList({"b.pdf"}) << QStringList({"B1"});
        QTest::newRow("a file without pages")
            << QStringList({"none.pdf", "b.pdf"}) << QStringList({"B1"});
    }
    void merge_writes_entries_in_order() {
        QFETCH(QStringList, entries);
        make_pdf(QStringLiteral("a.pdf"), numbered(QStringLiteral("A"), 2));
        make_pdf(QStringLiteral("b.pdf"), numbered(QStringLiteral("B"), 1));
        write_pageless_pdf(path(QStringLiteral("none.pdf")));
        for (const QString& entry : entries) app_->merge_list->addItem(path(entry));
        const QString output = path(QStringLiteral("merged.pdf"));
        scripted().files = {{output}};
        // Records what the list holds while the success message is open. The checks below want it
        // still full at that moment and empty after merge_pdfs() returns, so the handler may clear
        // it only once the message is closed. The lambda refers to this local variable and must
        // not be called after the function has ended.
        QStringList shown_entries;
        prompts_->on_message = [&](const PromptCall&) {
            shown_entries = list_entries(app_->merge_list);
        };

        app_->merge_pdfs();

        QCOMPARE(kinds(scripted()), QStringList({"save", "information"}));
        const PromptCall& save = scripted().calls[0];
        QCOMPARE(save.title, QStringLiteral("Save Merged PDF"));
        QCOMPARE(save.folder, QString());
        QCOMPARE(save.filter, PDF_FILTER);
        // The save dialog adds this suffix to a name typed without one.
        QCOMPARE(save.default_suffix, QStringLiteral("pdf"));
        QCOMPARE(scripted().calls[1].title, QStringLiteral("Success"));
        // The message counts list entries, not different files or pages: a, b, a reads "Merged 3
        // PDFs!", and none.pdf with b.pdf reads 2 although the output has one page.
        QCOMPARE(scripted().calls[1].label, QStringLiteral("Merged %1 PDFs!").arg(entries.size()));
        QCOMPARE(status(), QStringLiteral("Saved: ") + output);
        QCOMPARE(shown_entries.size(), entries.size());
        QCOMPARE(app_->merge_list->count(), 0);
        QTEST(page_texts(output), "pages");
        // The right page texts do not prove a sound file structure, so qpdf checks the output as
        // well.
        QCOMPARE(qpdf_check(output), 0);
    }

    // An empty error_tail means that just the start of the message is compared, because the reason
    // given for a file that is not a PDF is not fixed by this test.
    void merge_failure_keeps_list_and_output_data() {
        QTest::addColumn<QString>("bad_entry");
        QTest::addColumn<QString>("error_tail");
        QTest::newRow("missing file") << "gone.pdf"
                                      << "no such file";
        QTest::newRow("not a PDF") << "junk.pdf" << QString();
    }
    void merge_failure_keeps_list_and_output() {
        QFETCH(QString, bad_entry);
        QFETCH(QString, error_tail);
        const QString a = make_pdf(QStringLiteral("a.pdf"), numbered(QStringLiteral("A"), 2));
        make_junk(QStringLiteral("junk.pdf"));
        const QString bad = path(bad_entry);
        const QString output = path(QStringLiteral("merged.pdf"));
        // The target exists beforehand with known bytes, so a merge that empties or replaces it
        // before it fails is noticed.
        write_bytes(output, "previous content");
        // Taken after all fixtures are written. The same list is expected after the failure, so a
        // leftover temporary file in this folder would show up.
        const QStringList before = files();
        // The readable file comes first, so the error has to name the entry that failed and not
        // simply the first one.
        app_->merge_list->addItems({a, bad});
        scripted().files = {{output}};

        app_->merge_pdfs();

        QCOMPARE(kinds(scripted()), QStringList({"save", "critical"}));
        const PromptCall& error = scripted().calls[1];
        QCOMPARE(error.title, QStringLiteral("Error"));
        QVERIFY2(error.label.startsWith(QStringLiteral("Cannot open %1: ").arg(bad)),
                 qPrintable(error.label));
        if (!error_tail.isEmpty()) QVERIFY(error.label.endsWith(error_tail));
        // Both entries stay after the failure, so the user can take out the bad one and merge
        // again, as the first row of merge_list_edited_then_merged() does.
        QCOMPARE(list_entries(app_->merge_list), QStringList({a, bad}));
        QCOMPARE(read_bytes(output), QByteArray("previous content"));
        QCOMPARE(files(), before);
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    // A row edits the list with keys or with a move, then merges what is left. kept is the list
    // after the edit and pages the content of the merged file.
    void merge_list_edited_then_merged_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("keys");  // typed into the list, one combination each
        QTest::addColumn<int>("moved");         // row moved to the top, as a drag moves it; -1
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("pages");
        // Home goes to row 0 and Down to row 1, so Del removes junk.pdf and leaves a.pdf and
        // b.pdf.
        QTest::newRow("Delete takes out the entry that fails")
            << QStringList({"a.pdf", "junk.pdf", "b.pdf"}) << QStringList({"Home", "Down", "Del"})
            << -1 << QStringList({"a.pdf", "b.pdf"}) << QStringList({"A1", "A2", "B1"});
        // Home and Shift+Down select rows 0 and 1, so one Del must remove both entries and leave
        // b.pdf.
        QTest::newRow("Delete takes out every selected entry")
            << QStringList({"junk.pdf", "gone.pdf", "b.pdf"})
            << QStringList({"Home", "Shift+Down", "Del"}) << -1 << QStringList({"b.pdf"})
            << QStringList({"B1"});
        // No keys here: row 1, b.pdf, goes above row 0, so B1 comes before A1 and A2 in the
        // output.
        QTest::newRow("an entry moved up merges first")
            << QStringList({"a.pdf", "b.pdf"}) << QStringList() << 1
            << QStringList({"b.pdf", "a.pdf"}) << QStringList({"B1", "A1", "A2"});
    }

    void merge_list_edited_then_merged() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, keys);
        QFETCH(int, moved);
        QFETCH(QStringList, kept);
        make_pdf(QStringLiteral("a.pdf"), numbered(QStringLiteral("A"), 2));
        make_pdf(QStringLiteral("b.pdf"), numbered(QStringLiteral("B"), 1));
        make_junk(QStringLiteral("junk.pdf"));
        QListWidget* list = app_->merge_list;
        for (const QString& entry : entries) list->addItem(path(entry));
        // A widget on a hidden tab page or in an inactive window does not get the keyboard focus.
        // The tab is therefore chosen, the window shown and its activation awaited before
        // setFocus() and the first key.
        app_->tabs->setCurrentIndex(tab_index(QStringLiteral("Merge/Split")));
        app_->show();
        app_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app_.get()));
        list->setFocus();

        for (const QString& key : keys) QTest::keySequence(list, QKeySequence(key));
        // moveRow() inserts before the destination row, so 0 means the top. It returns false when
        // the model refuses the move. A moved of -1 skips this step.
        if (moved >= 0) QVERIFY(list->model()->moveRow(QModelIndex(), moved, QModelIndex(), 0));
        QStringList expected;
        for (const QString& entry : kept) expected << path(entry);
        // The list is checked before the merge, so that a failure tells a wrong edit from a wrong
        // merge.
        QCOMPARE(list_entries(list), expected);

        const QString output = path(QStringLiteral("merged.pdf"));
        scripted().files = {{output}};
        app_->merge_pdfs();
        QCOMPARE(kinds(scripted()), QStringList({"save", "information"}));
        QTEST(page_texts(output), "pages");
    }

    void merge_over_one_of_its_sources() {
        const QString a = make_pdf(QStringLiteral("a.pdf"), numbered(QStringLiteral("A"), 2));
        const QString b = make_pdf(QStringLiteral("b.pdf"), numbered(QStringLiteral("B"), 2));
        app_->merge_list->addItems({b, a, b});
        // The target is a source that is listed twice. Its pages must be read before the file is
        // replaced; writing straight into b.pdf would destroy pages that are still to be copied.
        // The expected result has B1 and B2 at both ends, with A1 and A2 between.
        scripted().files = {{b}};
        app_->merge_pdfs();
        QCOMPARE(scripted().messages(QStringLiteral("information")),
                 QStringList({"Merged 3 PDFs!"}));
        QCOMPARE(page_texts(b), QStringList({"B1", "B2", "A1", "A2", "B1", "B2"}));
        QCOMPARE(qpdf_check(b), 0);
        QCOMPARE(files(), QStringList({"a.pdf", "b.pdf"}));
    }

    // The stem is the file name without its last extension, whatever the case of its letters:
    // report.final.pdf gives report.final. A name without a dot is used whole.
    void split_names_files_by_stem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        QTest::newRow("two dots") << "report.final.pdf"
                                  << "report.final";
        QTest::newRow("upper-case extension") << "scan.PDF"
                                              << "scan";
        QTest::newRow("no dot") << "notes"
                                << "notes";
    }
    void split_names_files_by_stem() {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        const QString source = make_pdf(name, numbered(QStringLiteral("P"), 3));
        const QString folder = path(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(folder));
        scripted().files = {{source}};
        // Folder answers have a queue of their own, apart from the file answers, so the order
        // between the two queues does not matter here.
        scripted().folders = {folder};

        app_->split_pdf_all();

        QCOMPARE(kinds(scripted()), QStringList({"open", "folder", "information"}));
        QCOMPARE(scripted().calls[0].title, QStringLiteral("Select PDF to Split"));
        QCOMPARE(scripted().calls[0].filter, PDF_FILTER);
        QCOMPARE(scripted().calls[0].folder, QString());
        QCOMPARE(scripted().calls[1].title, QStringLiteral("Select Output Directory"));
        QCOMPARE(scripted().calls[1].folder, QString());
        QCOMPARE(scripted().calls[2].label, QStringLiteral("Split into 3 pages!"));
        QCOMPARE(status(), QStringLiteral("Saved to: ") + folder);
        QStringList expected;
        // The second arg() call also looks at the stem already put in. A new row whose stem
        // contains a marker such as %2 would break this expectation.
        for (int n = 1; n <= 3; ++n) expected << QStringLiteral("%1_page_%2.pdf").arg(stem).arg(n);
        // files() is compared in name order. For three pages that equals page order, but from ten
        // pages on "page_10" would sort before "page_2".
        expected.sort();
        QCOMPARE(files(folder), expected);
        for (int n = 1; n <= 3; ++n) {
            const QString single =
                QDir(folder).filePath(QStringLiteral("%1_page_%2.pdf").arg(stem).arg(n));
            QCOMPARE(page_texts(single), QStringList({QStringLiteral("P%1").arg(n)}));
            QCOMPARE(qpdf_check(single), 0);
        }
    }

    // The source r.pdf has three pages, so the split writes r_page_1.pdf to r_page_3.pdf. A row
    // places files or links in the output folder and tells which question they must raise and how
    // it is answered.
    void split_asks_before_replacing_data() {
        QTest::addColumn<QStringList>("existing");  // files of the output folder beforehand
        QTest::addColumn<QStringList>("dangling");  // links there that lead nowhere
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");  // %1: the output folder; empty: none asked
        // One clash is named with its full path; several are given as a count and the first name.
        // The %1 stays in the text until question.arg(folder) fills it in.
        const QString one = QStringLiteral("%1/r_page_2.pdf already exists.\n\nOverwrite?");
        const QString several =
            QStringLiteral("2 files already exist in %1, such as r_page_1.pdf.\n\nOverwrite them?");
        QTest::newRow("one, yes") << QStringList({"r_page_2.pdf"}) << QStringList() << true << one;
        QTest::newRow("one, no") << QStringList({"r_page_2.pdf"}) << QStringList() << false << one;
        QTest::newRow("several, yes")
            << QStringList({"r_page_1.pdf", "r_page_3.pdf"}) << QStringList() << true << several;
        QTest::newRow("several, no")
            << QStringList({"r_page_1.pdf", "r_page_3.pdf"}) << QStringList() << false << several;
        // An ordinary existence check follows the link and reports false when its target is
        // missing. The name is taken all the same, so the question must still be asked.
        QTest::newRow("a dangling link, no")
            << QStringList() << QStringList({"r_page_2.pdf"}) << false << one;
        // None of these is an output name: page 4 is beyond the three pages, r.pdf has no page
        // part, and 01 is not the way page 1 is written. The split must go ahead without asking.
        QTest::newRow("other names only") << QStringList({"r_page_4.pdf", "r.pdf", "r_page_01.pdf"})
                                          << QStringList() << true << QString();
    }
    void split_asks_before_replacing() {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, dangling);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        const QString source = make_pdf(QStringLiteral("r.pdf"), numbered(QStringLiteral("P"), 3));
        const QString folder = path(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(folder));
        for (const QString& name : existing) write_bytes(QDir(folder).filePath(name), "old");
        for (const QString& name : dangling) {
            // link() is called with the target first and the link name second. The target gone.pdf
            // is not created by this test.
            QVERIFY(QFile::link(path(QStringLiteral("gone.pdf")), QDir(folder).filePath(name)));
        }
        // System is needed to list links that lead nowhere, and Hidden to notice leftovers whose
        // names begin with a dot.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::System |
                                                          QDir::NoDotAndDotDot | QDir::Hidden);
        // A text other than "Ready" is set, so that a status left alone can be told from one that
        // was reset.
        app_->status_label->setText(QStringLiteral("Saved: earlier.pdf"));
        scripted().files = {{source}};
        scripted().folders = {folder};
        // An answer is queued just for the rows that expect a question.
        if (!question.isEmpty()) scripted().answers = {yes ? QMessageBox::Yes : QMessageBox::No};

        app_->split_pdf_all();

        // A refusal ends the sequence at the question: "one, no" gives open, folder, question.
        // "other names only" gives open, folder, information.
        QStringList expected_kinds{"open", "folder"};
        if (!question.isEmpty()) expected_kinds << "question";
        if (yes) expected_kinds << "information";
        QCOMPARE(kinds(scripted()), expected_kinds);
        if (!question.isEmpty()) {
            const PromptCall& asked = scripted().calls[2];
            QCOMPARE(asked.title, QStringLiteral("Overwrite File?"));
            QCOMPARE(asked.label, question.arg(folder));
            // For a question, preset holds the buttons on offer. Both sides are turned into int so
            // that the flags compare as plain numbers.
            QCOMPARE(asked.preset.toInt(), (QMessageBox::Yes | QMessageBox::No).toInt());
        }
        if (yes) {
            QCOMPARE(status(), QStringLiteral("Saved to: ") + folder);
            QStringList written;
            for (int n = 1; n <= 3; ++n) {
                written << QStringLiteral("r_page_%1.pdf").arg(n);
                QCOMPARE(page_texts(QDir(folder).filePath(written.last())),
                         QStringList({QStringLiteral("P%1").arg(n)}));
            }
            // Files in the folder that are not output names must keep their bytes even when the
            // split goes ahead, as the three files of the last row do.
            for (const QString& name : existing) {
                if (!written.contains(name)) {
                    QCOMPARE(read_bytes(QDir(folder).filePath(name)), QByteArray("old"));
                }
            }
        } else {
            QCOMPARE(status(), QStringLiteral("Saved: earlier.pdf"));
            // After a refusal the folder must list the same names as before: no page may be
            // written before the answer is known, not even one whose name is free.
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot |
                                            QDir::Hidden),
                     before);
            for (const QString& name : existing) {
                QCOMPARE(read_bytes(QDir(folder).filePath(name)), QByteArray("old"));
            }
            // Writing through the link would create gone.pdf in the parent folder and leave the
            // listing above unchanged. So the link must still be a link and its target must still
            // be missing.
            for (const QString& name : dangling) {
                QVERIFY(QFileInfo(QDir(folder).filePath(name)).isSymLink());
                QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone.pdf"))));
            }
        }
    }

    // A source without pages is not an error: the user is still asked for a folder, and the
    // success message and status appear with a count of 0.
    void split_of_pageless_source_writes_nothing() {
        const QString source = path(QStringLiteral("none.pdf"));
        write_pageless_pdf(source);
        const QString folder = path(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(folder));
        scripted().files = {{source}};
        scripted().folders = {folder};
        app_->split_pdf_all();
        QCOMPARE(scripted().messages(QStringLiteral("information")),
                 QStringList({"Split into 0 pages!"}));
        QCOMPARE(status(), QStringLiteral("Saved to: ") + folder);
        QVERIFY(files(folder).isEmpty());
    }

    void split_cancelled_or_failing() {
        const QString junk = make_junk(QStringLiteral("junk.pdf"));
        const QString folder = path(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(folder));
        // Three file answers but two folder answers, because the first call ends at the cancelled
        // file dialog. The calls give open; then open, folder; then open, folder, critical.
        scripted().files = {{}, {junk}, {junk}};
        scripted().folders = {QString(), folder};
        app_->split_pdf_all();  // no source
        app_->split_pdf_all();  // no folder
        app_->split_pdf_all();  // unreadable source
        QCOMPARE(kinds(scripted()),
                 QStringList({"open", "open", "folder", "open", "folder", "critical"}));
        // The second call chose the same junk file and showed no error, so an unreadable source is
        // reported only after a folder has been chosen.
        QVERIFY(scripted().calls.last().label.startsWith(QStringLiteral("Cannot open ") + junk));
        QVERIFY(files(folder).isEmpty());
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    // A missing optional is a cancelled dialog and an empty string is an accepted but blank one;
    // both must end silently. An outcome other than "written" and "silent" is the exact error
    // text.
    void range_texts_data() {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("outcome");  // "written", "silent" or the error text
        QTest::addColumn<QStringList>("pages");
        const QString form = QStringLiteral(
            "Invalid page range: enter two page numbers joined by \"-\", such as 1-5");
        using Text = std::optional<QString>;
        QTest::newRow("2-4") << Text(QStringLiteral("2-4")) << "written"
                             << QStringList({"P2", "P3", "P4"});
        QTest::newRow("blanks around")
            << Text(QStringLiteral(" 2 - 4 ")) << "written" << QStringList({"P2", "P3", "P4"});
        // The end is cut to the last page: 3-99 of eight pages gives pages 3 to 8.
        QTest::newRow("end beyond the pages") << Text(QStringLiteral("3-99")) << "written"
                                              << QStringList({"P3", "P4", "P5", "P6", "P7", "P8"});
        QTest::newRow("last page")
            << Text(QStringLiteral("8-8")) << "written" << QStringList({"P8"});
        // A range that selects nothing is not refused. The output is a valid PDF with no pages,
        // and the success message still appears.
        QTest::newRow("start above end")
            << Text(QStringLiteral("5-2")) << "written" << QStringList();
        QTest::newRow("start above the pages")
            << Text(QStringLiteral("9-12")) << "written" << QStringList();
        QTest::newRow("empty text") << Text(QString()) << "silent" << QStringList();
        QTest::newRow("cancel") << Text() << "silent" << QStringList();
        QTest::newRow("no dash") << Text(QStringLiteral("4")) << form << QStringList();
        QTest::newRow("two dashes") << Text(QStringLiteral("1-2-3")) << form << QStringList();
        QTest::newRow("not a number") << Text(QStringLiteral("a-3")) << form << QStringList();
        QTest::newRow("start 0") << Text(QStringLiteral("0-3"))
                                 << "Invalid page range: pages are counted from 1" << QStringList();
    }
    void range_texts() {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, outcome);
        QFETCH(QStringList, pages);
        const QString source =
            make_pdf(QStringLiteral("eight.pdf"), numbered(QStringLiteral("P"), 8));
        const QString output = path(QStringLiteral("cut.pdf"));
        scripted().files = {{source}};
        scripted().texts = {answer};
        // A target is queued just for the rows that should get as far as the save dialog.
        if (outcome == QStringLiteral("written")) scripted().files.push_back({output});

        app_->split_pdf_range();

        // The range is asked for second. Its label already names the total of 8 pages, so the
        // source must have been opened by then.
        const PromptCall& ask = scripted().calls.at(1);
        QCOMPARE(ask.kind, QStringLiteral("text"));
        QCOMPARE(ask.title, QStringLiteral("Page Range"));
        QCOMPARE(ask.label, QStringLiteral("Enter page range (e.g., 1-5)\nTotal pages: 8"));
        QCOMPARE(ask.preset.toString(), QString());
        if (outcome == QStringLiteral("written")) {
            QCOMPARE(kinds(scripted()), QStringList({"open", "text", "save", "information"}));
            QCOMPARE(scripted().calls[2].title, QStringLiteral("Save Split PDF"));
            QCOMPARE(scripted().calls[2].folder, QString());
            QCOMPARE(scripted().calls[2].filter, PDF_FILTER);
            QCOMPARE(scripted().calls[2].default_suffix, QStringLiteral("pdf"));
            QCOMPARE(scripted().calls[3].label, QStringLiteral("PDF split successfully!"));
            QCOMPARE(status(), QStringLiteral("Saved: ") + output);
            // The page count is compared on its own because it also covers the outputs without
            // pages, for which no texts are read.
            QCOMPARE(qpdf_snapshot(output).pages, pages.size());
            if (!pages.isEmpty()) QCOMPARE(page_texts(output), pages);
            QCOMPARE(qpdf_check(output), 0);
        } else if (outcome == QStringLiteral("silent")) {
            QCOMPARE(kinds(scripted()), QStringList({"open", "text"}));
            QVERIFY(!QFile::exists(output));
            QCOMPARE(status(), QStringLiteral("Ready"));
        } else {
            QCOMPARE(kinds(scripted()), QStringList({"open", "text", "critical"}));
            QCOMPARE(scripted().calls[2].label, outcome);
            QVERIFY(!QFile::exists(output));
            QCOMPARE(status(), QStringLiteral("Ready"));
        }
    }

    void range_of_unreadable_source_fails_before_asking() {
        const QString junk = make_junk(QStringLiteral("junk.pdf"));
        scripted().files = {{junk}};
        // The range dialog shows the page count, so a source that cannot be opened has to fail
        // before the dialog appears. No "text" call may be recorded.
        app_->split_pdf_range();
        QCOMPARE(kinds(scripted()), QStringList({"open", "critical"}));
        QCOMPARE(scripted().calls[0].title, QStringLiteral("Select PDF to Split"));
        QCOMPARE(scripted().calls[0].filter, PDF_FILTER);
        QVERIFY(scripted().calls[1].label.startsWith(QStringLiteral("Cannot open ") + junk));
    }

    void range_save_cancelled_writes_nothing() {
        const QString source = make_pdf(QStringLiteral("s.pdf"), numbered(QStringLiteral("P"), 2));
        // The first answer is the source and the empty second one cancels the save dialog. The
        // range was valid, yet s.pdf must remain the only file.
        scripted().files = {{source}, {}};
        scripted().texts = {QStringLiteral("1-2")};
        app_->split_pdf_range();
        QCOMPARE(kinds(scripted()), QStringList({"open", "text", "save"}));
        QCOMPARE(files(), QStringList({"s.pdf"}));
    }

    void range_source_changed_while_asking_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("dialog");
        // Two dialogs times three changes give six rows, named like "truncated at text".
        for (const char* dialog : {"text", "save"}) {
            for (const char* change : {"truncated", "replaced", "removed"}) {
                QTest::addRow("%s at %s", change, dialog) << change << dialog;
            }
        }
    }

    // qpdf reads pages only when it writes them: a source that changed under the open dialogs
    // would give blank or foreign pages.
    void range_source_changed_while_asking() {
        QFETCH(QString, change);
        QFETCH(QString, dialog);
        const QString source = make_pdf(QStringLiteral("s.pdf"), numbered(QStringLiteral("P"), 4));
        // The replacement has four pages as well, so a new page count cannot give the exchange
        // away.
        const QString other = make_pdf(QStringLiteral("o.pdf"), numbered(QStringLiteral("Q"), 4));
        const QString output = path(QStringLiteral("cut.pdf"));
        scripted().files = {{source}, {output}};
        scripted().texts = {QStringLiteral("1-4")};
        // Called while a scripted dialog counts as open. It acts in the dialog that the row names
        // and ignores the others.
        scripted().while_open = [&](const PromptCall& call) {
            if (call.kind != dialog) return;
            // Three ways to lose the source: the same file cut to half its size, another file
            // under the same name, and no file at all. Each must lead to the same message.
            if (change == QLatin1String("truncated")) {
                QFile file(source);
                QVERIFY(file.resize(file.size() / 2));
            } else if (change == QLatin1String("replaced")) {
                QVERIFY(QFile::remove(source));
                // QFile::rename() does not overwrite an existing file, which is why the source is
                // removed first.
                QVERIFY(QFile::rename(other, source));
            } else {
                QVERIFY(QFile::remove(source));
            }
        };
        app_->split_pdf_range();
        QCOMPARE(scripted().messages(QStringLiteral("critical")),
                 QStringList{source + QStringLiteral(" changed while it was open")});
        QVERIFY(scripted().messages(QStringLiteral("information")).isEmpty());
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    void range_over_its_source() {
        const QString source = make_pdf(QStringLiteral("s.pdf"), numbered(QStringLiteral("P"), 4));
        // The target is the source itself. Pages 2 and 3 must be read before the file is replaced,
        // and the handler's own replacement must not be reported as a source that changed while it
        // was open.
        scripted().files = {{source}, {source}};
        scripted().texts = {QStringLiteral("2-3")};
        app_->split_pdf_range();
        QCOMPARE(scripted().messages(QStringLiteral("information")),
                 QStringList({"PDF split successfully!"}));
        QCOMPARE(page_texts(source), QStringList({"P2", "P3"}));
        QCOMPARE(files(), QStringList({"s.pdf"}));
    }
};

// With Qt Widgets in use, QTEST_MAIN creates the QApplication that the window needs. The .moc file
// is included after the class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(MergeSplitTabTest)
#include "test_merge_split_tab.moc"
