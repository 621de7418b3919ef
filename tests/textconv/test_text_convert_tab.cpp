// SPDX-License-Identifier: GPL-3.0-or-later
// The Text Convert tab and its handler, driven through scripted dialogs on real files.
#include "app/main_window.h"
#include "common/text_file.h"
#include "support/scripted_prompts.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

namespace vellumark {

namespace {

using testing::kinds;
using testing::read_bytes;
using testing::ScriptedPrompts;
using testing::write_bytes;
using Json = nlohmann::ordered_json;

// tab_layout compares both strings with what the open dialog was really given, so a change of
// wording in the handler has to be matched here.
const QString OPEN_CAPTION = QStringLiteral("Select File to Convert");
const QString OPEN_FILTER = QStringLiteral("All Files (*)");

// A scripted window that also drives the conversion as a user would.
struct Window : testing::ScriptedWindow {
    // Chooses the pair as a user would, answers the open dialog with `path` and the overwrite
    // question (when asked) with `answer`, and presses the button.
    void convert(const QString& from, const QString& to, const QString& path,
                 QMessageBox::StandardButton answer = QMessageBox::NoButton) {
        // On a list that can't be edited, setCurrentText selects the entry with exactly this text
        // and does nothing when there is none. A misspelt or lower-case format would therefore
        // leave the earlier choice in place.
        window->from_format->setCurrentText(from);
        window->to_format->setCurrentText(to);
        // Answers are queued before the handler runs, because its dialogs take them during the
        // call. One inner entry serves one open dialog; an empty entry, as in
        // cancel_stops_silently, stands for a cancelled one.
        prompts->files.push_back({path});
        // NoButton means that no question is expected, so none is prepared. A question asked all
        // the same shows up in the list of kinds that the tests compare.
        if (answer != QMessageBox::NoButton) prompts->answers.push_back(answer);
        window->convert_text_file();
    }
};

}  // namespace

// Qt Test runs the private slots in the order of declaration, treating a slot with the suffix
// _data as the table for the slot of the same name. Each test builds its own window, and the tests
// share nothing but the temporary folder, so they can be run singly or reordered.
class TextConvertTabTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests; a failed check here keeps all of them from running.
    void initTestCase();
    // Runs before each test and before each row of a table, so a file written by one row can't be
    // taken for the output of another.
    void init();

    void tab_layout();
    void cancel_stops_silently();
    void same_format_warns_after_the_file();
    void convert_data();
    void convert();
    void output_beside_input_data();
    void output_beside_input();
    void overwrite_declined();
    void overwrite_accepted();
    void output_is_input();
    void folder_at_output_path();
    void failures_write_nothing_data();
    void failures_write_nothing();
    void json_test_suite();

private:
    // Joins the name to the current work folder without creating anything. The name may hold
    // subfolders, as "a.b/notes" does, but these must be made before a file is written there.
    QString path(const QString& name) const { return work_->filePath(name); }

    // Declared before work_, so it is destroyed after it: the inner folder is removed while its
    // parent still exists.
    QTemporaryDir temp_;
    std::unique_ptr<QTemporaryDir> work_;
};

void TextConvertTabTest::initTestCase() {
    QVERIFY(temp_.isValid());
    // Whatever the window puts under the system's temporary folder stays inside the test's own.
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
}

void TextConvertTabTest::init() {
    // Assigning the new folder destroys the previous one together with its files. Qt replaces the
    // X characters by a unique ending, so the two can't clash in the moment when both exist.
    work_ = std::make_unique<QTemporaryDir>(temp_.filePath(QStringLiteral("work-XXXXXX")));
    QVERIFY(work_->isValid());
}

