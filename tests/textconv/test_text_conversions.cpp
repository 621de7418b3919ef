// SPDX-License-Identifier: GPL-3.0-or-later
// The pure conversions of the Text Convert tab, with the csv-spectrum cases of the corpus.
#include "common/failure.h"
#include "common/text_file.h"
#include "textconv/csv_to_json.h"
#include "textconv/json_to_csv.h"
#include "textconv/text_conversions.h"

#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

namespace vellumark {

namespace {

using Json = nlohmann::ordered_json;

// Object members keep their order in ordered_json, and its equality compares them in that order,
// so a comparison of two parsed texts also checks the order of the names. Invalid text makes parse
// throw, which ends the test as failed.
Json parsed(const QByteArray& text) { return Json::parse(text.begin(), text.end()); }

// The expected JSON of csv-spectrum was written for readers that keep CR LF inside fields; ours
// turns every CR LF into LF when it reads the file.
void normalise_line_breaks(Json& value) {
    // The value must be an array of objects whose members are all strings, since
    // get<std::string>() throws on any other kind. A lone CR is left alone; only the pair CR LF
    // becomes LF.
    for (Json& element : value) {
        for (auto& member : element.items()) {
            const QString text = QString::fromStdString(member.value().get<std::string>());
            member.value() =
                QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString();
        }
    }
}

// The corpus folder comes in as a macro that holds a string literal and is joined to the rest at
// compile time. The folder may be absent, so the callers check exists() and skip the test.
QDir spectrum_dir() { return QDir(QStringLiteral(VELLUMARK_CORPUS_DIR "/csv/csv-spectrum")); }

// The piece is read up to its first NUL, so a piece cannot hold one.
QByteArray repeated(const char* piece, int times) { return QByteArray(piece).repeated(times); }

// A CSV of `records` equal records whose JSON text runs to several pieces of the streamed
// output, and that JSON text, built here record by record.
constexpr int MANY_RECORDS = 3 * static_cast<int>(JSON_PIECE) / 50;
const QByteArray MANY_CSV =
    "id,text,name\r\n" + repeated("7,\"a, \"\"b\"\"\r\nc\",Zo\xC3\xAB\r\n", MANY_RECORDS);
// The text is spelled out by hand rather than made by the converter, so that the two can disagree.
// The CR LF inside the field stands here as \n, as the file reader changes it. chopped(2) takes
// the comma and line feed off the last record, which leaves "  }" before the closing bracket.
const QByteArray MANY_JSON = "[\n" +
                             repeated(
                                 "  {\n"
                                 "    \"id\": \"7\",\n"
                                 "    \"text\": \"a, \\\"b\\\"\\nc\",\n"
                                 "    \"name\": \"Zo\xC3\xAB\"\n"
                                 "  },\n",
                                 MANY_RECORDS)
                                 .chopped(2) +
                             "\n]\n";

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test itself: it fills the table for the slot of the same name without that
// ending, which then runs once per row and picks up its columns with QFETCH. Rename both together,
// and keep the column names and types equal to those in QFETCH, or the fetch fails at run time.
class TextConversionsTest : public QObject {
    Q_OBJECT

private slots:
    void output_path_data();
    void output_path();
    void html_to_text_data();
    void html_to_text();
    void html_to_text_equals_the_expression();
    void pairs_data();
    void pairs();
    void failures_name_the_file();
    void write_converted_file_data();
    void write_converted_file();
    void markdown_file_with_byte_order_mark();

    void csv_to_json_data();
    void csv_to_json();
    void csv_to_json_layout();
    void csv_to_json_many_repeated_names();
    void csv_to_json_failures_data();
    void csv_to_json_failures();
    void csv_spectrum();

