// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/page_number_filter.h"

#include <QTest>

using vellumark::is_page_number;

// Checks is_page_number against a table of texts, each with the answer it must give. The data slot
// fills the table, and Qt Test then calls the slot of the same name without the suffix once per
// row. The accepted forms come first, followed by texts that resemble them but must be refused.
class TestPageNumberFilter : public QObject {
    Q_OBJECT

private slots:
    void forms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("page_number");

        QTest::newRow("bare number") << QStringLiteral("12") << true;
        QTest::newRow("Page n") << QStringLiteral("Page 3") << true;
        QTest::newRow("page n, lower case") << QStringLiteral("page 3") << true;
        QTest::newRow("PAGE n OF m") << QStringLiteral("PAGE 3 OF 10") << true;
        QTest::newRow("page n of m") << QStringLiteral("page 3 of 10") << true;
        QTest::newRow("n of m") << QStringLiteral("3 of 10") << true;
        QTest::newRow("n OF m") << QStringLiteral("3 OF 10") << true;
        QTest::newRow("dashes with blanks") << QStringLiteral("- 3 -") << true;
        QTest::newRow("dashes without blanks") << QStringLiteral("-3-") << true;
        // Between dash and number a tab is as good as a blank, unlike after the word Page, where a
        // row below refuses it.
        QTest::newRow("dashes with a tab") << QStringLiteral("-\t3\t-") << true;
        QTest::newRow("dashes with no-break spaces") << QStringLiteral("-\u00a03\u00a0-") << true;
        // These two characters are the digits 3 and 4, so the text reads 34.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0663\u0664") << true;
        QTest::newRow("Devanagari digits after Page")
            << QStringLiteral("Page \u0967\u0968") << true;
        QTest::newRow("full-width digits") << QStringLiteral("\uff17 of \uff19") << true;

        QTest::newRow("number with a letter") << QStringLiteral("Page 3a") << false;
        QTest::newRow("two blanks") << QStringLiteral("Page  3") << false;
        QTest::newRow("abbreviation") << QStringLiteral("p. 3") << false;
        QTest::newRow("no blank") << QStringLiteral("Page3") << false;
        QTest::newRow("tab instead of the blank") << QStringLiteral("Page\t3") << false;
        QTest::newRow("text around a number") << QStringLiteral("see 3 here") << false;
        QTest::newRow("number then text") << QStringLiteral("3 apples") << false;
        QTest::newRow("no closing dash") << QStringLiteral("- 3") << false;
        QTest::newRow("empty") << QString() << false;
        // In many regular expression dialects $ also matches before a final line feed; this row
        // fails if the end of the text is tested that way.
        QTest::newRow("line feed after the number") << QStringLiteral("3\n") << false;
        QTest::newRow("decimal point") << QStringLiteral("3.5") << false;
        QTest::newRow("Roman numeral") << QStringLiteral("iv") << false;
        // Unicode gives the superscript two a digit value but does not class it as a decimal
        // digit, so a test by digit value alone would accept it.
        QTest::newRow("superscript digit is no decimal digit") << QStringLiteral("\u00b2") << false;
    }

    void forms() {
        QFETCH(QString, text);
        QFETCH(bool, page_number);
        QCOMPARE(is_page_number(text), page_number);
    }
};

QTEST_GUILESS_MAIN(TestPageNumberFilter)
#include "test_page_number_filter.moc"