void TextConvertTabTest::tab_layout() {
    Window window;
    QTabWidget* tabs = window->tabs;
    // The tab is looked up by position, as the last one. A tab added after it would make this test
    // fail at the title.
    const int index = tabs->count() - 1;
    QCOMPARE(tabs->tabText(index), QStringLiteral("Text Convert"));

    // qobject_cast gives null for another type, and QVERIFY leaves the test when it does. That is
    // why the check stands between the cast and the first use of the result.
    auto* page_layout = qobject_cast<QVBoxLayout*>(tabs->widget(index)->layout());
    QVERIFY(page_layout);
    QCOMPARE(page_layout->count(), 2);
    auto* group = qobject_cast<QGroupBox*>(page_layout->itemAt(0)->widget());
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Text File Converter"));
    // The second item is empty space rather than a widget; spacerItem() returns null for anything
    // else.
    QVERIFY(page_layout->itemAt(1)->spacerItem());

    auto* group_layout = qobject_cast<QVBoxLayout*>(group->layout());
    QVERIFY(group_layout);
    QCOMPARE(group_layout->count(), 3);
    auto* intro = qobject_cast<QLabel*>(group_layout->itemAt(0)->widget());
    QVERIFY(intro);
    QCOMPARE(intro->text(), QStringLiteral("Convert between: TXT, MD, HTML, CSV, JSON, XML"));

    auto* row = qobject_cast<QHBoxLayout*>(group_layout->itemAt(1)->layout());
    QVERIFY(row);
    QCOMPARE(row->count(), 4);
    QCOMPARE(qobject_cast<QLabel*>(row->itemAt(0)->widget())->text(), QStringLiteral("From:"));
    // Compares pointers: the list shown in the row must be the very object the handler and the
    // other tests reach through the window, not a second list with the same entries.
    QCOMPARE(row->itemAt(1)->widget(), window->from_format);
    QCOMPARE(qobject_cast<QLabel*>(row->itemAt(2)->widget())->text(), QStringLiteral("To:"));
    QCOMPARE(row->itemAt(3)->widget(), window->to_format);
    // Order and capitals both count. Window::convert selects by these texts, and the success
    // message repeats them.
    const QStringList entries{"TXT", "MD", "HTML", "CSV", "JSON", "XML"};
    for (QComboBox* list : {window->from_format, window->to_format}) {
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
        QCOMPARE(shown, entries);
        // same_format_warns_after_the_file relies on this equal start value and sets neither list
        // before its first run.
        QCOMPARE(list->currentText(), QStringLiteral("TXT"));
        QVERIFY(!list->isEditable());
    }

    auto* button = qobject_cast<QPushButton*>(group_layout->itemAt(2)->widget());
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Convert Text File"));
    // The one place where the conversion is started through the button; the other tests call the
    // handler directly. Exactly one open dialog must follow, so a missing connection and a doubled
    // one both fail.
    button->click();
    const auto opens = window.prompts->calls_of(QStringLiteral("open"));
    QCOMPARE(opens.size(), 1);
    QCOMPARE(opens[0].title, OPEN_CAPTION);
    // The dialog is given no starting folder.
    QCOMPARE(opens[0].folder, QString());
    QCOMPARE(opens[0].filter, OPEN_FILTER);
}

void TextConvertTabTest::cancel_stops_silently() {
    Window window;
    // Two different formats, so that the run can end early because of the cancelled dialog and not
    // because of the warning about equal formats.
    window->from_format->setCurrentText(QStringLiteral("CSV"));
    window->to_format->setCurrentText(QStringLiteral("JSON"));
    window.prompts->files.push_back({});
    window->convert_text_file();
    // The open dialog is the whole conversation: cancelling brings up no message of any kind.
    QCOMPARE(kinds(*window.prompts), QStringList{QStringLiteral("open")});
    QCOMPARE(window.status(), QStringLiteral("Ready"));
}