    void json_to_csv_data();
    void json_to_csv();
    void json_to_csv_keeps_text_data();
    void json_to_csv_keeps_text();
    void json_to_csv_failures_data();
    void json_to_csv_failures();
    void json_to_csv_deep_nesting();
    void json_to_csv_long_token_data();
    void json_to_csv_long_token();
    void json_spectrum_round_trip();
};

// Format names come in capitals and the extension goes out in small letters, while the rest of the
// path keeps its case.
void TextConversionsTest::output_path_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("output");
    QTest::newRow("extension replaced") << "/d/notes.txt"
                                        << "JSON"
                                        << "/d/notes.json";
    QTest::newRow("only the last extension") << "/d/a.tar.gz"
                                             << "XML"
                                             << "/d/a.tar.xml";
    QTest::newRow("no dot appends") << "/d/notes"
                                    << "CSV"
                                    << "/d/notes.csv";
    // A dot in a folder name is not the file's: the output stays beside its input.
    QTest::newRow("dot in a folder name") << "/d/a.b/notes"
                                          << "TXT"
                                          << "/d/a.b/notes.txt";
    QTest::newRow("dotted folder, dotted name") << "/d/my.project/read.me"
                                                << "HTML"
                                                << "/d/my.project/read.html";
    QTest::newRow("dotted folders only") << "/v1.2/my.project/README"
                                         << "HTML"
                                         << "/v1.2/my.project/README.html";
    QTest::newRow("relative dotted folder") << "my.project/README"
                                            << "JSON"
                                            << "my.project/README.json";
    // The dot with nothing after it counts as an empty extension, so the result has one dot and
    // not two.
    QTest::newRow("trailing dot") << "/d/notes."
                                  << "HTML"
                                  << "/d/notes.html";
    // The leading dot is treated like any other last dot of the name, so all of ".notes" is the
    // extension and nothing of the name remains.
    QTest::newRow("hidden file") << "/d/.notes"
                                 << "MD"
                                 << "/d/.md";
    // The result may be the input's own path. text_output_path only computes a name and does not
    // steer away from such a clash.
    QTest::newRow("same extension, same path") << "/d/data.json"
                                               << "JSON"
                                               << "/d/data.json";
    // Only the extension changes case here. On a file system that tells capitals from small
    // letters, this is a different file from the input.
    QTest::newRow("case as written") << "/D/Data.JSON"
                                     << "JSON"
                                     << "/D/Data.json";
}

void TextConversionsTest::output_path() {
    QFETCH(QString, input);
    QFETCH(QString, to);
    QFETCH(QString, output);
    QCOMPARE(text_output_path(input, to), output);
}

void TextConversionsTest::html_to_text_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("tags") << "<p>Hello <b>world</b></p>"
                          << "Hello world";
    QTest::newRow("lt without gt stays") << "a < b"
                                         << "a < b";
    // There is no check that a tag name follows the "<": whatever lies between "<" and the next
    // ">" goes, with both brackets. The spaces outside them stay, hence two in the result.
    QTest::newRow("stretch that is no tag") << "a < b > c"
                                            << "a  c";
    // At least one character must stand between the brackets for them to be removed, so "<>" is
    // plain text.
    QTest::newRow("empty brackets at the end stay") << "a <b>text<>"
                                                    << "a text<>";
    QTest::newRow("entities stay") << "&lt;b&gt; &amp; &#233;"
                                   << "&lt;b&gt; &amp; &#233;";
    QTest::newRow("tag over lines") << "<a\nhref='x'>link</a>\n\n<br/>end"
                                    << "link\n\nend";
    // A run cannot contain another "<". The first one is therefore left as text, "<b>" is removed,
    // and the last ">" has no partner, which leaves "<>".
    QTest::newRow("lt inside a run restarts") << "<<b>>"
                                              << "<>";
    // Since the run needs one character, the first ">" serves as its content and the second one
    // closes it: "<>>" is removed as a whole.
    QTest::newRow("gt right after lt is content") << "x<>>y"
                                                  << "xy";
    QTest::newRow("script text stays") << "<script>if (a < b) f();</script>"
                                       << "if (a < b) f();";
    QTest::newRow("non-ASCII") << "<i>Grüße</i> 東京"
                               << "Grüße 東京";
    // The character takes two UTF-16 units in a QString. Both must go, or half a surrogate pair
    // would be left in the text.
    QTest::newRow("supplementary character as the run") << "a<😀>b"
                                                        << "ab";
    QTest::newRow("lt at the very end") << "a<b>c<"
                                        << "ac<";
    QTest::newRow("no tags") << "plain"
                             << "plain";
    QTest::newRow("empty") << ""
                           << "";
    // Long enough for a regular-expression engine to give up on it.
    const QString data_url = QStringLiteral("<img src=\"data:image/png;base64,") +
                             QString(20'000'000, QLatin1Char('A')) + QStringLiteral("\">");
    QTest::newRow("tag of twenty million characters")
        << QStringLiteral("<p>a") + data_url + QStringLiteral("b</p><br>") << "ab";
    // The scan has to cross all the y's before it meets the second "<" and learns that the first
    // opened no tag. The whole stretch then stays, and only "<b>" is removed.
    QTest::newRow("long stretch cut by a lt")
        << QStringLiteral("x<") + QString(20'000'000, QLatin1Char('y')) + QStringLiteral("<b>z")
        << QStringLiteral("x<") + QString(20'000'000, QLatin1Char('y')) + QStringLiteral("z");
}

void TextConversionsTest::html_to_text() {
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(vellumark::html_to_text(html), text);
}

