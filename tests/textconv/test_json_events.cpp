// SPDX-License-Identifier: GPL-3.0-or-later
// The quick JSON reader against nlohmann's parser: the same events for every text it reads, and
// no text read that nlohmann refuses.
#include "textconv/json_events.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <string>

using namespace vellumark;

namespace {

using Json = nlohmann::ordered_json;

// Writes down every event as one line.
class Recorder final : public nlohmann::json_sax<Json> {
public:
    // Holds one tagged line for each event, so that comparing two logs compares types as well as
    // values: 12 gives "unsigned 12" and -2 gives "integer -2".
    std::string log;

    bool null() override { return add("null"); }
    bool boolean(bool value) override { return add(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override {
        return add("integer " + std::to_string(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return add("unsigned " + std::to_string(value));
    }
    // Logs the number's source text, since std::to_string keeps six decimals and would turn 2E-8
    // into 0.000000. The converted double takes no part in the comparison.
    bool number_float(number_float_t, const string_t& text) override {
        return add("float " + text);
    }
    bool string(string_t& value) override { return add("string " + value); }
    bool binary(binary_t&) override { return add("binary"); }
    // The size is left out, so a reader may announce any count, or none, without differing in the
    // log.
    bool start_object(std::size_t) override { return add("{"); }
    bool key(string_t& value) override { return add("key " + value); }
    bool end_object() override { return add("}"); }
    bool start_array(std::size_t) override { return add("["); }
    bool end_array() override { return add("]"); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // This false becomes the result of sax_parse(), which the test keeps as `valid`. The
        // events logged before the error stay in the log.
        return false;
    }

private:
    bool add(const std::string& line) {
        log += line;
        log += '\n';
        // True tells the parser to go on; false would stop it at this event.
        return true;
    }
};

QByteArray repeated(const char* piece, int count) { return QByteArray(piece).repeated(count); }

}  // namespace

// Qt Test pairs the slots by name: the one ending in _data fills the table, and the other runs
// once for each row.
class JsonEventsTest : public QObject {
    Q_OBJECT

private slots:
    void same_events_as_nlohmann_data();
    void same_events_as_nlohmann();
};

void JsonEventsTest::same_events_as_nlohmann_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("quick");  // the quick reader reads it itself

    QTest::newRow("records") << QByteArray(R"([{"a": "x, y", "b": 1}, {"a": "", "b": -2}])")
                             << true;
    // The raw literal passes the backslashes on to the JSON reader. The last escape decodes to a
    // NUL within the string, which std::string keeps, so text cut off there would show in the log.
    QTest::newRow("escapes") << QByteArray(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC\u0000"])") << true;
    QTest::newRow("surrogate pair") << QByteArray(R"(["\ud83d\ude00"])") << true;
    QTest::newRow("UTF-8 as it stands")
        << QByteArray("[\"caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x98\x80\"]") << true;
    // The 64-bit limits and their neighbours: -9223372036854775808 still fits a signed integer and
    // 18446744073709551615 an unsigned one, while the two numbers one step beyond become floats.
    // -0 is logged as a signed 0, unlike the plain 0 before it.
    QTest::newRow("numbers") << QByteArray(
                                    "[0, -0, 12, -9223372036854775808, 18446744073709551615, "
                                    "18446744073709551616, -9223372036854775809, 1.5, "
                                    "-0.0e+0, 2E-3, 1e308]")
                             << true;
    QTest::newRow("literals and nesting")
        << QByteArray("{\"a\":[true,false,null,{},[],{\"b\":[[]]}]}") << true;
    QTest::newRow("white space and mark")
        << QByteArray("\xEF\xBB\xBF \t\r\n[ 1 , {\"k\" : 2} ]\n") << true;
    QTest::newRow("scalar alone") << QByteArray(" \"text\" ") << true;
    // A reader that called itself for each of these 100,000 levels could run out of stack.
    QTest::newRow("deep") << repeated("[", 100000) + repeated("]", 100000) << true;
    // Read by nlohmann alone.
    QTest::newRow("underflow to zero") << QByteArray("[1e-400]") << false;
    // The largest double is about 1.8e308, so nlohmann reports an error and the quick reader must
    // refuse the text as well. It accepts 1e-400 above as zero, so there the quick reader is
    // merely free to refuse.
    QTest::newRow("overflow") << QByteArray("[1e400]") << false;
    QTest::newRow("lone low surrogate") << QByteArray(R"(["\udc00"])") << false;
    QTest::newRow("lone high surrogate") << QByteArray(R"(["\ud800x"])") << false;
    // Two bytes for what fits in one: the payload bits give 0x2F, a plain slash. The two rows
    // below are well formed in their bit patterns but give 0xD800, a surrogate, and 0x110000, one
    // past the last code point.
    QTest::newRow("overlong UTF-8") << QByteArray("[\"\xC0\xAF\"]") << false;
    QTest::newRow("encoded surrogate") << QByteArray("[\"\xED\xA0\x80\"]") << false;
    QTest::newRow("past U+10FFFF") << QByteArray("[\"\xF4\x90\x80\x80\"]") << false;
    // The first byte announces three, but the closing quote follows after two.
    QTest::newRow("cut UTF-8") << QByteArray("[\"\xE6\x9D\"]") << false;
    QTest::newRow("control character") << QByteArray("[\"a\tb\"]") << false;
    QTest::newRow("leading zero") << QByteArray("[01]") << false;
    QTest::newRow("bare point") << QByteArray("[1.]") << false;
    QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
    QTest::newRow("member trailing comma") << QByteArray("{\"a\":1,}") << false;
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << false;
    QTest::newRow("unclosed") << repeated("[", 1000) << false;
    QTest::newRow("crossed brackets") << QByteArray("[{]}") << false;
    QTest::newRow("two values") << QByteArray("[] []") << false;
    QTest::newRow("half a mark") << QByteArray("\xEF\xBB[]") << false;
    QTest::newRow("empty") << QByteArray() << false;

    const QDir suite(QStringLiteral(VELLUMARK_CORPUS_DIR "/json/JSONTestSuite/test_parsing"));
    // A missing folder yields an empty list, and so adds no rows.
    for (const QString& name : suite.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(suite.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(name));
        // Every text the suite says must be accepted is read quickly; of the others only
        // agreement with nlohmann is asked.
        QTest::newRow(qPrintable(name)) << file.readAll() << name.startsWith(QLatin1String("y_"));
    }
}

void JsonEventsTest::same_events_as_nlohmann() {
    QFETCH(QByteArray, json);
    QFETCH(bool, quick);
    Recorder expected;
    // The end is given explicitly, so a NUL byte in a suite file does not cut the text short.
    const bool valid = Json::sax_parse(json.constData(), json.constData() + json.size(), &expected);
    Recorder found;
    const bool read = read_json_events(std::string_view(json.constData(), json.size()), found);
    // With `quick` false a refusal passes whatever nlohmann said, as the slower parser can still
    // take the text.
    if (quick) QVERIFY(read);
    if (read) {
        QVERIFY(valid);  // never a text that nlohmann refuses
        // Compared only after a successful read, since a refused text can leave part of its events
        // behind: "[1,]" logs the bracket and the 1 before the error.
        QCOMPARE(found.log, expected.log);
    }
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(JsonEventsTest)
#include "test_json_events.moc"
