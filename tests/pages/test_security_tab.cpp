// SPDX-License-Identifier: GPL-3.0-or-later
// The Security tab driven through its handlers: protected copies, unlocked copies, and where a
// password may and may not turn up.
#include "app/main_window.h"
#include "pdf_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Drives the window's protect and unlock handlers with scripted file choices and answers, then
// judges them by the recorded prompts, the status text and the files left on disk. The helpers
// fill a password field and queue one file choice before they call the handler, because the
// handler takes both while it runs. The slots share the window and the test folder of the fixture,
// which is set up and ended around each case. Copies are read back with both qpdf and poppler, so
// a result has to suit two readers.
const QString PDF_FILTER = QStringLiteral("PDF Files (*.pdf)");

// Counts from 1: pages(3) gives Page1, Page2, Page3. make_pdf writes these texts and the tests
// compare page_texts with them, so a lost or reordered page shows up.
QStringList pages(int count) {
    QStringList texts;
    for (int n = 1; n <= count; ++n) texts << QStringLiteral("Page%1").arg(n);
    return texts;
}

}  // namespace

class SecurityTabTest : public QObject, public PagesWindowFixture {
    Q_OBJECT

private:
    // Every file below the test folder, relative to it.
    QStringList tree() const {
        QStringList found;
        // This filter leaves out hidden files and links that lead nowhere, so a dangling link has
        // to be checked on its own.
        QDirIterator it(dir_->path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) found << QDir(dir_->path()).relativeFilePath(it.next());
        // The iterator promises no order, while callers compare with a literal list. The sort goes
        // by character code, so '.' comes before '_' and doc.pdf before doc_protected.pdf.
        found.sort();
        return found;
    }
    QString make_pdf(const QString& name, int page_count) {
        write_text_pdf(path(name), pages(page_count));
        return path(name);
    }
    // The choice is appended, and choices are used up from the front, so one left over from an
    // earlier step would be taken before this one. The record of calls isn't cleared: a second
    // protect or unlock adds to it.
    void protect(const QString& source, const QString& password) {
        app_->password_input->setText(password);
        scripted().files.push_back({source});
        app_->protect_pdf();
    }
    void unlock(const QString& source, const QString& password) {
        app_->unlock_password_input->setText(password);
        scripted().files.push_back({source});
        app_->unlock_pdf();
    }
    // Picks a file but leaves the field empty, which takes the handler as far as its password
    // warning and no further.
    void run_with_empty_password(bool protecting, const QString& source) {
        if (protecting) {
            protect(source, QString());
        } else {
            unlock(source, QString());
        }
    }

private slots:
    // Qt Test calls initTestCase once, but init and cleanup around each test function and around
    // each row of a data-driven one. The comparisons with tree() rely on every row starting with
    // an empty folder.
    void initTestCase() { start_run(); }
    void init() { start_case(); }
    void cleanup() { end_case(); }