void TextConversionsTest::html_to_text_equals_the_expression() {
    // Every text of up to eight characters from "<", ">", "a" and a line feed.
    static const QRegularExpression TAG(QStringLiteral("<[^<]+?>"));
    // The four characters cover the two brackets, ordinary content, and a line feed, which [^<]
    // accepts although a dot in a regular expression would not by default.
    const QString alphabet = QStringLiteral("<>a\n");
    // Lengths 0 to 8 give 1 + 4 + 16 and so on up to 65536, together 87381 texts. One more length
    // would make about four times as many.
    for (int length = 0; length <= 8; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i) combinations *= int(alphabet.size());
        // The code is read as a number in base 4, lowest digit first, one digit per character.
        // With length 3, code 6 gives the digits 2, 1, 0 and so the text "a><". High digits that
        // are zero still add "<", which keeps every text at its full length.
        for (int code = 0; code < combinations; ++code) {
            QString html;
            for (int i = 0, rest = code; i < length; ++i, rest /= int(alphabet.size())) {
                html += alphabet[rest % alphabet.size()];
            }
            QString expected = html;
            expected.remove(TAG);
            QCOMPARE(vellumark::html_to_text(html), expected);
        }
    }
}

void TextConversionsTest::pairs_data() {
    // One text that each of the four changing conversions turns into something else.
    const QString input = QStringLiteral("[{\"a\":\"<i>*x*</i>\"}]\n");
    // The keys are "FROM>TO", as built in the loop below. The input is a single line, so as CSV it
    // is a header without records and gives an empty array. As JSON it is one record whose value
    // needs no quoting. Going from HTML to text takes out the tags but leaves the asterisks, which
    // mean something only in Markdown.
    const QHash<QString, QString> changed{
        {QStringLiteral("MD>HTML"),
         QStringLiteral("<p>[{&quot;a&quot;:&quot;<i><em>x</em></i>&quot;}]</p>\n")},
        {QStringLiteral("HTML>TXT"), QStringLiteral("[{\"a\":\"*x*\"}]\n")},
        {QStringLiteral("CSV>JSON"), QStringLiteral("[]\n")},
        {QStringLiteral("JSON>CSV"), QStringLiteral("a\r\n<i>*x*</i>\r\n")},
    };
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    for (const QString& from : TEXT_FORMATS) {
        for (const QString& to : TEXT_FORMATS) {
            // A format is not converted to itself, so these pairs are left out.
            if (from == to) continue;
            const QString pair = from + QLatin1Char('>') + to;
            // A pair missing from the table falls back to the input, meaning that it must come out
            // as an unchanged copy. A format added to TEXT_FORMATS is thus expected to copy in all
            // its pairs until the table says otherwise.
            QTest::newRow(qPrintable(pair)) << from << to << input << changed.value(pair, input);
        }
    }
    // Copies keep every character, a byte-order mark included.
    const QString odd = QStringLiteral("\uFEFF<b>x</b>,\"y\n\t{");
    // The text has a quote that is never closed and a lone brace, so it is neither valid CSV nor
    // valid JSON. A copy passes it through without parsing it as either format.
    QTest::newRow("XML>JSON keeps all") << "XML"
                                        << "JSON" << odd << odd;
    QTest::newRow("CSV>XML keeps all") << "CSV"
                                       << "XML" << odd << odd;
    // Markdown to HTML leaves a leading byte-order mark out, so that a heading stays one, and
    // keeps the converter's references.
    QTest::newRow("MD>HTML after a byte-order mark")
        << "MD"
        << "HTML" << QStringLiteral("\uFEFF# Fish & \"Chips\"\n")
        << QStringLiteral("<h1>Fish &amp; &quot;Chips&quot;</h1>\n");
    // Only a mark at the very start is dropped. Here it stays in front of the "#", so the line
    // does not begin with "#" and becomes a paragraph instead of a heading.
    QTest::newRow("MD>HTML keeps a later mark") << "MD"
                                                << "HTML" << QStringLiteral("a\n\n\uFEFF# b\n")
                                                << QStringLiteral("<p>a</p>\n<p>\uFEFF# b</p>\n");
}

void TextConversionsTest::pairs() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, input);
    QFETCH(QString, output);
    // The result is already UTF-8 bytes, so the expected text is encoded before the comparison.
    // The last argument is the name that a failure's text gives for the input.
    QCOMPARE(convert_text(from, to, input, QStringLiteral("/d/in")), output.toUtf8());
}

void TextConversionsTest::failures_name_the_file() {
    try {
        // Elements are counted from 1, so the number 2 after the first object is element 2. The
        // part after the colon is the reason from json_to_csv; the path and the two formats before
        // it are added by convert_text.
        convert_text(FORMAT_JSON, FORMAT_CSV, QStringLiteral("[{\"a\":1},2]"),
                     QStringLiteral("/d/in.json"));
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QCOMPARE(failure.description(),
                 QStringLiteral("Cannot convert /d/in.json from JSON to CSV: element 2 of the "
                                "array is not an object"));
    }
}