void TextConvertTabTest::same_format_warns_after_the_file() {
    Window window;
    const QString input = path(QStringLiteral("notes.txt"));
    write_bytes(input, "text");
    // Both lists show "TXT" at start.
    window.prompts->files.push_back({input});
    // Called directly instead of through convert(), which would set the lists and so hide their
    // start values.
    window->convert_text_file();
    // The order shows that the formats are compared after a file has been chosen, not before the
    // dialog opens.
    QCOMPARE(kinds(*window.prompts), (QStringList{"open", "warning"}));
    QCOMPARE(window.prompts->messages(QStringLiteral("warning")),
             QStringList{QStringLiteral("Source and target formats are the same!")});
    QCOMPARE(window.prompts->calls_of(QStringLiteral("warning"))[0].title,
             QStringLiteral("Warning"));

    // A second equal pair, chosen by hand. The recorded calls add up within one window, hence two
    // warnings below.
    window.convert(QStringLiteral("JSON"), QStringLiteral("JSON"), input);
    QCOMPARE(window.prompts->messages(QStringLiteral("warning")).size(), 2);
    // For JSON the output would have been notes.json beside the input; its absence shows that the
    // handler stopped before writing.
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files), QStringList{"notes.txt"});
    QCOMPARE(window.status(), QStringLiteral("Ready"));
}

// Each row gives the pair, the bytes of the input, the expected name of the output and its exact
// bytes. Comparing bytes rather than text makes line endings and the byte-order mark part of the
// check.
void TextConvertTabTest::convert_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("output_name");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("MD to HTML") << "MD"
                                << "HTML" << QByteArray("# Title\n\n*x* & y\n") << "in.html"
                                << QByteArray("<h1>Title</h1>\n<p><em>x</em> &amp; y</p>\n");
    // Tags go, but the entity &lt; stays as written, and the "<" in "1 < 2" is not taken for the
    // start of a tag. The CR LF between the paragraphs comes out as LF.
    QTest::newRow("HTML to TXT") << "HTML"
                                 << "TXT" << QByteArray("<p>a &lt; b</p>\r\n<p>1 < 2</p>")
                                 << "in.txt" << QByteArray("a &lt; b\n1 < 2");
    // The keys keep the order of the header, b before a, rather than being sorted. The quoted
    // field holds a comma and a CR LF; the break becomes LF and is then written as the JSON escape
    // \n.
    QTest::newRow("CSV to JSON, read by the pair alone")
        << "CSV"
        << "JSON" << QByteArray("b,a\r\n\"1,\r\n2\",x\r\n") << "in.json"
        << QByteArray("[\n  {\n    \"b\": \"1,\\n2\",\n    \"a\": \"x\"\n  }\n]\n");
    // The first object sets the header b,a. The second lacks b, so its record starts with an empty
    // field: ",2". Records end in CR LF while the break inside the field stays LF, and the quote
    // in q" is doubled within a quoted field.
    QTest::newRow("JSON to CSV ends records in CR LF")
        << "JSON"
        << "CSV" << QByteArray("[{\"b\":\"l1\\nl2\",\"a\":\"q\\\"\"},\n{\"a\":2}]\n") << "in.csv"
        << QByteArray("b,a\r\n\"l1\nl2\",\"q\"\"\"\r\n,2\r\n");
    // This row and the next two hold valid JSON with no records to write. The text passes through
    // as it is, spaces included, so it is not parsed and written out anew.
    QTest::newRow("JSON object to CSV unchanged")
        << "JSON"
        << "CSV" << QByteArray("{\"b\": 1, \"a\": 2}\n") << "in.csv"
        << QByteArray("{\"b\": 1, \"a\": 2}\n");
    QTest::newRow("JSON scalar to CSV unchanged")
        << "JSON"
        << "CSV" << QByteArray("\"text\"") << "in.csv" << QByteArray("\"text\"");
    QTest::newRow("JSON empty array to CSV unchanged")
        << "JSON"
        << "CSV" << QByteArray("[]") << "in.csv" << QByteArray("[]");
    // From here on the pairs have no conversion of their own: markup is neither interpreted nor
    // escaped, and the content is not checked against the target format.
    QTest::newRow("TXT to MD copies")
        << "TXT"
        << "MD" << QByteArray("<b>*x*</b>") << "in.md" << QByteArray("<b>*x*</b>");
    QTest::newRow("XML to JSON copies")
        << "XML"
        << "JSON" << QByteArray("<a>1,2</a>") << "in.json" << QByteArray("<a>1,2</a>");
    QTest::newRow("CSV to XML copies")
        << "CSV"
        << "XML" << QByteArray("a,b\n1,2\n") << "in.xml" << QByteArray("a,b\n1,2\n");
    // Even a plain copy goes through the text reading: CR LF, a lone CR and LF each become one LF,
    // while the three bytes of the mark stay in front.
    QTest::newRow("byte-order mark kept, line breaks become LF")
        << "TXT"
        << "XML" << QByteArray("\xEF\xBB\xBFone\r\ntwo\rthree\n\r\n") << "in.xml"
        << QByteArray("\xEF\xBB\xBFone\ntwo\nthree\n\n");
    // The first CR is followed by another CR, so it is a break of its own; the CR LF after it is
    // one more. That gives two LF between a and b, and the last CR gives the third.
    QTest::newRow("CR before CR LF, CR at the end")
        << "MD"
        << "TXT" << QByteArray("a\r\r\nb\r") << "in.txt" << QByteArray("a\n\nb\n");
}

