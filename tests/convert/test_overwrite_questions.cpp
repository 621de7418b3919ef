// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions that write beside their input or into a chosen folder ask before they replace a
// file, and replace nothing when told No.
#include "convert/docx.h"
#include "convert_test_support.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// make_input puts this text into the input of each conversion and holds_new_output looks for it in
// PDF and Word results, so both must go on using the same constant.
const QString NEW_TEXT = QStringLiteral("fresh words");

// Everything in `folder`, links that lead nowhere included, by name.
QStringList entries(const QString& folder) {
    // Without QDir::System Qt leaves broken symbolic links out of the listing. Sorting by name
    // lets two listings of an unchanged folder compare equal.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// The table test drives one path per row: make_input writes the source, the row's existing files
// or links are planted, run() queues the dialog answers and calls the handler, and then the
// prompts, the status line and the folder are compared. The two tests after it script their own
// windows for cases the table does not reach.
class OverwriteQuestionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void asks_before_replacing_data();
    void asks_before_replacing();
    void word_round_trip_keeps_the_users_document();
    void failure_after_yes_keeps_the_old_file();

private:
    QTemporaryDir temp_;
    QString work_;  // a fresh folder for each test function and row
    // Only joins names and touches no disk. It relies on init() having set work_ for the current
    // row.
    QString file(const QString& name) const { return QDir(work_).filePath(name); }

    // Writes the input of `conversion` holding NEW_TEXT and returns its path.
    QString make_input(const QString& conversion) const;
    // Runs the handler of `conversion` on `input`, into `folder` where it asks for one.
    static void run(ScriptedWindow& w, const QString& conversion, const QString& input,
                    const QString& folder);
    // Whether `path` holds what `conversion` writes from its input.
    static bool holds_new_output(const QString& conversion, const QString& path);
};

void OverwriteQuestionsTest::initTestCase() {
    QVERIFY(temp_.isValid());
    // On Unix Qt takes its temporary folder from TMPDIR, so temporary files made through Qt land
    // inside temp_ and are removed with it.
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
}

void OverwriteQuestionsTest::init() {
    // Qt Test calls init() before each function and each data row. The counter is static so that
    // it outlives the calls, giving t1, t2 and so on; a reused folder would hold earlier outputs
    // and bring up questions a row does not expect.
    static int count = 0;
    work_ = temp_.filePath(QStringLiteral("t%1").arg(++count));
    QVERIFY(QDir().mkpath(work_));
}

// The base name is "in" in each branch, and the table's output names (in.pdf, in.docx,
// in_page_1.png) depend on that. A conversion not named here falls through to the three-page PDF.
QString OverwriteQuestionsTest::make_input(const QString& conversion) const {
    if (conversion == QLatin1String("word")) {
        DocxWriter docx;
        docx.add_paragraph(NEW_TEXT);
        write_bytes(file(QStringLiteral("in.docx")), docx.package());
        return file(QStringLiteral("in.docx"));
    }
    if (conversion == QLatin1String("txt")) {
        write_bytes(file(QStringLiteral("in.txt")), NEW_TEXT.toUtf8() + '\n');
        return file(QStringLiteral("in.txt"));
    }
    if (conversion == QLatin1String("md")) {
        // The heading mark is Markdown syntax and must not reach the PDF, where holds_new_output
        // expects the bare text.
        write_bytes(file(QStringLiteral("in.md")), "# " + NEW_TEXT.toUtf8() + '\n');
        return file(QStringLiteral("in.md"));
    }
    // PDF to Word and to pictures: three pages.
    write_text_pdf(file(QStringLiteral("in.pdf")), {NEW_TEXT, NEW_TEXT, NEW_TEXT});
    return file(QStringLiteral("in.pdf"));
}

void OverwriteQuestionsTest::run(ScriptedWindow& w, const QString& conversion, const QString& input,
                                 const QString& folder) {
    // The chosen file has to be queued before the handler is called, since the handler asks for it
    // while it runs.
    w.prompts->files.push_back({input});
    // At most one of these comparisons matches. A misspelt conversion would run nothing, and the
    // comparison of prompt kinds would then fail for want of "open".
    if (conversion == QLatin1String("word")) w->word_to_pdf();
    if (conversion == QLatin1String("txt")) w->txt_to_pdf();
    if (conversion == QLatin1String("md")) w->md_to_pdf();
    if (conversion == QLatin1String("pdf_to_word")) w->pdf_to_word();
    if (conversion == QLatin1String("png")) {
        // Only this handler asks for a folder; the others write beside their input and leave
        // `folder` unused.
        w.prompts->folders.push_back(folder);
        w->pdf_to_images();
    }
}