void TextConversionsTest::write_converted_file_data() {
    // CSV to JSON is written while it is made; these outputs run to several pieces.
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("at_output");  // "file": one is there already; "folder"; or ""
    QTest::addColumn<QString>("reason");     // "" for success; {in}, {out}: the paths
    // The added record has one field more than the header. It comes last, so several pieces of
    // output have been made by the time the conversion fails.
    const QByteArray late_failure = MANY_CSV + "1,2,3,4\n";
    const QString too_long = QStringLiteral(
                                 "Cannot convert {in} from CSV to JSON: the record on line %1 has "
                                 "4 fields, but the header has 3")
                                 .arg(2 * MANY_RECORDS + 2);
    QTest::newRow("new file") << MANY_CSV << ""
                              << "";
    QTest::newRow("file replaced") << MANY_CSV << "file"
                                   << "";
    QTest::newRow("late failure, nothing written") << late_failure << "" << too_long;
    QTest::newRow("late failure, file kept") << late_failure << "file" << too_long;
    // Reported as when the whole text was made first: the conversion's failure comes first.
    QTest::newRow("late failure, folder at the output") << late_failure << "folder" << too_long;
    // Here the CSV is good, so the conversion gets through and the folder at the output path is
    // the failure that is reported.
    QTest::newRow("folder at the output")
        << MANY_CSV << "folder" << QStringLiteral("Cannot write {out}: it is a folder");
}

void TextConversionsTest::write_converted_file() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, at_output);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("in.csv"));
    const QString output = dir.filePath(QStringLiteral("in.json"));
    testing::write_bytes(input, csv);
    // The content "keep" shows later whether a failed conversion touched the file that was there
    // before.
    if (at_output == QLatin1String("file")) testing::write_bytes(output, "keep");
    if (at_output == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("in.json")));

    // The text stays empty when nothing is thrown, so one comparison serves both the rows that
    // succeed and those that fail. An exception of another type is not caught here and fails the
    // test.
    QString failure;
    try {
        vellumark::write_converted_file(FORMAT_CSV, FORMAT_JSON, input, output);
    } catch (const Failure& caught) {
        failure = caught.description();
    }
    // QString::replace changes the string it is called on, so a copy is filled in and the fetched
    // reason stays as it was.
    QCOMPARE(failure, QString(reason)
                          .replace(QStringLiteral("{in}"), input)
                          .replace(QStringLiteral("{out}"), output));
    // After success the output must hold the full JSON. After a failure it must be as before: the
    // old file with its old content, the folder still empty, or nothing at all.
    if (reason.isEmpty()) {
        QVERIFY(testing::read_bytes(output) == MANY_JSON);  // QCOMPARE would print megabytes
    } else if (at_output == QLatin1String("file")) {
        QCOMPARE(testing::read_bytes(output), QByteArray("keep"));
    } else if (at_output == QLatin1String("folder")) {
        QVERIFY(QDir(output).isEmpty());
    } else {
        QVERIFY(!QFileInfo::exists(output));
    }
    // No temporary file of the safe output is left behind.
    QStringList files{QStringLiteral("in.csv")};
    // QDir::Files lists no folders, so in the rows with a folder at the output only in.csv is
    // expected. The list is in name order, as entryList sorts it.
    if (at_output == QLatin1String("file") || reason.isEmpty()) files << QStringLiteral("in.json");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
}

void TextConversionsTest::markdown_file_with_byte_order_mark() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("README.md"));
    const QString output = dir.filePath(QStringLiteral("README.html"));
    // This goes through the real reading and writing of files, while the pairs rows pass the text
    // in directly. The mark and the CR LF line ends must both be gone from the HTML. The "#" can
    // follow \xBF directly because it is no hexadecimal digit and so ends the escape.
    testing::write_bytes(input, "\xEF\xBB\xBF# Title\r\n\r\nText\r\n");
    vellumark::write_converted_file(FORMAT_MD, FORMAT_HTML, input, output);
    QCOMPARE(testing::read_bytes(output), QByteArray("<h1>Title</h1>\n<p>Text</p>\n"));
}