void TextConvertTabTest::convert() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, input);
    QFETCH(QString, output_name);
    QFETCH(QByteArray, output);
    // The input's own extension plays no part.
    const QString input_path = path(QStringLiteral("in.dat"));
    write_bytes(input_path, input);
    Window window;
    window.convert(from, to, input_path);

    const QString output_path = path(output_name);
    // The work folder is new for each row, so no output exists yet and no overwrite question may
    // appear.
    QCOMPARE(kinds(*window.prompts), (QStringList{"open", "information"}));
    QCOMPARE(window.prompts->calls_of(QStringLiteral("information"))[0].title,
             QStringLiteral("Success"));
    QCOMPARE(window.prompts->messages(QStringLiteral("information")),
             QStringList{QStringLiteral("Converted %1 to %2!").arg(from, to)});
    QCOMPARE(window.status(), QStringLiteral("Saved: ") + output_path);
    QCOMPARE(read_bytes(output_path), output);
    // The input must survive unchanged, including its original line endings.
    QCOMPARE(read_bytes(input_path), input);
    QCOMPARE(window->from_format->currentText(), from);
    QCOMPARE(window->to_format->currentText(), to);
}

void TextConvertTabTest::output_beside_input_data() {
    QTest::addColumn<QString>("input_name");
    QTest::addColumn<QString>("output_name");
    QTest::newRow("no dot appends") << "notes"
                                    << "notes.md";
    // Cutting at the last dot of the whole path would turn a.b/notes into a.md, outside the
    // folder. The extension has to be looked for in the file name alone.
    QTest::newRow("a folder's dot stays") << "a.b/notes"
                                          << "a.b/notes.md";
    QTest::newRow("dotted folder, dotted name") << "a.b/x.y.txt"
                                                << "a.b/x.y.md";
    QTest::newRow("last extension only") << "x.tar.txt"
                                         << "x.tar.md";
}