bool OverwriteQuestionsTest::holds_new_output(const QString& conversion, const QString& path) {
    if (conversion == QLatin1String("pdf_to_word")) {
        // Paragraph 0 is the title the conversion adds, so the first page's text is at index 1.
        // value() yields an empty paragraph when the list is shorter, which makes this false
        // instead of reading out of range.
        return read_docx(path).value(1).text == NEW_TEXT;
    }
    if (conversion == QLatin1String("png")) {
        const QImage picture(path);
        // US Letter at 150 dpi: 8.5 x 150 = 1275 and 11 x 150 = 1650. A file that is no picture
        // loads as a null image of size 0 x 0 and fails here.
        return picture.size() == QSize(1275, 1650);
    }
    return pdf_page_texts(path).value(0).trimmed() == NEW_TEXT;
}

void OverwriteQuestionsTest::asks_before_replacing_data() {
    QTest::addColumn<QString>("conversion");
    QTest::addColumn<QStringList>("outputs");   // all it writes, in the output folder
    QTest::addColumn<QStringList>("existing");  // those there beforehand
    QTest::addColumn<bool>("dangling");         // the existing ones are links that lead nowhere
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");  // %1: the output folder; empty: none is asked

    // %1 is the folder, known only when the row runs, and %2 is the file name, known here.
    const QString one = QStringLiteral("%1/%2 already exists.\n\nOverwrite?");
    const struct {
        const char* conversion;
        const char* output;
    } single[] = {
        {"word", "in.pdf"}, {"txt", "in.pdf"}, {"md", "in.pdf"}, {"pdf_to_word", "in.docx"}};
    for (const auto& entry : single) {
        const QStringList outputs{QString::fromLatin1(entry.output)};
        // The two-argument arg() fills both places in one pass, so the "%1" it puts in survives
        // for the folder: "in.pdf" gives "%1/in.pdf already exists." Two chained calls would put
        // the file name where the folder belongs.
        const QString asked = one.arg(QStringLiteral("%1"), outputs[0]);
        // `yes` is true here although nothing is asked: it also stands for "the conversion goes
        // ahead", which decides the checks made afterwards.
        QTest::addRow("%s, nothing there", entry.conversion)
            << entry.conversion << outputs << QStringList() << false << true << QString();
        QTest::addRow("%s, yes", entry.conversion)
            << entry.conversion << outputs << outputs << false << true << asked;
        QTest::addRow("%s, no", entry.conversion)
            << entry.conversion << outputs << outputs << false << false << asked;
        // QFileInfo::exists() follows links and reports false for a broken one, so a check built
        // on it alone would miss this case. The row demands the question all the same.
        QTest::addRow("%s, dangling link, no", entry.conversion)
            << entry.conversion << outputs << outputs << true << false << asked;
    }

    const QStringList pictures{"in_page_1.png", "in_page_2.png", "in_page_3.png"};
    // The number counts the files already there, not the three to be written, and the example is
    // the first of those in page order, hence page 2.
    const QString several =
        QStringLiteral("2 files already exist in %1, such as in_page_2.png.\n\nOverwrite them?");
    QTest::newRow("png, nothing there")
        << "png" << pictures << QStringList() << false << true << QString();
    QTest::newRow("png, one, yes") << "png" << pictures << QStringList{"in_page_3.png"} << false
                                   << true << one.arg(QStringLiteral("%1"), pictures[2]);
    QTest::newRow("png, one, no") << "png" << pictures << QStringList{"in_page_3.png"} << false
                                  << false << one.arg(QStringLiteral("%1"), pictures[2]);
    QTest::newRow("png, several, yes")
        << "png" << pictures << QStringList{"in_page_2.png", "in_page_3.png"} << false << true
        << several;
    QTest::newRow("png, several, no")
        << "png" << pictures << QStringList{"in_page_2.png", "in_page_3.png"} << false << false
        << several;
    QTest::newRow("png, dangling links, no")
        << "png" << pictures << QStringList{"in_page_2.png", "in_page_3.png"} << true << false
        << several;
}