// The expected JSON is written without layout because csv_to_json compares parsed values;
// csv_to_json_layout checks the exact bytes.
void TextConversionsTest::csv_to_json_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty text") << QByteArray() << QByteArray("[]");
    QTest::newRow("blank lines only") << QByteArray("\n\n") << QByteArray("[]");
    QTest::newRow("header only") << QByteArray("a,b\n") << QByteArray("[]");
    QTest::newRow("header only, no line feed") << QByteArray("a,b") << QByteArray("[]");
    // The names are deliberately not in alphabetical order, so a converter that sorted its members
    // would fail the comparison.
    QTest::newRow("header order kept")
        << QByteArray("zeta,alpha,mid\n1,2,3\n4,5,6")
        << QByteArray(R"([{"zeta":"1","alpha":"2","mid":"3"},{"zeta":"4","alpha":"5","mid":"6"}])");
    QTest::newRow("values stay strings") << QByteArray("n,b,z\n1.50,true,null\n")
                                         << QByteArray(R"([{"n":"1.50","b":"true","z":"null"}])");
    QTest::newRow("quoted commas and quotes") << QByteArray("a,b\n\"x, y\",\"say \"\"hi\"\"\"\n")
                                              << QByteArray(R"([{"a":"x, y","b":"say \"hi\""}])");
    QTest::newRow("quoted field over lines")
        << QByteArray("name,note\nann,\"first\nsecond\n\nfourth\"\nbob,plain\n")
        << QByteArray(
               R"([{"name":"ann","note":"first\nsecond\n\nfourth"},{"name":"bob","note":"plain"}])");
    QTest::newRow("quoted header")
        << QByteArray("\"a,1\",\"b\"\"\"\nx,y") << QByteArray(R"([{"a,1":"x","b\"":"y"}])");
    // A line of commas is a record of empty fields, not a blank line, and is kept.
    QTest::newRow("empty fields") << QByteArray("a,b,c\n,,\n\"\",x,\n")
                                  << QByteArray(
                                         R"([{"a":"","b":"","c":""},{"a":"","b":"x","c":""}])");
    // Extra fields are dropped only when they are empty, quoted or not. An extra field with
    // content is a failure, as the row "long record" of csv_to_json_failures_data shows.
    QTest::newRow("empty fields beyond the header dropped")
        << QByteArray("a,b\n1,2,,\"\"\n") << QByteArray(R"([{"a":"1","b":"2"}])");
    QTest::newRow("short record padded")
        << QByteArray("a,b,c\n1\n") << QByteArray(R"([{"a":"1","b":"","c":""}])");
    // Blank lines are skipped before the header too, so the header is the first line that is not
    // blank.
    QTest::newRow("blank lines skipped") << QByteArray("\na,b\n\n1,2\n\n\n3,4\n\n")
                                         << QByteArray(R"([{"a":"1","b":"2"},{"a":"3","b":"4"}])");
    QTest::newRow("spaces kept") << QByteArray(" a , b \n 1 , 2 ")
                                 << QByteArray(R"([{" a ":" 1 "," b ":" 2 "}])");
    // A quote in the middle of an unquoted field is ordinary text. After a closing quote, what
    // follows up to the comma is added to the field, so "q" and tail join as qtail.
    QTest::newRow("stray quotes kept")
        << QByteArray("a,b\nx\"y,\"q\"tail\n") << QByteArray(R"([{"a":"x\"y","b":"qtail"}])");
    // The second id becomes id_2. The column really called id_2 then finds its name taken and
    // becomes id_2_2, and the last id goes on to id_3. A name written in the header can therefore
    // change when an earlier column has taken it.
    QTest::newRow("repeated names made unique")
        << QByteArray("id,id,id_2,id\n1,2,3,4\n")
        << QByteArray(R"([{"id":"1","id_2":"2","id_2_2":"3","id_3":"4"}])");
    // The CSV holds a real tab, while in the raw string \t is the JSON escape. A tab written
    // unescaped inside a JSON string would make parsed throw.
    QTest::newRow("non-ASCII and control characters")
        << QByteArray("名前,note\n東京,\"tab\there\"\n")
        << QByteArray(R"([{"名前":"東京","note":"tab\there"}])");
    QTest::newRow("byte-order mark is no part of a name")
        << QByteArray("\xEF\xBB\xBFid\n7\n") << QByteArray(R"([{"id":"7"}])");
    // The empty name after the comma is a valid member name, so the second column is kept under
    // it.
    QTest::newRow("trailing comma is an empty field")
        << QByteArray("a,\n1,\n") << QByteArray(R"([{"a":"1","":""}])");
}

void TextConversionsTest::csv_to_json() {
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, json);
    QCOMPARE(parsed(vellumark::csv_to_json(csv)), parsed(json));
}

void TextConversionsTest::csv_to_json_layout() {
    // These bytes fix the layout: two spaces per level, one member per line, and a line feed at
    // the end.
    QCOMPARE(vellumark::csv_to_json("a,b\n1,\"2\"\"\"\n3,4\n"), QByteArray("[\n"
                                                                           "  {\n"
                                                                           "    \"a\": \"1\",\n"
                                                                           "    \"b\": \"2\\\"\"\n"
                                                                           "  },\n"
                                                                           "  {\n"
                                                                           "    \"a\": \"3\",\n"
                                                                           "    \"b\": \"4\"\n"
                                                                           "  }\n"
                                                                           "]\n"));
    // Without records the brackets stay together on one line.
    QCOMPARE(vellumark::csv_to_json("a,b\n"), QByteArray("[]\n"));
}

void TextConversionsTest::csv_to_json_many_repeated_names() {
    // Each repeated name takes its next free suffix at once; searching from "_2" every time
    // would not finish on a header of many empty names.
    constexpr int NAMES = 200'000;
    // NAMES - 1 commas make NAMES empty names. The first stays empty and the others become "_2" to
    // "_200000". The only record has a single field, so x goes to the first name and all the
    // others are padded with empty strings.
    QByteArray json = "[\n  {\n    \"\": \"x\"";
    for (int suffix = 2; suffix <= NAMES; ++suffix) {
        json += ",\n    \"_" + QByteArray::number(suffix) + "\": \"\"";
    }
    json += "\n  }\n]\n";
    QCOMPARE(vellumark::csv_to_json(QByteArray(NAMES - 1, ',') + "\nx\n"), json);
}