void TextConvertTabTest::output_beside_input() {
    QFETCH(QString, input_name);
    QFETCH(QString, output_name);
    // Made for every row, though just two of them write into it; write_bytes needs the folder to
    // be there.
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("a.b")));
    write_bytes(path(input_name), "# x");
    Window window;
    window.convert(QStringLiteral("TXT"), QStringLiteral("MD"), path(input_name));
    QCOMPARE(window.status(), QStringLiteral("Saved: ") + path(output_name));
    QCOMPARE(read_bytes(path(output_name)), QByteArray("# x"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.md"))));  // never beside the folder
}

void TextConvertTabTest::overwrite_declined() {
    const QString input = path(QStringLiteral("notes.txt"));
    const QString output = path(QStringLiteral("notes.json"));
    write_bytes(input, "a\n1\n");
    write_bytes(output, "old");
    Window window;
    // A text other than the initial "Ready" shows that declining leaves the status alone rather
    // than resetting it.
    window->status_label->setText(QStringLiteral("Saved: earlier.json"));
    window.convert(QStringLiteral("CSV"), QStringLiteral("JSON"), input, QMessageBox::No);

    QCOMPARE(kinds(*window.prompts), (QStringList{"open", "question"}));
    const auto question = window.prompts->calls_of(QStringLiteral("question"))[0];
    QCOMPARE(question.title, QStringLiteral("Overwrite File?"));
    QCOMPARE(question.label, output + QStringLiteral(" already exists.\n\nOverwrite?"));
    // The flags are compared as one number, so the question must offer exactly these two buttons.
    QCOMPARE(question.preset.toInt(), (QMessageBox::Yes | QMessageBox::No).toInt());
    QCOMPARE(read_bytes(output), QByteArray("old"));
    QCOMPARE(window.status(), QStringLiteral("Saved: earlier.json"));
    QVERIFY(window.prompts->unanswered.isEmpty());
}

void TextConvertTabTest::overwrite_accepted() {
    const QString input = path(QStringLiteral("notes.txt"));
    const QString output = path(QStringLiteral("notes.json"));
    write_bytes(input, "a\n1\n");
    write_bytes(output, "old");
    Window window;
    window.convert(QStringLiteral("CSV"), QStringLiteral("JSON"), input, QMessageBox::Yes);

    QCOMPARE(kinds(*window.prompts), (QStringList{"open", "question", "information"}));
    // The field 1 becomes the string "1", not a number: the CSV conversion doesn't guess types.
    QCOMPARE(read_bytes(output), QByteArray("[\n  {\n    \"a\": \"1\"\n  }\n]\n"));
    QCOMPARE(window.status(), QStringLiteral("Saved: ") + output);
}

void TextConvertTabTest::output_is_input() {
    // A CSV text in a file already named .json: the result replaces its own input.
    const QString input = path(QStringLiteral("data.json"));
    // The quoted city spans two lines, so the input must be read completely before it is replaced.
    // Writing while still reading would destroy the rest of the record.
    write_bytes(input, "name,city\r\nAnn,\"Oslo,\r\nNorway\"\r\n");
    Window window;
    window.convert(QStringLiteral("CSV"), QStringLiteral("JSON"), input, QMessageBox::Yes);

    QCOMPARE(kinds(*window.prompts), (QStringList{"open", "question", "information"}));
    QCOMPARE(window.prompts->calls_of(QStringLiteral("question"))[0].label,
             input + QStringLiteral(" already exists.\n\nOverwrite?"));
    QCOMPARE(
        read_bytes(input),
        QByteArray("[\n  {\n    \"name\": \"Ann\",\n    \"city\": \"Oslo,\\nNorway\"\n  }\n]\n"));
    // One file remains: the result took the place of the input, and no helper file is left beside
    // it.
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files), QStringList{"data.json"});
}

void TextConvertTabTest::folder_at_output_path() {
    const QString input = path(QStringLiteral("notes.txt"));
    const QString output = path(QStringLiteral("notes.json"));
    write_bytes(input, "a\n1\n");
    // A folder takes the name of the output. It counts as existing, so the overwrite question
    // comes first, and the error appears even though the answer is Yes.
    QVERIFY(QDir(work_->path()).mkdir(QStringLiteral("notes.json")));
    Window window;
    window.convert(QStringLiteral("CSV"), QStringLiteral("JSON"), input, QMessageBox::Yes);

    QCOMPARE(kinds(*window.prompts), (QStringList{"open", "question", "critical"}));
    QCOMPARE(window.prompts->calls_of(QStringLiteral("critical"))[0].title,
             QStringLiteral("Error"));
    QCOMPARE(window.prompts->messages(QStringLiteral("critical")),
             QStringList{QStringLiteral("Cannot write %1: it is a folder").arg(output)});
    QVERIFY(QFileInfo(output).isDir());
    // Nothing may have been written into the folder either.
    QVERIFY(QDir(output).isEmpty());
    QCOMPARE(window.status(), QStringLiteral("Ready"));
}

