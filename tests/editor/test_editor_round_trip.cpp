// SPDX-License-Identifier: GPL-3.0-or-later
// The road of a typical edit: a real PDF's text in the editor, typed into, a word made bold, an
// image inserted, a word replaced, saved as a PDF and read back.
#include "app/main_window.h"

#include "common/pdf_text.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <poppler-qt6.h>

using vellumark::PdfTextDocument;
using vellumark::testing::ScriptedWindow;
using vellumark::testing::use_as_temp_folder;

namespace {

// The build has to define the macro as a string literal, since QStringLiteral works only on
// literals.
const QString CORPUS = QStringLiteral(VELLUMARK_CORPUS_DIR);

// Answers the Replace dialog: fills both fields and presses "Replace All".
int replace_all(QDialog& dialog, const QString& find, const QString& replacement) {
    // Relies on the dialog's layout: a grid with the search field in row 0 and the replacement in
    // row 1, both in column 1. Moving the fields means changing these positions.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    qobject_cast<QLineEdit*>(grid->itemAtPosition(0, 1)->widget())->setText(find);
    qobject_cast<QLineEdit*>(grid->itemAtPosition(1, 1)->widget())->setText(replacement);
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons()) {
        if (button->text() == QStringLiteral("Replace All")) button->click();
    }
    // click() runs the connected slots before it returns, so the result read here already reflects
    // the button.
    return dialog.result();
}

}  // namespace

// One scenario whose steps build on each other: later counts and phrases depend on the earlier
// edits, so changing a step can shift what the following checks expect.
class TestEditorRoundTrip : public QObject {
    Q_OBJECT

private:
    QTemporaryDir temp_;

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        use_as_temp_folder(temp_.filePath(QStringLiteral("tmp")));
    }

    void edit_and_save_a_real_pdf() {
        const QString source = CORPUS + QStringLiteral("/pdf/real/py-pdf/crazyones-pdfa.pdf");
        const QString picture = CORPUS + QStringLiteral("/images/pillow/hopper.bmp");
        if (!QFileInfo::exists(source) || !QFileInfo::exists(picture)) {
            QSKIP("the corpus is not here");
        }
        ScriptedWindow window;
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.window.get()));
        QTextEdit& editor = window.editor();
        // Only the first page is taken, and as plain text, so no formatting from the source enters
        // the editor.
        editor.setPlainText(PdfTextDocument(source).page_text(0));
        QVERIFY(editor.toPlainText().contains(QStringLiteral("The misfits.")));

        // Typed at the start.
        editor.setFocus();
        editor.moveCursor(QTextCursor::Start);
        QTest::keyClicks(&editor, QStringLiteral("Edited by hand. "));

        // One word made bold through the Bold button.
        const int at = editor.toPlainText().indexOf(QStringLiteral("misfits"));
        // The index was looked up after the typing, so it already includes the 16 characters put
        // in front. Moving with KeepAnchor by 7, the length of "misfits", selects just that word.
        QTextCursor word = editor.textCursor();
        word.setPosition(at);
        word.setPosition(at + 7, QTextCursor::KeepAnchor);
        editor.setTextCursor(word);
        window->btn_bold->click();
        QVERIFY(editor.currentFont().bold());

        // An image at the end.
        editor.moveCursor(QTextCursor::End);
        // Answers are queued before the call, because insert_image() asks for the file and the
        // size while it runs. The cursor move above also dropped the selection, so the bold word
        // is not what gets replaced.
        window.prompts->files.push_back({picture});
        window.prompts->integers.push_back(200);
        window->insert_image();
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("Image inserted: hopper.bmp (200x200)"));

        // A word replaced everywhere, in any case.
        window.prompts->dialogs.push_back([](QDialog& dialog) {
            // Runs later, when replace_text() brings up its dialog.
            return replace_all(dialog, QStringLiteral("crazy"), QStringLiteral("daring"));
        });
        window->replace_text();
        QCOMPARE(window->status_label->text(), QStringLiteral("Replaced 5 occurrences"));

        const QString path = temp_.filePath(QStringLiteral("edited.pdf"));
        window.prompts->files.push_back({path});
        window->save_text_as_pdf();
        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());
        QCOMPARE(window->windowTitle(), QStringLiteral("Vellumark - edited.pdf"));

        PdfTextDocument saved(path);
        QString text;
        // Reads all pages, since the text and the image need not fit on one.
        for (int i = 0; i < saved.page_count(); ++i) text += saved.page_text(i);
        // Line breaks in the saved PDF depend on its layout and may fall inside a phrase, as in
        // "The\ndaring Ones"; as spaces they no longer break the match.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QVERIFY2(text.contains(QStringLiteral("Edited by hand. The daring Ones")),
                 qPrintable(text));
        // This phrase runs across the bold word, so the change of font must not split the text
        // that is read back.
        QVERIFY(text.contains(QStringLiteral("Heres to the daring ones. The misfits.")));
        QVERIFY(!text.contains(QStringLiteral("crazy"), Qt::CaseInsensitive));

        auto pdf = Poppler::Document::load(path);
        QVERIFY(pdf);
        bool bold_font = false;
        // Making one word bold should bring in a font with "Bold" in its name, next to the regular
        // one.
        for (const Poppler::FontInfo& font : pdf->fonts()) {
            bold_font = bold_font || font.name().contains(QStringLiteral("Bold"));
        }
        QVERIFY(bold_font);
        // The picture's colours are on the last page.
        const QImage page = pdf->page(pdf->numPages() - 1)->renderToImage(72, 72);
        int coloured = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Black text and white paper have saturation 0 and are not counted. A pixel of
                // (200, 100, 50) has value 200 and saturation 191, so it is; the lower bound on
                // value leaves out near-black pixels.
                if (c.hsvSaturation() > 80 && c.value() > 40) ++coloured;
            }
        }
        QVERIFY2(coloured > 2000, qPrintable(QString::number(coloured)));
    }
};

QTEST_MAIN(TestEditorRoundTrip)
#include "test_editor_round_trip.moc"