void TextConversionsTest::csv_to_json_failures_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("reason");
    QTest::newRow("long record") << QByteArray("a,b\n1,2\n\"x\ny\",2,3\n")
                                 << "the record on line 3 has 3 fields, but the header has 2";
    // The line given is the one with the opening quote, not the end of the text where the missing
    // quote is noticed.
    QTest::newRow("unclosed quote") << QByteArray("a,b\n1,2\n3,\"open\nmore\n")
                                    << "the quoted field that starts on line 3 is never closed";
    QTest::newRow("unclosed quote in the header")
        << QByteArray("\"a,b\n") << "the quoted field that starts on line 1 is never closed";
}

void TextConversionsTest::csv_to_json_failures() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, reason);
    try {
        vellumark::csv_to_json(csv);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        // The converter is called directly here, so the description is the bare reason without the
        // file name and formats that convert_text puts in front.
        QCOMPARE(failure.description(), reason);
    }
}

void TextConversionsTest::csv_spectrum() {
    const QDir dir = spectrum_dir();
    if (!dir.exists()) QSKIP("csv-spectrum corpus missing");
    const QStringList names = QDir(dir.filePath(QStringLiteral("csvs")))
                                  .entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    // An empty or partly copied corpus would otherwise let the loop pass with little or nothing
    // checked.
    QVERIFY(names.size() >= 12);
    for (const QString& name : names) {
        const QString stem = QFileInfo(name).completeBaseName();
        const QString text = read_text_file(dir.filePath(QStringLiteral("csvs/") + name));
        const QByteArray json = convert_text(FORMAT_CSV, FORMAT_JSON, text, name);
        Json expected =
            parsed(read_text_file(dir.filePath(QStringLiteral("json/%1.json").arg(stem))).toUtf8());
        if (stem == QStringLiteral("location_coordinates")) {
            // Upstream's expectation here is a bare object, with a phone number other than the
            // one its CSV holds.
            QVERIFY(expected.is_object());
            // The converter gives an array even for a single record, so the object is wrapped to
            // match. This must come before normalise_line_breaks, which expects an array of
            // objects.
            expected = Json::array({expected});
            expected[0]["Contact Phone Number"] = "2095257564";
        }
        normalise_line_breaks(expected);
        // The comparison has no message of its own, so the file name is added to tell which case
        // failed.
        QVERIFY2(parsed(json) == expected, qPrintable(name));
    }
}

void TextConversionsTest::json_to_csv_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("csv");
    QTest::newRow("member order of the text")
        << QByteArray(R"([{"zeta":1,"alpha":2,"mid":3},{"zeta":4,"alpha":5,"mid":6}])")
        << QByteArray("zeta,alpha,mid\r\n1,2,3\r\n4,5,6\r\n");
    // A comma, a quote, a LF or a CR makes a field quoted. Records end with CR LF, but line breaks
    // inside a value are written as they are.
    QTest::newRow("quoting")
        << QByteArray(
               R"([{"a":"x, y","b":"say \"hi\"","c":"l1\nl2","d":"cr\rlf\r\n","e":"plain"}])")
        << QByteArray(
               "a,b,c,d,e\r\n\"x, y\",\"say \"\"hi\"\"\",\"l1\nl2\",\"cr\rlf\r\n\",plain\r\n");
    QTest::newRow("names quoted the same way")
        << QByteArray(R"([{"a,b":1,"q\"":2}])") << QByteArray("\"a,b\",\"q\"\"\"\r\n1,2\r\n");
    // Numbers keep the spelling of the source: 1.50 does not lose its zero, 1E+2 is not worked
    // out, and an integer too long for 64 bits keeps all its digits. null becomes an empty field,
    // so the CSV cannot tell it from an empty string.
    QTest::newRow("value kinds")
        << QByteArray(
               R"([{"i":-3,"u":18446744073709551615,"f":1.50,"e":1E+2,"big":123456789012345678901234567890,"t":true,"no":false,"z":null}])")
        << QByteArray(
               "i,u,f,e,big,t,no,z\r\n-3,18446744073709551615,1.50,1E+2,"
               "123456789012345678901234567890,true,false,\r\n");
    // The white space between the tokens of a nested value goes first. The compact text is then
    // quoted like any other field, so each of its quotes is doubled.
    QTest::newRow("nested values as compact JSON")
        << QByteArray(
               R"([{"arr": [1, "two", {"k": "v,w", "n": null}, []], "obj": {"p": {}, "q": [true]}}])")
        << QByteArray(
               "arr,obj\r\n\"[1,\"\"two\"\",{\"\"k\"\":\"\"v,w\"\",\"\"n\"\":null},[]]\","
               "\"{\"\"p\"\":{},\"\"q\"\":[true]}\"\r\n");
    QTest::newRow("nested without separators stays bare")
        << QByteArray(R"([{"a":[[1]],"b":{}}])") << QByteArray("a,b\r\n[[1]],{}\r\n");
    QTest::newRow("escapes decoded, non-ASCII as UTF-8")
        << QByteArray(R"([{"名":"caf\u00e9 \ud83d\ude00 \/ 東京"}])")
        << QByteArray("名\r\ncafé 😀 / 東京\r\n");
    // The first element alone sets the columns. A later object may lack some or all of them, and
    // {} still gives a record with its one comma.
    QTest::newRow("missing members are empty")
        << QByteArray(R"([{"a":1,"b":2},{"b":3},{}])") << QByteArray("a,b\r\n1,2\r\n,3\r\n,\r\n");
    QTest::newRow("later order does not matter")
        << QByteArray(R"([{"a":1,"b":2},{"b":3,"a":4}])") << QByteArray("a,b\r\n1,2\r\n4,3\r\n");
    // In the first object a keeps its place before b but takes the later value 3. In the second, 5
    // replaces 4 and the missing b leaves the comma at the end.
    QTest::newRow("repeated name: first place, last value")
        << QByteArray(R"([{"a":1,"b":2,"a":3},{"a":4,"a":5}])")
        << QByteArray("a,b\r\n3,2\r\n5,\r\n");
    // Without members there are no columns, so the header and the two records are each just a line
    // end, three in all.
    QTest::newRow("empty first object") << QByteArray("[{},{}]") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("byte-order mark and white space")
        << QByteArray("\xEF\xBB\xBF \n[ {\"a\" : \"b\" } ]\n") << QByteArray("a\r\nb\r\n");
}

