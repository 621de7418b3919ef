// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/plain_import.h"

#include "common/failure.h"
#include "pdf_fixtures.h"
#include "pdf_import/pdf_images.h"
#include "support/output_capture.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <sys/stat.h>

using namespace vellumark;
using namespace vellumark::testing;
using Kind = FixtureImage::Kind;

namespace {

// Tests how a PDF becomes plain text with pictures: which edge lines of a page are dropped as page
// numbers, what the image files are called, and what the import leaves in the document, in the
// scratch folder and on the output. The two naming and line rules are called directly with data
// rows. Most other tests write a small PDF to the shared path, run the import into a fresh
// document and compare its text, its image marks and the scratch folder. The fax test reads the
// images straight from the source class and writes no files. This character is what a text
// document holds in place of a picture, so counting it counts the pictures inserted.
const QChar OBJECT_REPLACEMENT(0xfffc);

}  // namespace

// QObject has to be the first base class, as moc requires; the folders and their per-run and
// per-case setup come from the second.
class TestPlainImport : public QObject, public ImportFolders {
    Q_OBJECT

    QString pdf_;

    // Runs the plain import of `pdf_` into a fresh document; returns its text.
    QString import(QTextDocument& document, QStringList* diagnostics = nullptr) {
        // A new cursor on the document stands at its start, so the import fills it from the top.
        QTextCursor cursor(&document);
        // The capture must exist before the import starts and still be alive when its lines are
        // read, because the warnings the tests look at are printed while the import runs.
        OutputCapture capture(OutputCapture::Streams::Output);
        import_plain_text(pdf_, scratch_, cursor);
        if (diagnostics) *diagnostics = capture.lines();
        // Plain text joins the blocks with line feeds and keeps U+FFFC for each picture, so one
        // string shows both the text and where the pictures stand.
        return document.toPlainText();
    }