void TextConvertTabTest::failures_write_nothing_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("input");  // empty: no input file at all
    QTest::addColumn<bool>("existing");     // an output file is there already
    QTest::addColumn<QString>("reason");    // %1: input path
    // Just the common beginning of the message. The detail that the parser adds after it is left
    // open, since the test compares prefixes.
    const QString invalid_json =
        QStringLiteral("Cannot convert %1 from JSON to CSV: the text is not valid JSON: ");
    // Each failure runs twice: with no output present, where none may appear, and with an old one,
    // which must keep its content even after the user agreed to replace it.
    for (const bool existing : {false, true}) {
        const char* suffix = existing ? ", output kept" : ", no output";
        // The byte C3 opens a sequence of two bytes in UTF-8, but 28 can't continue it.
        QTest::addRow("invalid UTF-8%s", suffix)
            << "TXT"
            << "HTML" << QByteArray("ok \xC3\x28 no") << existing
            << QStringLiteral("%1 is not valid UTF-8 text");
        QTest::addRow("invalid JSON%s", suffix)
            << "JSON"
            << "CSV" << QByteArray("[{\"a\": 1},]") << existing << invalid_json;
        QTest::addRow("first element no object%s", suffix)
            << "JSON"
            << "CSV" << QByteArray("[[1], {\"a\": 1}]") << existing
            << QStringLiteral(
                   "Cannot convert %1 from JSON to CSV: the first element of the "
                   "array is not an object");
        QTest::addRow("CSV record too long%s", suffix)
            << "CSV"
            << "JSON" << QByteArray("a\n1\n2,3\n") << existing
            << QStringLiteral(
                   "Cannot convert %1 from CSV to JSON: the record on line 3 has 2 "
                   "fields, but the header has 1");
    }
    // Stands outside the loop and has no existing output, so the folder must still be empty
    // afterwards. The reason for the failed read follows the prefix and is not compared.
    QTest::newRow("input gone") << "TXT"
                                << "MD" << QByteArray() << false
                                << QStringLiteral("Cannot read %1: ");
}

void TextConvertTabTest::failures_write_nothing() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, input);
    QFETCH(bool, existing);
    QFETCH(QString, reason);
    const QString input_path = path(QStringLiteral("in.dat"));
    // Mirrors the handler's naming: the extension is replaced by the target format in lower case,
    // so in.dat becomes in.html for HTML.
    const QString output_path = path(QStringLiteral("in.") + to.toLower());
    if (!input.isEmpty()) write_bytes(input_path, input);
    if (existing) write_bytes(output_path, "keep");
    Window window;
    window->status_label->setText(QStringLiteral("Saved: earlier.json"));
    window.convert(from, to, input_path, existing ? QMessageBox::Yes : QMessageBox::NoButton);

    QStringList expected_kinds{"open"};
    // The question comes before the error: agreeing to overwrite doesn't mean that the conversion
    // will succeed, so the old file must not be touched at that point.
    if (existing) expected_kinds << "question";
    expected_kinds << "critical";
    QCOMPARE(kinds(*window.prompts), expected_kinds);
    // value(0) gives an empty string when there is no message, so the check below fails in an
    // orderly way instead of reading past the end.
    const QString shown = window.prompts->messages(QStringLiteral("critical")).value(0);
    QVERIFY2(shown.startsWith(reason.arg(input_path)), qPrintable(shown));
    QCOMPARE(window.status(), QStringLiteral("Saved: earlier.json"));
    if (existing) {
        QCOMPARE(read_bytes(output_path), QByteArray("keep"));
    } else {
        QVERIFY(!QFileInfo::exists(output_path));
    }
    // No temporary file of the safe output is left behind.
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files).size(), int(!input.isEmpty()) + existing);
}