void OverwriteQuestionsTest::asks_before_replacing() {
    QFETCH(QString, conversion);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, existing);
    QFETCH(bool, dangling);
    QFETCH(bool, yes);
    QFETCH(QString, question);

    const QString input = make_input(conversion);
    // Pictures go to a folder of their own; the other conversions write into work_, where the
    // input also shows up in the listings.
    const QString folder = conversion == QLatin1String("png") ? file(QStringLiteral("out")) : work_;
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : existing) {
        const QString path = QDir(folder).filePath(name);
        if (dangling) {
            // link() takes the target first and the link's own path second. Nothing creates
            // "gone", so the link leads nowhere.
            QVERIFY(QFile::link(file(QStringLiteral("gone")), path));
        } else {
            write_bytes(path, "the user's own file");
        }
    }
    // Must be taken after the input and the planted files are in place and before the handler
    // runs, or the comparison after a No means nothing.
    const QStringList before = entries(folder);

    ScriptedWindow w;
    // A status left by an earlier conversion, so that a No which cleared or changed the line would
    // show.
    w->status_label->setText(QStringLiteral("Saved: earlier.pdf"));
    if (!question.isEmpty()) w.prompts->answers.push_back(yes ? QMessageBox::Yes : QMessageBox::No);
    run(w, conversion, input, folder);

    // The prompts in the order they must come. A png row with a question and a Yes gives open,
    // folder, question, information; a No ends the list at the question.
    QStringList expected{"open"};
    if (conversion == QLatin1String("png")) expected << "folder";
    if (!question.isEmpty()) expected << "question";
    if (yes) expected << "information";
    QCOMPARE(kinds(*w.prompts), expected);
    QVERIFY(w.prompts->unanswered.isEmpty());
    if (!question.isEmpty()) {
        const PromptCall asked = w.prompts->calls_of(QStringLiteral("question")).value(0);
        QCOMPARE(asked.title, QStringLiteral("Overwrite File?"));
        // Fills the %1 that the table left open with this row's folder.
        QCOMPARE(asked.label, question.arg(folder));
        QCOMPARE(asked.preset.toInt(), (QMessageBox::Yes | QMessageBox::No).toInt());
    }

    if (yes) {
        // Goes through all outputs, not just the replaced ones: with only in_page_3.png there
        // beforehand, pages 1 and 2 must be written as well.
        for (const QString& name : outputs) {
            QVERIFY2(holds_new_output(conversion, QDir(folder).filePath(name)), qPrintable(name));
        }
        QVERIFY(w.status().startsWith(QStringLiteral("Saved")));
    } else {
        QCOMPARE(w.status(), QStringLiteral("Saved: earlier.pdf"));
        // One No stops the whole set. In the png rows in_page_1.png, which was in nobody's way,
        // must not appear either.
        QCOMPARE(entries(folder), before);
        for (const QString& name : existing) {
            const QString path = QDir(folder).filePath(name);
            if (dangling) {
                QVERIFY(QFileInfo(path).isSymLink());
            } else {
                QCOMPARE(read_bytes(path), QByteArray("the user's own file"));
            }
        }
        // Writing through a dangling link would create its target while the link itself still
        // looked untouched.
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("gone"))));
    }
}

// A Word file converted to PDF and that PDF back to Word would name the user's own document.
void OverwriteQuestionsTest::word_round_trip_keeps_the_users_document() {
    const QString thesis = file(QStringLiteral("thesis.docx"));
    DocxWriter docx;
    docx.add_heading(QStringLiteral("Thesis"), 0);
    docx.add_paragraph(QStringLiteral("Years of work"));
    // Kept in memory so that the file can be compared byte for byte after both conversions.
    const QByteArray original = docx.package();
    write_bytes(thesis, original);

    ScriptedWindow w;
    w.prompts->files.push_back({thesis});
    w->word_to_pdf();
    w.prompts->files.push_back({file(QStringLiteral("thesis.pdf"))});
    // Queued only after the first conversion, which finds no thesis.pdf in its way and so asks
    // nothing.
    w.prompts->answers.push_back(QMessageBox::No);
    w->pdf_to_word();

    QCOMPARE(kinds(*w.prompts), (QStringList{"open", "information", "open", "question"}));
    QCOMPARE(w.prompts->calls[3].label, thesis + QStringLiteral(" already exists.\n\nOverwrite?"));
    QCOMPARE(read_bytes(thesis), original);
    // Still the message of the first conversion, because the refused second one leaves the status
    // alone.
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + file(QStringLiteral("thesis.pdf")));
}

// Yes lets the conversion replace the file, not destroy it: an input that cannot be read still
// leaves it as it was.
void OverwriteQuestionsTest::failure_after_yes_keeps_the_old_file() {
    const QString input = file(QStringLiteral("broken.pdf"));
    write_bytes(input, "no PDF here");
    const QString output = file(QStringLiteral("broken.docx"));
    write_bytes(output, "the user's own file");
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    // The question comes before the failure: the handler asks about broken.docx first and finds
    // the input unreadable afterwards, as the order of prompts below shows.
    w.prompts->answers.push_back(QMessageBox::Yes);
    w->pdf_to_word();
    QCOMPARE(kinds(*w.prompts), (QStringList{"open", "question", "critical"}));
    QCOMPARE(read_bytes(output), QByteArray("the user's own file"));
    QCOMPARE(w.status(), QStringLiteral("Ready"));
}

QTEST_MAIN(OverwriteQuestionsTest)
#include "test_overwrite_questions.moc"