    void tab_layout() {
        QTabWidget* tabs = app_->tabs;
        const int index = tab_index(QStringLiteral("Security"));
        // Strictly above 0, since the next check reads the tab to the left at index - 1.
        QVERIFY(index > 0);
        QCOMPARE(tabs->tabText(index - 1), QStringLiteral("Merge/Split"));
        QLayout* layout = tabs->widget(index)->layout();
        QCOMPARE(layout->count(), 3);
        // spacerItem() is null for a widget or a layout, so this shows that the third item is the
        // space below the two boxes.
        QVERIFY(layout->itemAt(2)->spacerItem());

        // Each row ties a box to a field of the window by pointer. Two swapped fields would fail
        // the comparison below, although their labels are the same.
        const struct {
            const char* title;
            QLineEdit* field;
            const char* button;
        } groups[] = {
            {"Password Protection", app_->password_input, "Protect PDF with Password"},
            {"Unlock PDF", app_->unlock_password_input, "Unlock PDF"},
        };
        for (int g = 0; g < 2; ++g) {
            auto* box = qobject_cast<QGroupBox*>(layout->itemAt(g)->widget());
            // qobject_cast gives null for a widget of another type. QVERIFY then leaves the slot
            // before the pointer is used.
            QVERIFY(box);
            QCOMPARE(box->title(), QString::fromUtf8(groups[g].title));
            QLayout* inner = box->layout();
            QCOMPARE(inner->count(), 3);
            auto* label = qobject_cast<QLabel*>(inner->itemAt(0)->widget());
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("Password:"));
            QCOMPARE(inner->itemAt(1)->widget(), groups[g].field);
            QCOMPARE(groups[g].field->echoMode(), QLineEdit::Password);
            QCOMPARE(groups[g].field->text(), QString());
            auto* button = qobject_cast<QPushButton*>(inner->itemAt(2)->widget());
            QVERIFY(button);
            QCOMPARE(button->text(), QString::fromUtf8(groups[g].button));
        }
    }

    void buttons_run_their_handlers_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("protect") << "Protect PDF with Password"
                                 << "Select PDF to Protect";
        QTest::newRow("unlock") << "Unlock PDF"
                                << "Select PDF to Unlock";
    }
    void buttons_run_their_handlers() {
        QFETCH(QString, button);
        // An empty choice stands for a cancelled dialog, so the handler stops after its open
        // prompt and no password or file is needed.
        scripted().files.push_back({});
        // Searches all tabs by caption. A second button with the same text would also be clicked
        // and add another open to the record, which the comparison below would catch.
        for (QPushButton* candidate : app_->tabs->findChildren<QPushButton*>()) {
            if (candidate->text() == button) candidate->click();
        }
        QCOMPARE(kinds(scripted()), QStringList({"open"}));
        // QTEST compares with the column of that name in the current row, here the dialog title.
        QTEST(scripted().calls[0].title, "title");
        QCOMPARE(scripted().calls[0].folder, QString());
        QCOMPARE(scripted().calls[0].filter, PDF_FILTER);
    }

    void empty_password_warns_after_the_file() {
        const QString source = make_pdf(QStringLiteral("doc.pdf"), 1);
        // The fields are independent: a protection password does not unlock.
        app_->password_input->clear();
        app_->unlock_password_input->setText(QStringLiteral("other"));
        // The first call takes the empty choice and the second the file. The field is empty both
        // times, yet the cancelled call must not warn: the password is looked at after a file has
        // been chosen.
        scripted().files = {{}, {source}};
        app_->protect_pdf();
        app_->protect_pdf();
        app_->password_input->setText(QStringLiteral("other"));
        app_->unlock_password_input->clear();
        scripted().files = {{}, {source}};
        app_->unlock_pdf();
        app_->unlock_pdf();
        QCOMPARE(kinds(scripted()),
                 QStringList({"open", "open", "warning", "open", "open", "warning"}));
        // The two texts differ in one word, so they also tell which handler gave the warning.
        QCOMPARE(scripted().messages(QStringLiteral("warning")),
                 QStringList({"Please enter a password!", "Please enter the password!"}));
        QCOMPARE(scripted().calls[2].title, QStringLiteral("Warning"));
        QCOMPARE(tree(), QStringList({"doc.pdf"}));
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    void protect_then_unlock_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "s3cret";
        // Only an empty field is refused: blanks count as a password and are not trimmed.
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("blanks around, kept") << " pass word ";
        // The last two characters lie outside Latin-1, so a password passed on in that encoding
        // would not survive.
        QTest::newRow("non-ascii") << QStringLiteral("p\u00e4ssw\u00f6rt \u00f1 \u6f22\u5b57");
        // This makes 120 characters, also 120 bytes in UTF-8, which stays under the 127 bytes that
        // revision 6 encryption takes into account.
        QTest::newRow("long") << QStringLiteral("0123456789").repeated(12);
    }
    void protect_then_unlock() {
        QFETCH(QString, password);
        // The snapshot and poppler helpers get the password as UTF-8 bytes, while qpdf_check gets
        // the string itself.
        const QByteArray bytes = password.toUtf8();
        const QString source = make_pdf(QStringLiteral("doc.pdf"), 3);
        const QString locked = path(QStringLiteral("doc_protected.pdf"));
        // The suffix goes on the name of the chosen file, so the names add up: doc, doc_protected,
        // doc_protected_unlocked.
        const QString unlocked = path(QStringLiteral("doc_protected_unlocked.pdf"));

        protect(source, password);
        QCOMPARE(kinds(scripted()), QStringList({"open", "information"}));
        QCOMPARE(scripted().calls[1].title, QStringLiteral("Success"));
        QCOMPARE(scripted().calls[1].label, QStringLiteral("PDF protected!"));
        QCOMPARE(status(), QStringLiteral("Saved: ") + locked);

        // Failing to open is not enough, since a damaged file would fail too. The refusal has to
        // be put down to the password, and poppler has to refuse as well.
        const QpdfSnapshot closed = qpdf_snapshot(locked);
        QVERIFY(!closed.opened);
        QVERIFY(closed.password_refused);
        QVERIFY(!poppler_opens_without_password(locked));
        const QpdfSnapshot open = qpdf_snapshot(locked, bytes);
        QVERIFY(open.opened);
        QVERIFY(open.encrypted);
        // Revision 6 is the AES-256 scheme of PDF 2.0; the cipher is checked apart from it on the
        // next line.
        QCOMPARE(open.revision, 6);
        QVERIFY(open.aes_256);
        QCOMPARE(open.pages, 3);
        QCOMPARE(poppler_page_count(locked, bytes), 3);
        QString report;
        QVERIFY2(qpdf_check(locked, &report, password) == 0, qPrintable(report));

        unlock(locked, password);
        // The two calls from protect are still in the record, so the newest one is read from the
        // end.
        QCOMPARE(scripted().calls.last().label, QStringLiteral("PDF unlocked!"));
        QCOMPARE(status(), QStringLiteral("Saved: ") + unlocked);
        const QpdfSnapshot plain = qpdf_snapshot(unlocked);
        QVERIFY(plain.opened);
        QVERIFY(!plain.encrypted);
        QCOMPARE(plain.contents, qpdf_snapshot(source).contents);
        QCOMPARE(page_texts(unlocked), pages(3));
        QVERIFY2(qpdf_check(unlocked, &report) == 0, qPrintable(report));

        // The handlers leave both fields as typed. With " pass word " a trimmed or cleared field
        // would fail here.
        QCOMPARE(app_->password_input->text(), password);
        QCOMPARE(app_->unlock_password_input->text(), password);
    }

    void wrong_password_writes_nothing() {
        const QString source = make_pdf(QStringLiteral("doc.pdf"), 2);
        const QString locked = path(QStringLiteral("doc_protected.pdf"));
        protect(source, QStringLiteral("right"));
        unlock(locked, QStringLiteral("wrong"));
        QCOMPARE(kinds(scripted()), QStringList({"open", "information", "open", "critical"}));
        QCOMPARE(scripted().calls[3].title, QStringLiteral("Error"));
        QCOMPARE(scripted().calls[3].label,
                 QStringLiteral("Cannot open %1: invalid password").arg(locked));
        // No doc_protected_unlocked.pdf may appear, not even an incomplete one, and the status
        // below still names the result of the earlier protect.
        QCOMPARE(tree(), QStringList({"doc.pdf", "doc_protected.pdf"}));
        QCOMPARE(status(), QStringLiteral("Saved: ") + locked);
        QCOMPARE(app_->password_input->text(), QStringLiteral("right"));
        QCOMPARE(app_->unlock_password_input->text(), QStringLiteral("wrong"));
    }

    void unencrypted_source_unlocks_to_a_copy() {
        const QString source = make_pdf(QStringLiteral("plain.pdf"), 2);
        const QString copy = path(QStringLiteral("plain_unlocked.pdf"));
        // A password for a file that needs none is no error: the handler reports success and
        // writes a copy under the _unlocked name.
        unlock(source, QStringLiteral("unused"));
        QCOMPARE(scripted().messages(QStringLiteral("information")),
                 QStringList({"PDF unlocked!"}));
        QCOMPARE(status(), QStringLiteral("Saved: ") + copy);
        QCOMPARE(qpdf_snapshot(copy).contents, qpdf_snapshot(source).contents);
        QVERIFY(!qpdf_snapshot(copy).encrypted);
    }

    void existing_output_is_asked_about_data() {
        QTest::addColumn<bool>("protecting");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("dangling");  // the output is a link that leads nowhere
        QTest::newRow("protect, yes") << true << true << false;
        QTest::newRow("protect, no") << true << false << false;
        QTest::newRow("protect over a dangling link, no") << true << false << true;
        QTest::newRow("unlock, yes") << false << true << false;
        QTest::newRow("unlock, no") << false << false << false;
        QTest::newRow("unlock over a dangling link, no") << false << false << true;
    }
    // Calls the handler twice on the same output, first with an empty password and then with a
    // real one, so that the order of the password check and the overwrite question can be seen.
    void existing_output_is_asked_about() {
        QFETCH(bool, protecting);
        QFETCH(bool, yes);
        QFETCH(bool, dangling);
        const QString source = make_pdf(QStringLiteral("doc.pdf"), 1);
        const QString output = path(protecting ? QStringLiteral("doc_protected.pdf")
                                               : QStringLiteral("doc_unlocked.pdf"));
        if (dangling) {
            // QFileInfo::exists() is false for a link whose target is missing. A handler that
            // relied on it alone would skip the question and write through the link.
            QVERIFY(QFile::link(path(QStringLiteral("gone.pdf")), output));
        } else {
            write_bytes(output, "old");
        }
        // In the dangling rows this holds doc.pdf alone, because tree() doesn't list such a link.
        const QStringList before = tree();
        // A text that neither handler would set in this case, so an untouched status can be told
        // from one that was reset or renewed.
        app_->status_label->setText(QStringLiteral("Saved: earlier.pdf"));
        const auto run = [&] {
            if (protecting) {
                protect(source, QStringLiteral("pw"));
            } else {
                unlock(source, QStringLiteral("pw"));
            }
        };

        // The password is tested before the question.
        run_with_empty_password(protecting, source);
        QCOMPARE(kinds(scripted()), QStringList({"open", "warning"}));
        // Drops the calls of the first run so that the positions start again: the question is then
        // calls[1].
        scripted().calls.clear();

        scripted().answers = {yes ? QMessageBox::Yes : QMessageBox::No};
        run();
        QCOMPARE(kinds(scripted()), yes ? QStringList({"open", "question", "information"})
                                        : QStringList({"open", "question"}));
        const PromptCall& asked = scripted().calls[1];
        QCOMPARE(asked.title, QStringLiteral("Overwrite File?"));
        QCOMPARE(asked.label, output + QStringLiteral(" already exists.\n\nOverwrite?"));
        QCOMPARE(asked.preset.toInt(), (QMessageBox::Yes | QMessageBox::No).toInt());
        // The old output held three bytes of plain text, so an output that opens and has its page
        // must be the new file.
        if (yes) {
            QCOMPARE(status(), QStringLiteral("Saved: ") + output);
            if (protecting) {
                QCOMPARE(qpdf_snapshot(output, "pw").pages, 1);
            } else {
                QCOMPARE(page_texts(output), pages(1));
            }
        } else {
            QCOMPARE(status(), QStringLiteral("Saved: earlier.pdf"));
            QCOMPARE(tree(), before);
            if (dangling) {
                // After a "no" the link is still a link, and nothing has been written through it
                // to gone.pdf.
                QVERIFY(QFileInfo(output).isSymLink());
                QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone.pdf"))));
            } else {
                QCOMPARE(read_bytes(output), QByteArray("old"));
            }
        }
    }

    void pdf_in_a_folder_name_sends_output_to_a_missing_folder_data() {
        QTest::addColumn<bool>("protecting");
        QTest::addColumn<QString>("output");
        // Both ".pdf" parts of set.pdf.d/r.pdf take the suffix, the one in the folder name too.
        // That gives set_protected.pdf.d/r_protected.pdf, in a folder that doesn't exist.
        QTest::newRow("protect") << true << "set_protected.pdf.d/r_protected.pdf";
        QTest::newRow("unlock") << false << "set_unlocked.pdf.d/r_unlocked.pdf";
    }
    void pdf_in_a_folder_name_sends_output_to_a_missing_folder() {
        QFETCH(bool, protecting);
        QFETCH(QString, output);
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("set.pdf.d")));
        const QString source = make_pdf(QStringLiteral("set.pdf.d/r.pdf"), 1);
        if (protecting) {
            protect(source, QStringLiteral("pw"));
        } else {
            unlock(source, QStringLiteral("pw"));
        }
        QCOMPARE(kinds(scripted()), QStringList({"open", "critical"}));
        const QString error = scripted().calls[1].label;
        // Only the start of the message is compared; the rest may vary and is printed when the
        // check fails.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + path(output)),
                 qPrintable(error));
        // The missing folder is not created either: the source remains the one file.
        QCOMPARE(tree(), QStringList({"set.pdf.d/r.pdf"}));
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    // If the extension were matched in lower case only, SCAN.PDF would get no suffix and the
    // output path would be the source itself. Both outputs therefore need names of their own, and
    // the source must keep its bytes.
    void upper_case_extension_never_names_the_source() {
        const QString source = make_pdf(QStringLiteral("SCAN.PDF"), 1);
        const QByteArray original = read_bytes(source);
        protect(source, QStringLiteral("pw"));
        unlock(source, QStringLiteral("pw"));
        QCOMPARE(tree(), QStringList({"SCAN.PDF", "SCAN_protected.pdf", "SCAN_unlocked.pdf"}));
        QCOMPARE(read_bytes(source), original);
        QCOMPARE(qpdf_snapshot(path(QStringLiteral("SCAN_protected.pdf")), "pw").revision, 6);
    }

    void password_never_leaves_its_field() {
        // The marker mixes ASCII with letters whose bytes differ between Latin-1 and UTF-8. Its
        // run "rker-7" is the same in both, so searching for that part finds the password in
        // either encoding.
        const QString marker = QStringLiteral("M\u00e5rker-7 zq\u00f1");
        const QString source = make_pdf(QStringLiteral("doc.pdf"), 2);
        const QString junk = path(QStringLiteral("junk.pdf"));
        write_bytes(junk, "not a PDF");
        const QString locked = path(QStringLiteral("doc_protected.pdf"));

        // Capturing starts after the fixtures are written and ends before the checks, so it holds
        // what was printed during the five handler calls.
        OutputCapture capture;
        protect(source, marker);
        protect(junk, marker);
        // The wrong password contains the marker, so an error message that quoted it would be
        // caught as well.
        unlock(locked, marker + QStringLiteral("x"));
        unlock(junk, marker);
        unlock(locked, marker);
        const QByteArray printed = capture.finish();

        QCOMPARE(kinds(scripted()),
                 QStringList({"open", "information", "open", "critical", "open", "critical", "open",
                              "critical", "open", "information"}));
        const QList<QByteArray> forms = {marker.toUtf8(), marker.toLatin1(), "rker-7"};
        for (const QByteArray& form : forms) {
            QVERIFY(!printed.contains(form));
            // The folder is searched too, which covers the protected copy, the unlocked copy and
            // any other visible file left there.
            for (const QString& file : tree())
                QVERIFY2(!read_bytes(path(file)).contains(form), qPrintable(file));
        }
        for (const QString& text : shown_texts(scripted())) {
            QVERIFY2(!text.contains(QStringLiteral("rker-7")), qPrintable(text));
        }
        QVERIFY(!status().contains(QStringLiteral("rker-7")));
        QVERIFY(!app_->windowTitle().contains(QStringLiteral("rker-7")));
        QCOMPARE(app_->password_input->text(), marker);
        // The failed attempt had put marker + "x" here; the last unlock set the field to the
        // marker again.
        QCOMPARE(app_->unlock_password_input->text(), marker);
        // Shows that the last unlock did its work, so the silence checked above isn't that of a
        // handler that did nothing.
        QCOMPARE(page_texts(path(QStringLiteral("doc_protected_unlocked.pdf"))), pages(2));
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SecurityTabTest)
#include "test_security_tab.moc"