// Runs the JSON to CSV conversion over a public set of parser cases. The prefix of a file name
// tells what a parser must do: n_ reject, y_ accept, and for the rest both results are allowed.
void TextConvertTabTest::json_test_suite() {
    const QDir suite(QStringLiteral(VELLUMARK_CORPUS_DIR "/json/JSONTestSuite/test_parsing"));
    if (!suite.exists()) QSKIP("JSONTestSuite corpus missing");
    const QStringList names = suite.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // An empty folder would otherwise pass without having tested anything.
    QVERIFY(!names.isEmpty());

    // One window serves all cases, so the record of calls is cleared before each; otherwise
    // messages of earlier cases would be counted again.
    Window window;
    for (const QString& name : names) {
        // The handler writes beside its input, so each case runs on a copy.
        const QString input = path(name);
        QVERIFY(QFile::copy(suite.filePath(name), input));
        // Drops the four letters "json" and keeps the dot: "y_a.json" becomes "y_a." and then
        // "y_a.csv".
        const QString output = input.left(input.size() - 4) + QStringLiteral("csv");
        window.prompts->calls.clear();
        window.convert(QStringLiteral("JSON"), QStringLiteral("CSV"), input);

        const QStringList errors = window.prompts->messages(QStringLiteral("critical"));
        const QStringList successes = window.prompts->messages(QStringLiteral("information"));
        // Each case must end in exactly one message, either an error or a success, not in both or
        // in silence.
        QVERIFY2(errors.size() + successes.size() == 1, qPrintable(name));
        const QString error = errors.value(0);
        const char* what = qPrintable(name + QStringLiteral(": ") + error);

        if (name.startsWith(QLatin1String("n_"))) {
            // Some of these cases are broken at the level of bytes and fail on reading, before the
            // JSON parser sees them. Both messages therefore count as a rejection.
            QVERIFY2(error.endsWith(QStringLiteral(" is not valid UTF-8 text")) ||
                         error.contains(QStringLiteral(": the text is not valid JSON: ")),
                     what);
            QVERIFY2(!QFileInfo::exists(output), what);
        } else if (name.startsWith(QLatin1String("y_"))) {
            // For valid JSON the expected result is worked out here from the value itself, because
            // being valid doesn't mean that it can be written as CSV.
            const QByteArray text = read_text_file(input).toUtf8();
            const Json value = Json::parse(text.begin(), text.end());
            if (value.is_array() && !value.empty()) {
                // Records can be written when every element is an object and has no key that the
                // first one lacks. [{"a":1,"b":2},{"a":3}] qualifies; [{"a":1},{"b":2}] doesn't,
                // as b has no column.
                bool writable = true;
                for (const Json& element : value) {
                    writable = writable && element.is_object();
                    // Leaves before the members are visited. As this also covers the first
                    // element, value[0] is known to be an object whenever contains() is called on
                    // it.
                    if (!writable) break;
                    for (const auto& member : element.items()) {
                        writable = writable && value[0].contains(member.key());
                    }
                }
                if (writable) {
                    QVERIFY2(error.isEmpty(), what);
                    QVERIFY2(read_bytes(output).endsWith("\r\n"), what);
                } else {
                    // Either reason is accepted, because an array may break both rules and the
                    // test doesn't fix which one is reported.
                    QVERIFY2(error.contains(QStringLiteral("not an object")) ||
                                 error.contains(QStringLiteral("first element lacks")),
                             what);
                    QVERIFY2(!QFileInfo::exists(output), what);
                }
            } else {
                QVERIFY2(error.isEmpty(), what);
                // Objects, scalars and empty arrays are copied. The comparison by bytes holds for
                // inputs without CR, since the copy would turn those breaks into LF.
                QCOMPARE(read_bytes(output), read_bytes(input));
            }
        } else if (error.isEmpty()) {
            // For the remaining names an error is as good as a success, but a reported success
            // must have left a file.
            QVERIFY2(QFileInfo::exists(output), what);
        }
    }
}

}  // namespace vellumark

// Supplies main() with the application object that the widgets need. The class is declared in a
// .cpp file, so its generated meta-object code has to be included below.
QTEST_MAIN(vellumark::TextConvertTabTest)
#include "test_text_convert_tab.moc"