    // Hidden files are listed too, so a leftover dot file would fail the comparisons. Folders are
    // not listed. The order is by name with capitals before small letters, which the expected
    // lists rely on: "page_1_Im1.png" comes before "page_1_escape.png".
    QStringList scratch_files() const {
        return QDir(scratch_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void initTestCase() { start_run(); }

    // Qt Test calls this before each test function and each data row. Only the path is set here;
    // the tests that need a PDF write it themselves.
    void init() {
        start_case();
        pdf_ = temp_.filePath(QStringLiteral("fixture.pdf"));
    }

    void position_rule_data() {
        QTest::addColumn<QString>("page_text");
        QTest::addColumn<QString>("inserted");

        // Ten pieces: indexes 0 to 2 and 7 to 9 form the window and all six are number lines, so
        // they go. The "5" at index 4 has the same form but lies outside the window.
        QTest::newRow("ten lines: numbers in the first and last three go, the fifth stays")
            << QStringLiteral("1\nPage 2\n3 of 9\nbody a\n5\nbody b\nbody c\n- 8 -\n9\n-10-")
            << QStringLiteral("body a\n5\nbody b\nbody c\n");
        // With six lines the first three and the last three meet without a gap, so each number
        // goes wherever it stands and only "text" and "more" are left.
        QTest::newRow("six lines lie wholly in the window")
            << QStringLiteral("1\ntext\n2\n3\nmore\n4") << QStringLiteral("text\nmore\n");
        // Eight pieces: the last three are "6", "7" and "8", so "5" at index 4 is just outside and
        // stays.
        QTest::newRow("no final line feed: the last three real lines are in the window")
            << QStringLiteral("a\nb\nc\nd\n5\n6\n7\n8") << QStringLiteral("a\nb\nc\nd\n5\n");
        // The final line feed makes a ninth, empty piece. The last three are now "7", "8" and the
        // empty one, so "6" stays, and the kept empty piece adds the second line feed at the end.
        QTest::newRow("final line feed: its empty piece is one of the last three")
            << QStringLiteral("a\nb\nc\nd\n5\n6\n7\n8\n") << QStringLiteral("a\nb\nc\nd\n5\n6\n\n");
        // " 3 " is dropped although it has blanks around it, while the blanks of the kept lines
        // come through unchanged.
        QTest::newRow("kept lines keep their blanks; the test strips")
            << QStringLiteral("  Title  \n\tbody \n 3 ") << QStringLiteral("  Title  \n\tbody \n");
        // All four lines lie in the window, so only their form saves them: a letter after the
        // number, two blanks, another word, and no blank at all.
        QTest::newRow("near-misses stay") << QStringLiteral("Page 3a\nPage  3\np. 3\nPage3")
                                          << QStringLiteral("Page 3a\nPage  3\np. 3\nPage3\n");
        // When no line is left the result is still one line feed, not an empty string.
        QTest::newRow("every form at the edges goes")
            << QStringLiteral("Page 3\npage 3 of 10\n3 of 10\n- 3 -\n-3-\n42")
            << QStringLiteral("\n");
    }

    void position_rule() {
        QFETCH(QString, page_text);
        QFETCH(QString, inserted);
        QCOMPARE(plain_page_text(page_text), inserted);
    }

    void image_file_names_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("image_name");
        QTest::addColumn<QString>("file_name");

        QTest::newRow("plain") << 1 << QStringLiteral("Im0.png")
                               << QStringLiteral("page_1_Im0.png");
        // Only the part after the last slash is used, behind the page number.
        QTest::newRow("folder parts")
            << 2 << QStringLiteral("a/b/Im1.jpg") << QStringLiteral("page_2_Im1.jpg");
        QTest::newRow("climbing out")
            << 3 << QStringLiteral("../../evil.png") << QStringLiteral("page_3_evil.png");
        QTest::newRow("backslashes")
            << 4 << QStringLiteral("..\\..\\x.png") << QStringLiteral("page_4_x.png");
        // The prefix turns ".." into an ordinary file name, so it no longer means the parent
        // folder.
        QTest::newRow("dots only") << 5 << QStringLiteral("..") << QStringLiteral("page_5_..");
        // Nothing follows the last slash, so the name is the bare prefix; an empty name is
        // accepted.
        QTest::newRow("trailing slash") << 6 << QStringLiteral("dir/") << QStringLiteral("page_6_");
        // QStringLiteral takes its length from the literal, so the zero character reaches the
        // function instead of ending the string.
        QTest::newRow("control character")
            << 7 << QStringLiteral("a\u0000b.png") << QStringLiteral("page_7_a_b.png");
        // The document reads image names as URLs: these would never load.
        QTest::newRow("fragment and query marks")
            << 8 << QStringLiteral("Im#1?.png") << QStringLiteral("page_8_Im_1_.png");
        // Only a percent sign followed by two hex digits is replaced: "%41" becomes "_41", while
        // "%zz" stays as it is.
        QTest::newRow("percent escape, and a percent that is none")
            << 9 << QStringLiteral("Im%41%zz.png") << QStringLiteral("page_9_Im_41%zz.png");
    }

    void image_file_names() {
        QFETCH(int, page);
        QFETCH(QString, image_name);
        QFETCH(QString, file_name);
        const QString name = plain_image_file_name(page, image_name);
        QCOMPARE(name, file_name);
        // Whatever the name, the file lands directly in the scratch folder.
        QCOMPARE(QFileInfo(QDir(scratch_).filePath(name)).absolutePath(),
                 QFileInfo(scratch_).absoluteFilePath());
    }

    void empty_page_is_skipped_with_its_images_and_numbering_goes_on() {
        write_qpdf_fixture(pdf_, {
                                     FixturePage{{}, {FixtureImage{QStringLiteral("Im0")}}},
                                     FixturePage{{QStringLiteral("Second page")},
                                                 {FixtureImage{QStringLiteral("Im0")}}},
                                 });
        QTextDocument document;
        const QString text = import(document);
        // poppler ends each block of text with an empty line, as pdftotext does.
        QCOMPARE(text, QStringLiteral("Second page\n\n\n\n") + OBJECT_REPLACEMENT + u'\n');
        // The file is numbered 2 although page 1 gave nothing, so the number is the page's place
        // in the PDF and not a count of imported pages.
        QCOMPARE(scratch_files(), QStringList{QStringLiteral("page_2_Im0.png")});
        // Each image stands in a paragraph of its own after an empty one.
        const QTextBlock block = document.findBlockByNumber(4);
        // Split at its line feeds, the text above gives block 0 with the words, blocks 1 to 3
        // empty, block 4 with the picture and an empty block 5.
        QCOMPARE(block.text(), QString(OBJECT_REPLACEMENT));
        QCOMPARE(block.previous().text(), QString());
        const QTextCharFormat format = block.begin().fragment().charFormat();
        QVERIFY(format.isImageFormat());
        // The document finds a picture by this name, so it has to be the path of the file in the
        // scratch folder.
        QCOMPARE(format.toImageFormat().name(),
                 QDir(scratch_).filePath(QStringLiteral("page_2_Im0.png")));
        // Zero means that no width was set on the image.
        QCOMPARE(format.toImageFormat().width(), 0.0);
    }

    void image_names_from_the_pdf_stay_in_the_scratch_folder() {
        // Two pairs collide once their folder parts are gone. The second of each pair gets "_2"
        // before the extension. "%2" also looks like a placeholder of QString::arg and must come
        // out unchanged.
        write_qpdf_fixture(pdf_, {FixturePage{{QStringLiteral("Text")},
                                              {FixtureImage{QStringLiteral("../../escape")},
                                               FixtureImage{QStringLiteral("sub/dir/Im1")},
                                               FixtureImage{QStringLiteral("other/Im1")},
                                               FixtureImage{QStringLiteral("p%2")},
                                               FixtureImage{QStringLiteral("q/p%2")}}}});
        QTextDocument document;
        import(document);
        QCOMPARE(scratch_files(),
                 (QStringList{QStringLiteral("page_1_Im1.png"), QStringLiteral("page_1_Im1_2.png"),
                              QStringLiteral("page_1_escape.png"), QStringLiteral("page_1_p%2.png"),
                              QStringLiteral("page_1_p%2_2.png")}));
        QVERIFY(!QFileInfo::exists(temp_.filePath(QStringLiteral("escape.png"))));
        QVERIFY(!QFileInfo::exists(QDir(temp_.path()).filePath(QStringLiteral("../escape.png"))));
        QCOMPARE(document.toPlainText().count(OBJECT_REPLACEMENT), 5);
    }

    void images_come_out_as_standard_files() {
        const QColor colour(10, 120, 230);
        write_qpdf_fixture(
            pdf_,
            {FixturePage{
                {QStringLiteral("Images")},
                {FixtureImage{QStringLiteral("Photo"), Kind::Jpeg},
                 FixtureImage{QStringLiteral("Gray"), Kind::Gray, false, true, QColor(90, 90, 90)},
                 FixtureImage{QStringLiteral("Colour"), Kind::Rgb, false, true, colour},
                 FixtureImage{QStringLiteral("Nested"), Kind::Rgb, true}}}});
        QTextDocument document;
        import(document);
        const QDir scratch(scratch_);
        // The JPEG keeps its format and gets ".jpg"; the other three become PNG files.
        QCOMPARE(
            scratch_files(),
            (QStringList{QStringLiteral("page_1_Colour.png"), QStringLiteral("page_1_Gray.png"),
                         QStringLiteral("page_1_Nested.png"), QStringLiteral("page_1_Photo.jpg")}));
        // The JPEG stream is the file, byte for byte.
        QCOMPARE(read_bytes(scratch.filePath(QStringLiteral("page_1_Photo.jpg"))),
                 fixture_jpeg(QColor(200, 30, 40)));
        const QImage rgb(scratch.filePath(QStringLiteral("page_1_Colour.png")));
        QCOMPARE(rgb.size(), QSize(4, 4));
        // The pixel in the far corner is right only if the rows and their length were read
        // correctly.
        QCOMPARE(rgb.pixelColor(3, 3), colour);
        const QImage gray(scratch.filePath(QStringLiteral("page_1_Gray.png")));
        QVERIFY(gray.isGrayscale());
        QCOMPARE(qGray(gray.pixel(0, 0)), 90);
    }

    // One picture on three pages: three files that hold it, the first written and the second
    // that file under another name; a file left under the third's name is replaced.
    void an_image_on_many_pages_is_written_once() {
        const FixtureImage logo{QStringLiteral("Logo"), Kind::Rgb, false, true,
                                QColor(200, 30, 40)};
        write_qpdf_fixture(pdf_, {FixturePage{{QStringLiteral("One")}, {logo}},
                                  FixturePage{{QStringLiteral("Two")}, {logo}},
                                  FixturePage{{QStringLiteral("Three")}, {logo}}});
        const QDir scratch(scratch_);
        const QString left = scratch.filePath(QStringLiteral("page_3_Logo.png"));
        // This has to be there before the import runs. A hard link cannot be made over a name
        // already taken, so page 3 takes the import through that case.
        write_bytes(left, QByteArray("left from before"));
        QTextDocument document;
        import(document);
        const QByteArray first = read_bytes(scratch.filePath(QStringLiteral("page_1_Logo.png")));
        QVERIFY(!first.isEmpty());
        QCOMPARE(read_bytes(scratch.filePath(QStringLiteral("page_2_Logo.png"))), first);
        QCOMPARE(read_bytes(left), first);
        struct stat one {};
        struct stat two {};
        QCOMPARE(
            ::stat(QFile::encodeName(scratch.filePath(QStringLiteral("page_1_Logo.png"))), &one),
            0);
        QCOMPARE(
            ::stat(QFile::encodeName(scratch.filePath(QStringLiteral("page_2_Logo.png"))), &two),
            0);
        // One inode behind both names shows a hard link; equal bytes alone would also fit a second
        // copy. The numbers can be compared because both files lie in the same folder.
        QCOMPARE(two.st_ino, one.st_ino);
        QCOMPARE(document.toPlainText().count(OBJECT_REPLACEMENT), 3);
    }

    void only_the_images_a_page_draws_are_listed() {
        // One resource dictionary for both pages, holding both images and an unused one.
        write_qpdf_fixture(
            pdf_,
            {
                FixturePage{{QStringLiteral("One")},
                            {FixtureImage{QStringLiteral("First")},
                             FixtureImage{QStringLiteral("Unused"), Kind::Rgb, false, false}}},
                FixturePage{{QStringLiteral("Two")}, {FixtureImage{QStringLiteral("Second")}}},
            },
            true);
        QTextDocument document;
        import(document);
        // Going by the shared dictionary instead of the drawing would give all three images on
        // both pages, six files instead of two.
        QCOMPARE(scratch_files(), (QStringList{QStringLiteral("page_1_First.png"),
                                               QStringLiteral("page_2_Second.png")}));
    }

    void an_image_that_nothing_decodes_is_left_out_with_a_warning() {
        write_qpdf_fixture(pdf_, {FixturePage{{QStringLiteral("Text")},
                                              {FixtureImage{QStringLiteral("A")},
                                               FixtureImage{QStringLiteral("Scan"), Kind::Jbig2},
                                               FixtureImage{QStringLiteral("Z")}}}});
        QTextDocument document;
        QStringList diagnostics;
        import(document, &diagnostics);
        QCOMPARE(diagnostics.size(), 1);
        // poppler's own words follow.
        QVERIFY2(diagnostics[0].startsWith(QStringLiteral(
                     "Image extraction warning: image Scan (JBIG2Decode) cannot be decoded: ")),
                 qPrintable(diagnostics[0]));
        QCOMPARE(scratch_files(),
                 (QStringList{QStringLiteral("page_1_A.png"), QStringLiteral("page_1_Z.png")}));
        // The images before and after the undecodable one are both inserted, and it leaves no mark
        // of its own in the text.
        QCOMPARE(document.toPlainText().count(OBJECT_REPLACEMENT), 2);
    }

    void an_image_claiming_a_huge_size_is_left_out() {
        // 2^61 + 4 on each side: width x height and the row length overflow 64 bits to small
        // numbers that the 16 bytes of data seem to satisfy.
        const long long side = (1LL << 61) + 4;
        FixtureImage huge{QStringLiteral("Huge"), Kind::Gray};
        // The product is 2^122 + 2^64 + 16, which leaves 16 in 64 bits, just the size of the data.
        // A row of 2^61 + 4 samples at 8 bits is 2^64 + 32 bits, which leaves 32, or 4 bytes.
        huge.claimed_side = side;
        write_qpdf_fixture(pdf_, {FixturePage{{QStringLiteral("Text")},
                                              {huge, FixtureImage{QStringLiteral("Z")}}}});
        QTextDocument document;
        QStringList diagnostics;
        import(document, &diagnostics);
        QCOMPARE(diagnostics,
                 QStringList{QStringLiteral("Image extraction warning: the image is too large "
                                            "(%1 x %1)")
                                 .arg(side)});
        // The refused image does not stop its page: the one after it is still written.
        QCOMPARE(scratch_files(), QStringList{QStringLiteral("page_1_Z.png")});
    }

    void an_unwritable_image_abandons_the_rest_of_its_page_only() {
        write_qpdf_fixture(
            pdf_,
            {
                FixturePage{{QStringLiteral("One")},
                            {FixtureImage{QStringLiteral("A")}, FixtureImage{QStringLiteral("B")},
                             FixtureImage{QStringLiteral("C")}}},
                FixturePage{{QStringLiteral("Two")}, {FixtureImage{QStringLiteral("D")}}},
            });
        // A folder where the second image's file should go makes its write fail.
        QVERIFY(QDir(scratch_).mkdir(QStringLiteral("page_1_B.png")));
        QTextDocument document;
        QStringList diagnostics;
        const QString text = import(document, &diagnostics);
        QCOMPARE(diagnostics.size(), 1);
        QVERIFY2(
            diagnostics[0].startsWith(QStringLiteral("Image extraction warning: Cannot write ")),
            qPrintable(diagnostics[0]));
        QVERIFY(QFileInfo::exists(QDir(scratch_).filePath(QStringLiteral("page_1_A.png"))));
        // "C" could have been written, but it comes after the failure on the same page; "D" on the
        // next page is imported as usual.
        QVERIFY(!QFileInfo::exists(QDir(scratch_).filePath(QStringLiteral("page_1_C.png"))));
        QVERIFY(QFileInfo::exists(QDir(scratch_).filePath(QStringLiteral("page_2_D.png"))));
        // Page 1 keeps its text and the picture placed before the failure, so each page shows one
        // mark.
        QCOMPARE(text, QStringLiteral("One\n\n\n\n") + OBJECT_REPLACEMENT +
                           QStringLiteral("\nTwo\n\n\n\n") + OBJECT_REPLACEMENT + u'\n');
    }

    void an_unreadable_file_fails() {
        QFile file(pdf_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file starts like a PDF but has no objects or page tree behind the header.
        file.write("%PDF-1.4 this is no PDF");
        // QFile buffers what it writes, so the file must be closed before the import reads it.
        file.close();
        QTextDocument document;
        QTextCursor cursor(&document);
        QVERIFY_THROWS_EXCEPTION(Failure, import_plain_text(pdf_, scratch_, cursor));
        // The failure comes before anything is inserted, so the caller's document is untouched.
        QVERIFY(document.isEmpty());
    }

    // A real-world fax image: poppler decodes it to the picture (checked by hand to match what
    // poppler's pdfimages extracts, pixel for pixel), which the editor shows as a PNG.
    void fax_images_become_png() {
        const QString file =
            QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf/real/py-pdf/imagemagick-CCITTFaxDecode.pdf");
        if (!QFileInfo::exists(file)) QSKIP("the corpus is not available");
        PdfImageSource source(file);
        QList<PageImage> images;
        // Pages count from 0 here, while the image file names count from 1.
        source.for_each_page_image(0, [&](const PageImage& image) { images << image; });
        QCOMPARE(images.size(), 1);
        // The field holds the reason when an image could not be used, so empty means that the
        // bytes are valid.
        QVERIFY2(images[0].left_out.isEmpty(), qPrintable(images[0].left_out));
        QVERIFY(images[0].name.endsWith(QStringLiteral(".png")));
        const QImage image = QImage::fromData(images[0].bytes, "PNG");
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY(image.isGrayscale());
        int black = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Each comparison adds 0 or 1; a sample counts as black in the lower half of the 0 to
            // 255 range.
            for (int x = 0; x < image.width(); ++x) black += qGray(image.pixel(x, y)) < 128;
        }
        const int samples = image.width() * image.height();
        // Of the 256 samples at least one must be black and one not, since a blank picture would
        // also have the right size and be grey.
        QVERIFY2(black > 0 && black < samples, qPrintable(QString::number(black)));
    }
};

// The tests use text documents and images, so the application object is made by QTEST_MAIN and not
// by its guiless form. The moc output is included below because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestPlainImport)
#include "test_plain_import.moc"
