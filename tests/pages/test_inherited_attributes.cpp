// SPDX-License-Identifier: GPL-3.0-or-later
// The pages' inherited attributes, pushed down the tree as qpdf's own preparation pushes them.
#include "pages/inherited_attributes.h"
#include "quiet_qpdf.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>
#include <string>

using namespace vellumark;

namespace {

// Loads the same PDF twice, pushes the inheritable attributes down to the pages once with qpdf's
// own method and once with push_inherited_attributes, and compares the two results as text.
// after_push turns one run into a report, and compare_with_qpdf demands that both reports are
// equal. The tests supply only a loader: trees builds small page trees in memory, corpus_files
// opens files of the corpus. The loader runs once for each side, so it must give the same document
// each time it is called.
const char* const INHERITABLE[] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};

// Each page's own attributes, as values, and what the tree's root still holds, or what failed.
QString after_push(const std::function<void(QPDF&)>& load, const std::function<void(QPDF&)>& push) {
    QPDF pdf;
    // Set before load, because reading a damaged file can already warn.
    testing::quiet_qpdf(pdf);
    QString text;
    try {
        load(pdf);
        push(pdf);
        int number = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle object = page.getObjectHandle();
            text += QStringLiteral("page %1:").arg(++number);
            for (const char* key : INHERITABLE) {
                // getKey looks at the page's own dictionary and gives null for a key it lacks, so
                // a value that is still only inherited shows up in the report as null.
                QPDFObjectHandle value = object.getKey(key);
                // Resources by identity: shared ones must stay shared.
                text += QLatin1Char(' ') +
                        QString::fromStdString(value.isIndirect() && value.isDictionary()
                                                   ? value.unparse()
                                                   : value.unparseResolved());
            }
            text += QLatin1Char('\n');
        }
        // Pages that got their values from a copy, with the root left as it was, would give equal
        // page lines; these lines tell the two apart.
        QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
        for (const char* key : INHERITABLE) {
            if (root.hasKey(key)) text += QStringLiteral("root keeps ") + QLatin1String(key);
        }
    } catch (const std::exception& error) {
        // The text gathered so far stays in the report, so both sides must fail with the same
        // message after the same pages.
        text += QStringLiteral("failed: ") + QString::fromUtf8(error.what());
    }
    return text;
}

// A failed QCOMPARE returns from this function alone, not from the test; both callers call it
// last, so nothing runs on after a failure.
void compare_with_qpdf(const std::function<void(QPDF&)>& load) {
    const QString theirs = after_push(load, [](QPDF& pdf) { pdf.pushInheritedAttributesToPage(); });
    const QString ours = after_push(load, push_inherited_attributes);
    QCOMPARE(ours, theirs);
}

}  // namespace

class InheritedAttributesTest : public QObject {
    Q_OBJECT

private slots:
    // A tree of two levels: `root` and `middle` are the attributes of the root and of the node
    // that holds the first two of the three pages; the second page has a box of its own. "@1"
    // and "@2" stand for two resource dictionaries of the file.
    void trees_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("middle");
        QTest::newRow("nothing inherited") << ""
                                           << "";
        QTest::newRow("a box at the root") << "/MediaBox [0 0 300 400]"
                                           << "";
        // Page 1 should end with the middle node's box [0 0 10 20] and rotation 90, page 2 with
        // its own [0 0 7 7] and 90, and page 3, directly under the root, with [0 0 300 400] and no
        // rotation.
        QTest::newRow("a box hidden below") << "/MediaBox [0 0 300 400]"
                                            << "/MediaBox [0 0 10 20] /Rotate 90";
        QTest::newRow("shared resources") << "/Resources @1 /CropBox [1 1 2 2]"
                                          << "/Resources @2";
        QTest::newRow("direct resources") << "/Resources << /Font << /F1 @1 >> >>"
                                          << "/Rotate 180";
        QTest::newRow("other keys stay") << "/MediaBox [0 0 5 5] /Foo 1"
                                         << "/Bar (x)";
    }
    void trees() {
        QFETCH(QString, root);
        QFETCH(QString, middle);
        compare_with_qpdf([&](QPDF& pdf) {
            pdf.emptyPDF();
            // Fresh copies for each call: the marks are replaced in place, and root and middle
            // must still hold them when the loader runs for the other side.
            QString named[2] = {root, middle};
            for (int n = 1; n <= 2; ++n) {
                QPDFObjectHandle resources =
                    pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Font << >> >>"));
                for (QString& text : named) {
                    // An indirect object unparses to its reference, such as "3 0 R", so the same
                    // mark in both texts names one dictionary.
                    text.replace(QStringLiteral("@%1").arg(n),
                                 QString::fromStdString(resources.unparse()));
                }
            }
            const std::string root_keys = named[0].toStdString();
            const std::string middle_keys = named[1].toStdString();
            QPDFObjectHandle tree = pdf.getRoot().getKey("/Pages");
            // parse is given the document so that it can resolve the references put in for the
            // marks.
            QPDFObjectHandle node = pdf.makeIndirectObject(
                QPDFObjectHandle::parse(&pdf, "<< /Type /Pages /Count 2 " + middle_keys + " >>"));
            node.replaceKey("/Parent", tree);
            QPDFObjectHandle kids = QPDFObjectHandle::newArray();
            QPDFObjectHandle third;
            for (int n = 0; n < 3; ++n) {
                QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
                    n == 1 ? "<< /Type /Page /MediaBox [0 0 7 7] >>" : "<< /Type /Page >>"));
                page.replaceKey("/Parent", n < 2 ? node : tree);
                if (n < 2) kids.appendItem(page);
                third = page;
            }
            node.replaceKey("/Kids", kids);
            QPDFObjectHandle replacement =
                QPDFObjectHandle::parse(&pdf, "<< /Type /Pages /Count 3 " + root_keys + " >>");
            // The root is changed key by key instead of being replaced, so that the catalog and
            // the /Parent entries made above still point at the same object.
            for (const std::string& key : replacement.getKeys()) {
                tree.replaceKey(key, replacement.getKey(key));
            }
            // Two kids make three pages: the node counts 2 and the third page 1, which is the
            // root's /Count 3.
            tree.replaceKey("/Kids", QPDFObjectHandle::newArray({node, third}));
        });
    }

    // The real files, damaged ones among them, give what qpdf gives, page by page.
    void corpus_files_data() {
        QTest::addColumn<QString>("file");
        const QDir corpus(testing::corpus_pdf_folder());
        for (const QString& file : testing::corpus_pdf_files()) {
            QTest::newRow(qPrintable(file)) << corpus.filePath(file);
        }
    }
    void corpus_files() {
        QFETCH(QString, file);
        const QByteArray name = QFile::encodeName(file);
        compare_with_qpdf([&](QPDF& pdf) { pdf.processFile(name.constData()); });
    }
};

QTEST_MAIN(InheritedAttributesTest)
#include "test_inherited_attributes.moc"