void TextConversionsTest::json_to_csv() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, csv);
    QCOMPARE(vellumark::json_to_csv(json), csv);
}

// Valid JSON that is not an array, or is an empty one, has no records and comes back byte for
// byte, with its white space and its byte-order mark. A conversion to records, by contrast, drops
// the mark.
void TextConversionsTest::json_to_csv_keeps_text_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("object") << QByteArray("{\"b\": 1,\n  \"a\": [2]}\n");
    QTest::newRow("string") << QByteArray("\"text, with comma\"");
    QTest::newRow("number") << QByteArray(" 1.0e3 ");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("empty array") << QByteArray("[ ]\n");
    QTest::newRow("with byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
}

void TextConversionsTest::json_to_csv_keeps_text() {
    QFETCH(QByteArray, json);
    QCOMPARE(vellumark::json_to_csv(json), json);
}

void TextConversionsTest::json_to_csv_failures_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");
    // Only the start of the failure is compared in json_to_csv_failures, because what follows this
    // prefix is the detail of the particular error.
    const QString invalid = QStringLiteral("the text is not valid JSON: ");
    QTest::newRow("empty text") << QByteArray("") << invalid;
    QTest::newRow("unclosed array") << QByteArray(R"([{"a":1})") << invalid;
    // The text up to its end must be valid before it is kept, so an empty array with something
    // after it is refused.
    QTest::newRow("trailing text") << QByteArray("[] x") << invalid;
    QTest::newRow("trailing comma") << QByteArray(R"([{"a":1},])") << invalid;
    QTest::newRow("single quotes") << QByteArray("['a']") << invalid;
    QTest::newRow("comment") << QByteArray("[{}] // done") << invalid;
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << invalid;
    QTest::newRow("NUL after the value")
        << QByteArray("[{\"a\":1}]\n \0 x", 14)
        << "the text is not valid JSON: a NUL character stands at line 2, column 2";
    // The number 1 is already a wrong first element, but the syntax error after it is the one
    // reported: invalid text takes precedence over a wrong shape.
    QTest::newRow("invalid before a bad element") << QByteArray("[1, }") << invalid;
    QTest::newRow("first element a number")
        << QByteArray("[1]") << "the first element of the array is not an object";
    QTest::newRow("first element an array")
        << QByteArray(R"([[{"a":1}]])") << "the first element of the array is not an object";
    QTest::newRow("first element null")
        << QByteArray("[null, {}]") << "the first element of the array is not an object";
    QTest::newRow("later element not an object")
        << QByteArray(R"([{"a":1},{"a":2},"x"])") << "element 3 of the array is not an object";
    // A later element may leave members out but may not bring new ones, since the header is fixed
    // by the first element.
    QTest::newRow("later element with another member")
        << QByteArray(R"([{"a":1},{"a":2,"b":3}])")
        << "element 2 of the array has the member \"b\", which the first element lacks";
}

void TextConversionsTest::json_to_csv_failures() {
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    try {
        vellumark::json_to_csv(json);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QVERIFY2(failure.description().startsWith(reason), qPrintable(failure.description()));
    }
}

void TextConversionsTest::json_to_csv_deep_nesting() {
    constexpr int DEPTH = 100000;
    // The depth is chosen so that code calling itself once per level would risk running out of
    // stack. The parser, the writer and the release of any parsed value all have to cope with it.
    const QByteArray deep = repeated("[", DEPTH) + repeated("]", DEPTH);

    // Deep values inside a record become one field without recursion.
    QCOMPARE(vellumark::json_to_csv("[{\"a\":" + deep + "}]"), "a\r\n" + deep + "\r\n");
    // This text is valid JSON, but its first element is an array and not an object, so it is
    // refused as a table.
    QVERIFY_THROWS_EXCEPTION(Failure, vellumark::json_to_csv(deep));
    // An object of objects is kept as it is.
    const QByteArray objects = repeated("{\"k\":", DEPTH) + "0" + repeated("}", DEPTH);
    QCOMPARE(vellumark::json_to_csv(objects), objects);
    // Unclosed nesting is invalid.
    QVERIFY_THROWS_EXCEPTION(Failure, vellumark::json_to_csv(repeated("[", DEPTH)));
    // Here arrays and objects alternate, so both kinds of open level are present when the text
    // ends.
    QVERIFY_THROWS_EXCEPTION(Failure, vellumark::json_to_csv(repeated("[{\"a\":", DEPTH)));
}

void TextConversionsTest::json_to_csv_long_token_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("quoted");
    // 1 << 20 is 1048576 characters, so a failure that quoted the token in full would run to a
    // megabyte.
    QTest::newRow("unterminated string")
        << "[{\"a\":\"" + QByteArray(1 << 20, 'x') << "last read: '\"xxxxxxxx";
    // A value beyond the range of a double is refused. The long integer in the row "value kinds"
    // of json_to_csv_data passes because it only has many digits and is still within that range.
    QTest::newRow("overflowing number") << "[{\"a\":1" + QByteArray(1 << 20, '0') + "e999999}]"
                                        << "parsing '1000000";
    // This text is valid JSON. The long token is a member name that the first element lacks, so
    // this message is the converter's own and has to be shortened as well.
    QTest::newRow("unknown member") << R"([{"a":1},{")" + QByteArray(1 << 20, 'y') + R"(":2}])"
                                    << "member \"yyyyyyyy";
}

void TextConversionsTest::json_to_csv_long_token() {
    // The failure's text quotes the bad token only in part: it may be megabytes long.
    QFETCH(QByteArray, json);
    QFETCH(QString, quoted);
    try {
        vellumark::json_to_csv(json);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        const QString reason = failure.description();
        // If the limit is broken, only the first 400 characters are printed, so the test log stays
        // readable.
        QVERIFY2(reason.size() < 400, qPrintable(reason.left(400)));
        QVERIFY2(reason.contains(quoted), qPrintable(reason));
        // The dots show the reader that the quoted token was cut.
        QVERIFY2(reason.contains(QStringLiteral("...")), qPrintable(reason));
    }
}

void TextConversionsTest::json_spectrum_round_trip() {
    // The expected JSON of csv-spectrum as input: to CSV and back gives the same values.
    const QDir dir = spectrum_dir();
    if (!dir.exists()) QSKIP("csv-spectrum corpus missing");
    const QStringList names = QDir(dir.filePath(QStringLiteral("json")))
                                  .entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    QVERIFY(names.size() >= 12);
    for (const QString& name : names) {
        const QString text = read_text_file(dir.filePath(QStringLiteral("json/") + name));
        const QByteArray csv = convert_text(FORMAT_JSON, FORMAT_CSV, text, name);
        // A text that is a bare object is kept as it is by json_to_csv, so there is no CSV to read
        // back and only the copy is checked.
        if (!parsed(text.toUtf8()).is_array()) {
            QCOMPARE(csv, text.toUtf8());
            continue;
        }
        QVERIFY2(csv.endsWith("\r\n"), qPrintable(name));
        // Read back as the converter reads every file: CR LF becomes LF, in fields too.
        const QByteArray back = vellumark::csv_to_json(decode_text(csv, name).toUtf8());
        // The expected values get the same change of CR LF to LF that decode_text made to the CSV,
        // or fields with line breaks would differ. The values in these files must be strings,
        // because the way back from CSV gives nothing else.
        Json expected = parsed(text.toUtf8());
        normalise_line_breaks(expected);
        QVERIFY2(parsed(back) == expected, qPrintable(name));
    }
}

}  // namespace vellumark

// The macro supplies main() with a QCoreApplication, so the tests run without a display. The class
// is declared in a source file, so the moc output has to be included below it; without that the
// code behind Q_OBJECT would be undefined at link time.
QTEST_GUILESS_MAIN(vellumark::TextConversionsTest)
#include "test_text_conversions.moc"
