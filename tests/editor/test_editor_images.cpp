// SPDX-License-Identifier: GPL-3.0-or-later
// Inserting scaled image copies, and resizing or deleting images through the context menu.
#include "app/main_window.h"

#include "common/failure.h"
#include "editor/image_insertion.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

#include <memory>

using vellumark::Failure;
using vellumark::testing::ScriptedPrompts;
using vellumark::testing::ScriptedWindow;
using vellumark::testing::use_as_temp_folder;

namespace {

// QTextDocument::toPlainText() shows an inline image as this one character, so an image takes up
// exactly one position in the expected texts.
const QString OBJECT = QString(QChar::ObjectReplacementCharacter);

// An image as images_in() finds it: the position of its character in the document and a copy of
// its format, which later edits to the document do not change.
struct ImageInDocument {
    int position = 0;
    QTextImageFormat format;
};

// Walks the blocks and their fragments in document order, so the result is sorted by position.
QList<ImageInDocument> images_in(const QTextDocument& document) {
    QList<ImageInDocument> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            // Neighbouring images with equal formats share one fragment. Taking every character by
            // itself keeps them apart: a fragment at 10 with length 2 gives images at 10 and 11.
            for (int i = 0; i < fragment.length(); ++i) {
                images << ImageInDocument{fragment.position() + i,
                                          fragment.charFormat().toImageFormat()};
            }
        }
    }
    return images;
}

// The image files in the window's scratch folder, its lock file left out.
QStringList scratch_files(const ScriptedWindow& window) {
    const QString folder = window->scratch_folder().path();
    // The path is empty as long as the folder has not been made. QDir would take an empty path as
    // the current directory and list unrelated files, so this case returns early.
    if (folder.isEmpty()) return {};
    // Hidden files are listed as well, so a stray one would show up in the counts; the lock file
    // is then taken out by name.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    files.removeAll(QStringLiteral(".lock"));
    return files;
}

// The entries of the editor's standard context menu, as the scripted menu records them.
QString standard_entries(QTextEdit& editor) {
    // The caller owns the menu that createStandardContextMenu() returns, so the unique_ptr deletes
    // it. Building the expected entries from the same editor keeps the tests free of Qt's own
    // wording.
    const std::unique_ptr<QMenu> menu(editor.createStandardContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return entries.join(QLatin1Char('|'));
}

// A point on the image at `position`: on its right half (the cursor lands after it) or its left
// half (the cursor lands before it).
QPoint point_on_image(QTextEdit& editor, int position, bool right_half) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    // The caret rectangles before and after the image character mark its left and right edges.
    const QRect before = editor.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = editor.cursorRect(cursor);
    // Three pixels inside the edge is still on the image and nearest to that edge's cursor
    // position. The image must be on one line and wider than a few pixels for this to hold.
    const int x = right_half ? after.left() - 3 : before.left() + 3;
    return QPoint(x, after.center().y());
}

}  // namespace

// Insertion, resizing and deletion run through a ScriptedWindow: answers are queued first, the
// action is called, and then the recorded prompts, the document, the status text and the scratch
// folder are compared. Queues must be filled before the call, because the prompts are answered
// while it runs. The tests share the temporary folder and picture_, and each test that opens a
// window makes a new one.
class TestEditorImages : public QObject {
    Q_OBJECT

private:
    // Holds the source pictures and the "tmp" folder that stands in for the system's temporary
    // folder; it is removed with its contents when the test object goes.
    QTemporaryDir temp_;
    QString picture_;  // 40 x 20, for documents built by hand

    // Writes a picture of one colour, in the format that the name's extension selects. An empty
    // result means that saving failed, and a file of the same name is overwritten.
    QString make_image(const QString& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        const QString path = temp_.filePath(name);
        if (!image.save(path)) return {};
        return path;
    }

    // A shown window whose editor holds `before`, the 40 x 20 picture with `format`'s extra
    // properties, then `after`. Returns the image's position.
    int build(ScriptedWindow& window, const QString& before, const QString& after,
              QTextImageFormat format = QTextImageFormat()) {
        window->resize(900, 600);
        // Shown at a fixed size, so that the text is laid out and cursor rectangles give usable
        // points for the menu tests.
        window->show();
        QTextCursor cursor(&window.document());
        cursor.insertText(before);
        // Taken before the image goes in, so it is the image character's own position: with "abc"
        // in front in an empty document it is 3, and a cursor just after the image stands at 4.
        const int position = cursor.position();
        // Set last, so the shared picture's path replaces any name in the format passed in, while
        // a width or height given there stays.
        format.setName(picture_);
        cursor.insertImage(format);
        cursor.insertText(after);
        return position;
    }

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        const QString tmp = temp_.filePath(QStringLiteral("tmp"));
        use_as_temp_folder(tmp);
        // Checks that the redirection took hold before a window is made, since the windows'
        // scratch files are meant to land inside temp_.
        QCOMPARE(QDir::tempPath(), tmp);
        picture_ = make_image(QStringLiteral("picture.png"), 40, 20);
        QVERIFY(!picture_.isEmpty());
    }

    // The height is width * original height / original width with the fraction cut, not rounded:
    // 400 * 2 / 3 = 266.67 gives 266.
    void height_rule_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("original_width");
        QTest::addColumn<int>("original_height");
        QTest::addColumn<int>("height");
        QTest::newRow("1000 x 750 at 400") << 400 << 1000 << 750 << 300;
        QTest::newRow("3 x 2 at 400, 266.67 cut") << 400 << 3 << 2 << 266;
        QTest::newRow("7 x 3 at 400, 171.43 cut") << 400 << 7 << 3 << 171;
        // A height of 0 is returned as it is; the rule does not raise it to 1.
        QTest::newRow("2000 x 1 at 50, 0.025 cut") << 50 << 2000 << 1 << 0;
        QTest::newRow("upscaled 10 x 10 at 2000") << 2000 << 10 << 10 << 2000;
        // 2000 * 20000 is exactly 40000000 pixels, and the limit itself is still allowed.
        QTest::newRow("at the pixel bound") << 2000 << 1 << 10 << 20000;
    }

    void height_rule() {
        QFETCH(int, width);
        QFETCH(int, original_width);
        QFETCH(int, original_height);
        QFETCH(int, height);
        QCOMPARE(vellumark::scaled_height(width, original_width, original_height), height);
    }

    void height_rule_refuses_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("original_width");
        QTest::addColumn<int>("original_height");
        QTest::addColumn<QString>("reason");
        // 0 x 0 is the size reported for a file that cannot be read as an image, so the message
        // names that cause.
        QTest::newRow("zero width") << 400 << 0 << 0
                                    << QStringLiteral(
                                           "division by zero: the image width is 0 (the file could "
                                           "not be read as an image)");
        // One more pixel of original height than the allowed case: 2000 * 11 / 1 = 22000, which
        // makes 44000000 pixels.
        QTest::newRow("just over the pixel bound")
            << 2000 << 1 << 11
            << QStringLiteral(
                   "the resized image would be 2000x22000 pixels; the limit is 40000000 pixels");
        // The height of 120000000000 does not fit in 32 bits. The message must still show it in
        // full, so neither the product nor the pixel count may wrap around and slip under the
        // limit.
        QTest::newRow("beyond int") << 2000 << 1 << 60000000
                                    << QStringLiteral(
                                           "the resized image would be "
                                           "2000x120000000000 pixels; the limit is "
                                           "40000000 pixels");
    }

    void height_rule_refuses() {
        QFETCH(int, width);
        QFETCH(int, original_width);
        QFETCH(int, original_height);
        QFETCH(QString, reason);
        try {
            vellumark::scaled_height(width, original_width, original_height);
            // Reached when nothing was thrown; without it a missing refusal would pass.
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.description(), reason);
        }
    }

    void insert_image_puts_a_scaled_copy_at_the_cursor_data() {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<int>("original_width");
        QTest::addColumn<int>("original_height");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("1000 x 750 png") << "photo.png" << 1000 << 750 << 300 << QByteArray("png");
        QTest::newRow("3 x 2 bmp") << "tiny.bmp" << 3 << 2 << 266 << QByteArray("bmp");
        // The capitals in the extension must still select the JPEG format for the copy.
        QTest::newRow("7 x 3 jpeg, blank in the name")
            << "seven by three.JPG" << 7 << 3 << 171 << QByteArray("jpeg");
        // QString::arg() would replace "%1" and "%2" if the name became part of a pattern that is
        // filled in later, so the name has to come through unchanged.
        QTest::newRow("placeholder-like name")
            << "50%2 off %1.png" << 1000 << 750 << 300 << QByteArray("png");
    }

    void insert_image_puts_a_scaled_copy_at_the_cursor() {
        QFETCH(QString, file_name);
        QFETCH(int, original_width);
        QFETCH(int, original_height);
        QFETCH(int, height);
        QFETCH(QByteArray, format);
        const QString source = make_image(file_name, original_width, original_height);
        QVERIFY(!source.isEmpty());

        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("before after"));
        QTextCursor cursor = window.editor().textCursor();
        // Position 7 lies between "before " and "after", so the image must split the text there.
        cursor.setPosition(7);
        window.editor().setTextCursor(cursor);
        window.prompts->files.push_back({source});
        window.prompts->integers.push_back(400);
        // The copy's name carries a time in milliseconds. Reading the clock before and after the
        // call gives the range it must lie in.
        const qint64 earliest = QDateTime::currentMSecsSinceEpoch();
        window->insert_image();
        const qint64 latest = QDateTime::currentMSecsSinceEpoch();

        const auto opens = window.prompts->calls_of(QStringLiteral("open"));
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens[0].title, QStringLiteral("Select Image"));
        QCOMPARE(opens[0].folder, QString());
        QCOMPARE(opens[0].filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif)"));
        const auto asks = window.prompts->calls_of(QStringLiteral("integer"));
        QCOMPARE(asks.size(), 1);
        QCOMPARE(asks[0].title, QStringLiteral("Image Size"));
        QCOMPARE(asks[0].label, QStringLiteral("Enter image width in pixels\nOriginal: %1x%2")
                                    .arg(original_width)
                                    .arg(original_height));
        QCOMPARE(asks[0].preset.toInt(), 400);
        QCOMPARE(asks[0].minimum, 50);
        QCOMPARE(asks[0].maximum, 2000);
        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());
        // The name is joined with + and arg() applies to the last literal alone, so a "%1" inside
        // the name is not filled in here either.
        QCOMPARE(window->status_label->text(), QStringLiteral("Image inserted: ") + file_name +
                                                   QStringLiteral(" (400x%1)").arg(height));

        const QStringList files = scratch_files(window);
        QCOMPARE(files.size(), 1);
        // The name is escaped because its dot, and other signs it may hold, have a meaning in a
        // pattern. The anchors make sure that nothing stands before or after the expected parts.
        const QRegularExpression pattern(QStringLiteral("^resized_(\\d+)_") +
                                         QRegularExpression::escape(file_name) +
                                         QStringLiteral("$"));
        const auto match = pattern.match(files[0]);
        QVERIFY2(match.hasMatch(), qPrintable(files[0]));
        const qint64 stamp = match.captured(1).toLongLong();
        QVERIFY(stamp >= earliest && stamp <= latest);

        const QString copy_path = QDir(window->scratch_folder().path()).filePath(files[0]);
        QImageReader reader(copy_path);
        QCOMPARE(reader.format(), format);
        const QSize copy_size = reader.size();
        QCOMPARE(copy_size.height(), height);
        // The copy keeps the picture's proportions inside 400 x height, so the cut height can cost
        // a pixel of width: for 3 x 2 it is 266 * 3 / 2 = 399. The status text still gives the
        // chosen 400.
        QVERIFY2(copy_size.width() >= 399 && copy_size.width() <= 400,
                 qPrintable(QString::number(copy_size.width())));

        const auto images = images_in(window.document());
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].position, 7);
        QCOMPARE(images[0].format.name(), copy_path);
        // The new image carries no size of its own in the document: it shows at the copy's pixel
        // size until a resize sets a width.
        QVERIFY(!images[0].format.hasProperty(QTextFormat::ImageWidth));
        QVERIFY(!images[0].format.hasProperty(QTextFormat::ImageHeight));
        QCOMPARE(window.document().toPlainText(),
                 QStringLiteral("before ") + OBJECT + QStringLiteral("after"));
    }

    // The leading "_" of each suffix is the one after the time in the copy's name. "#" and "?"
    // become "_", and so does a "%" with two hex digits behind it, as in "%41". In "50% off" no
    // hex digits follow, so that "%" stays.
    void copy_names_stay_loadable_data() {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QString>("copy_suffix");
        QTest::newRow("number sign")
            << QStringLiteral("Invoice #42.png") << QStringLiteral("_Invoice _42.png");
        QTest::newRow("question mark") << QStringLiteral("why?.png") << QStringLiteral("_why_.png");
        QTest::newRow("percent escape")
            << QStringLiteral("100%41.png") << QStringLiteral("_100_41.png");
        QTest::newRow("percent that is no escape")
            << QStringLiteral("50% off.png") << QStringLiteral("_50% off.png");
    }

    // The document reads an image's name as a URL: a copy named with a fragment mark, a query
    // mark or an escape would be a broken icon for good.
    void copy_names_stay_loadable() {
        QFETCH(QString, file_name);
        QFETCH(QString, copy_suffix);
        const QString source = make_image(file_name, 80, 40);
        QVERIFY(!source.isEmpty());
        ScriptedWindow window;
        window.prompts->files.push_back({source});
        window.prompts->integers.push_back(60);
        window->insert_image();
        // The status names the file as the user knows it; the changed characters appear in the
        // copy's name alone.
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("Image inserted: %1 (60x30)").arg(file_name));
        const QStringList files = scratch_files(window);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files[0].endsWith(copy_suffix), qPrintable(files[0]));
        const auto images = images_in(window.document());
        QCOMPARE(images.size(), 1);
        // Looks the picture up through a QUrl made from the image's name. A "#" left in the name
        // would end the path there, and the lookup would find no file.
        const QVariant picture =
            window.document().resource(QTextDocument::ImageResource, QUrl(images[0].format.name()));
        QVERIFY(!picture.value<QPixmap>().isNull());
    }

    void gif_copy_is_readable() {
        // No GIF writer exists in the toolkit: the copy must still show the picture.
        const QString gif = QStringLiteral(VELLUMARK_CORPUS_DIR "/images/pillow/iss634.gif");
        if (!QFileInfo::exists(gif)) QSKIP("corpus not available");
        ScriptedWindow window;
        window.prompts->files.push_back({gif});
        window.prompts->integers.push_back(400);
        window->insert_image();
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("Image inserted: iss634.gif (400x400)"));
        const QStringList files = scratch_files(window);
        QCOMPARE(files.size(), 1);
        // The copy keeps the .gif ending although Qt cannot write that format, so loading it must
        // not depend on the extension matching the content.
        QVERIFY(files[0].endsWith(QStringLiteral("_iss634.gif")));
        const QImage copy(QDir(window->scratch_folder().path()).filePath(files[0]));
        QCOMPARE(copy.size(), QSize(400, 400));
    }

    // The two formats take different ways through the reader, as the row names say, and both must
    // get past the allocation limit.
    void large_photos_are_inserted_data() {
        QTest::addColumn<QString>("file_name");
        QTest::newRow("JPEG, decoded at the scaled size") << QStringLiteral("camera.jpg");
        QTest::newRow("BMP, decoded whole") << QStringLiteral("scanner.bmp");
    }

    // A 36-megapixel camera photo, 7360 x 4912: over the toolkit's default allocation limit,
    // which would make it "Original: 0x0" and then a division by zero.
    void large_photos_are_inserted() {
        QFETCH(QString, file_name);
        // 7360 * 4912 is 36152320 pixels, about 145 million bytes at four bytes each.
        const QSize size(7360, 4912);
        const QColor left(200, 30, 40);
        const QColor right(20, 60, 210);
        const QString source = temp_.filePath(file_name);
        {
            // The inner block frees the full-size picture before the insertion starts, so the two
            // do not hold their memory at the same time.
            QImage photo(size, QImage::Format_RGB888);
            photo.fill(left);
            // The temporary painter is destroyed at the end of this statement, so painting has
            // ended before the picture is saved.
            QPainter(&photo).fillRect(size.width() / 2, 0, size.width() / 2, size.height(), right);
            QVERIFY(photo.save(source, nullptr, 60));
        }
        ScriptedWindow window;
        window.prompts->files.push_back({source});
        window.prompts->integers.push_back(400);
        window->insert_image();

        QVERIFY2(window.prompts->messages(QStringLiteral("critical")).isEmpty(),
                 qPrintable(window.prompts->messages(QStringLiteral("critical")).join(u'\n')));
        QCOMPARE(window.prompts->calls_of(QStringLiteral("integer")).first().label,
                 QStringLiteral("Enter image width in pixels\nOriginal: 7360x4912"));
        // 400 * 4912 / 7360 is 266.96, cut to 266.
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("Image inserted: %1 (400x266)").arg(file_name));
        const QStringList files = scratch_files(window);
        QCOMPARE(files.size(), 1);
        const QString copy_path = QDir(window->scratch_folder().path()).filePath(files[0]);
        const QImage copy(copy_path);
        // The proportions are kept within 400 x 266: 266 * 7360 / 4912 is 398.57, so the copy is
        // 398 pixels wide.
        QCOMPARE(copy.size(), size.scaled(400, 266, Qt::KeepAspectRatio));
        // One sample lies 50 pixels in from each side, well away from the blurred seam in the
        // middle. A mirrored, cropped or blank copy would fail; the margin of 12 leaves room for
        // lossy JPEG colours.
        for (const auto& [x, colour] : {std::pair{50, left}, std::pair{copy.width() - 50, right}}) {
            const QColor seen = copy.pixelColor(x, copy.height() / 2);
            QVERIFY2(qAbs(seen.red() - colour.red()) < 12 &&
                         qAbs(seen.green() - colour.green()) < 12 &&
                         qAbs(seen.blue() - colour.blue()) < 12,
                     qPrintable(seen.name()));
        }
        const auto images = images_in(window.document());
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].format.name(), copy_path);
    }

    void cancel_changes_nothing_data() {
        QTest::addColumn<bool>("at_width_dialog");
        QTest::newRow("file dialog") << false;
        QTest::newRow("width dialog") << true;
    }

    void cancel_changes_nothing() {
        QFETCH(bool, at_width_dialog);
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("unchanged"));
        const QString html = window.document().toHtml();
        if (at_width_dialog) {
            window.prompts->files.push_back({make_image(QStringLiteral("c.png"), 50, 50)});
            window.prompts->integers.push_back(std::nullopt);
        } else {
            // An empty list of files plays a cancelled file dialog, just as nullopt plays a
            // cancelled width dialog.
            window.prompts->files.push_back({});
        }
        window->insert_image();

        QCOMPARE(window.prompts->calls_of(QStringLiteral("integer")).size(),
                 at_width_dialog ? 1 : 0);
        QCOMPARE(window.document().toHtml(), html);
        // An empty path means that the scratch folder was never made: cancelling must come before
        // anything touches the disk.
        QVERIFY(window->scratch_folder().path().isEmpty());
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
        QVERIFY(window.prompts->messages(QStringLiteral("critical")).isEmpty());
    }

    void existing_scratch_folder_is_reused() {
        ScriptedWindow window;
        // ensure() makes the folder and returns its path. The file put there must survive the
        // insertion, which has to add to the folder and not replace it.
        QFile kept(
            QDir(window->scratch_folder().ensure()).filePath(QStringLiteral("page_1_img.png")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();

        window.prompts->files.push_back({make_image(QStringLiteral("reuse.png"), 80, 40)});
        window.prompts->integers.push_back(60);
        window->insert_image();

        QCOMPARE(window->status_label->text(), QStringLiteral("Image inserted: reuse.png (60x30)"));
        const QStringList files = scratch_files(window);
        QCOMPARE(files.size(), 2);
        QVERIFY(files.contains(QStringLiteral("page_1_img.png")));
    }

    // Both failures come after the width question, not before it: the question still appears, with
    // 0x0 for an unreadable file, and the error follows the answer.
    void refused_images_end_in_the_error_dialog_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("error");
        QTest::newRow("unreadable image")
            << QStringLiteral("broken") << 400
            << QStringLiteral("Enter image width in pixels\nOriginal: 0x0")
            << QStringLiteral(
                   "Failed to insert image: division by zero: the image width is 0 "
                   "(the file could not be read as an image)");
        // 2000 * 100000 / 1 is a height of 200000000, far over the limit, although the file itself
        // is small enough to read.
        QTest::newRow("1 x 100000 at width 2000")
            << QStringLiteral("tall") << 2000
            << QStringLiteral("Enter image width in pixels\nOriginal: 1x100000")
            << QStringLiteral(
                   "Failed to insert image: the resized image would be 2000x200000000 "
                   "pixels; the limit is 40000000 pixels");
    }

    void refused_images_end_in_the_error_dialog() {
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(QString, label);
        QFETCH(QString, error);
        QString source;
        if (kind == QStringLiteral("broken")) {
            // The name promises a PNG, but the content is plain text, so reading the size fails.
            source = temp_.filePath(QStringLiteral("broken.png"));
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("this is not a picture");
        } else {
            source = make_image(QStringLiteral("tall.png"), 1, 100000);
            QVERIFY(!source.isEmpty());
        }
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("text"));
        const QString html = window.document().toHtml();
        window.prompts->files.push_back({source});
        window.prompts->integers.push_back(width);
        window->insert_image();

        QCOMPARE(window.prompts->calls_of(QStringLiteral("integer")).first().label, label);
        QCOMPARE(window.prompts->messages(QStringLiteral("critical")), QStringList{error});
        QCOMPARE(window.prompts->calls_of(QStringLiteral("critical")).first().title,
                 QStringLiteral("Error"));
        QCOMPARE(window.document().toHtml(), html);
        // A refused insertion leaves no copy behind, whether or not the folder was made by then.
        QVERIFY(scratch_files(window).isEmpty());
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
    }

    void context_menu_on_text_is_the_standard_menu() {
        ScriptedWindow window;
        build(window, QStringLiteral("some words here "), QStringLiteral(" and more"));
        QTextCursor cursor(&window.document());
        cursor.setPosition(3);
        const QPoint point = window.editor().cursorRect(cursor).center();
        // Through the editor's signal, as a right click sends it.
        emit window.editor().customContextMenuRequested(point);

        const auto menus = window.prompts->calls_of(QStringLiteral("menu"));
        QCOMPARE(menus.size(), 1);
        // The expected entries are read from the same editor after the call, so the document and
        // selection must not change in between.
        QCOMPARE(menus[0].label, standard_entries(window.editor()));
        QVERIFY(!menus[0].label.contains(QStringLiteral("Image")));
    }

    void context_menu_on_image_offers_resize_and_delete_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("right_half");
        QTest::newRow("after text, right half") << QStringLiteral("text ") << true;
        // On the left half the cursor lands at 0, before the image, and no character stands in
        // front of it. The image is found here only by looking at the character after the cursor.
        QTest::newRow("paragraph start, left half") << QString() << false;
        QTest::newRow("paragraph start, right half") << QString() << true;
    }

    void context_menu_on_image_offers_resize_and_delete() {
        QFETCH(QString, before);
        QFETCH(bool, right_half);
        ScriptedWindow window;
        const int position = build(window, before, QStringLiteral(" text"));
        // The signal takes viewport coordinates, the same ones that cursorRect() gives.
        emit window.editor().customContextMenuRequested(
            point_on_image(window.editor(), position, right_half));

        const auto menus = window.prompts->calls_of(QStringLiteral("menu"));
        QCOMPARE(menus.size(), 1);
        // The image entries come after the whole standard menu, set off by a separator, which is
        // recorded as "-".
        QCOMPARE(menus[0].label, standard_entries(window.editor()) +
                                     QStringLiteral("|-|Resize Image|Delete Image"));
        QCOMPARE(window.prompts->calls.size(), 1);  // dismissed: nothing else happens
        QCOMPARE(images_in(window.document()).size(), 1);
    }

    // A missing width and a width of 0 both offer 300. A fractional width is cut, so 120.7 offers
    // 120.
    void resize_offers_the_current_width_data() {
        QTest::addColumn<bool>("with_width");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("with_height");
        QTest::addColumn<int>("offered");
        QTest::newRow("no width") << false << 0.0 << false << 300;
        QTest::newRow("zero width") << true << 0.0 << false << 300;
        QTest::newRow("fractional width and a height") << true << 120.7 << true << 120;
    }

    void resize_offers_the_current_width() {
        QFETCH(bool, with_width);
        QFETCH(double, width);
        QFETCH(bool, with_height);
        QFETCH(int, offered);
        QTextImageFormat format;
        // Set just when the row asks for it, because a width that is absent and a width of 0 are
        // different states of the format.
        if (with_width) format.setWidth(width);
        if (with_height) format.setHeight(80);
        ScriptedWindow window;
        const int position = build(window, QStringLiteral("a "), QStringLiteral(" b"), format);

        // Two rounds, because the second must offer what the first one set: 250.
        for (const int chosen : {250, 640}) {
            QTextCursor cursor(&window.document());
            // The cursor stands right after the image, where charFormat() describes the image
            // character.
            cursor.setPosition(position + 1);
            window.prompts->integers.push_back(chosen);
            window->resize_image_at_cursor(cursor);
            const auto images = images_in(window.document());
            QCOMPARE(images.size(), 1);
            QCOMPARE(images[0].position, position);
            QCOMPARE(images[0].format.name(), picture_);
            QCOMPARE(images[0].format.width(), chosen);
            // A fixed height would distort the picture at its new width, so the resize has to
            // remove the 80 set above and let the height follow.
            QVERIFY(!images[0].format.hasProperty(QTextFormat::ImageHeight));
            QCOMPARE(window.document().toPlainText(),
                     QStringLiteral("a ") + OBJECT + QStringLiteral(" b"));
        }
        const auto asks = window.prompts->calls_of(QStringLiteral("integer"));
        QCOMPARE(asks.size(), 2);
        QCOMPARE(asks[0].title, QStringLiteral("Resize Image"));
        QCOMPARE(asks[0].label, QStringLiteral("Enter new width (px):"));
        QCOMPARE(asks[0].preset.toInt(), offered);
        QCOMPARE(asks[0].minimum, 10);
        QCOMPARE(asks[0].maximum, 2000);
        QCOMPARE(asks[1].preset.toInt(), 250);
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
    }

    void resize_and_delete_take_the_image_alone_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("right_half");
        QTest::newRow("blanks around") << "abc "
                                       << " def" << true;
        // With letters right against the image, selecting by word could take them along; resizing
        // and deleting must touch one character.
        QTest::newRow("letters against it") << "abc"
                                            << "def" << true;
        QTest::newRow("full stops against it") << "abc."
                                               << ".def" << true;
        QTest::newRow("paragraph start, letters after") << ""
                                                        << "def" << false;
    }

    void resize_and_delete_take_the_image_alone() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, right_half);
        ScriptedWindow window;
        const int position = build(window, before, after);
        // The menu choice and the width are queued together, as one call to show_context_menu()
        // uses both.
        window.prompts->menus.push_back(ScriptedPrompts::pick(QStringLiteral("Resize Image")));
        window.prompts->integers.push_back(99);
        window->show_context_menu(point_on_image(window.editor(), position, right_half));
        QCOMPARE(window.document().toPlainText(), before + OBJECT + after);
        const auto images = images_in(window.document());
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].format.width(), 99);

        window.prompts->menus.push_back(ScriptedPrompts::pick(QStringLiteral("Delete Image")));
        // The point is worked out anew because the resize has changed the image's edges.
        window->show_context_menu(point_on_image(window.editor(), position, right_half));
        QCOMPARE(window.prompts->calls_of(QStringLiteral("menu")).size(), 2);
        // The text on both sides must close up unchanged, with neither a blank nor a letter lost.
        QCOMPARE(window.document().toPlainText(), before + after);
        QVERIFY(images_in(window.document()).isEmpty());
    }

    void resize_without_answer_or_name_changes_nothing() {
        ScriptedWindow window;
        QTextCursor cursor(&window.document());
        cursor.insertText(QStringLiteral("x "));
        cursor.insertImage(QTextImageFormat());  // no name
        const int unnamed = 2;
        cursor.insertText(QStringLiteral(" y "));
        const int named = build(window, QString(), QString());
        const QString html = window.document().toHtml();

        QTextCursor at(&window.document());
        at.setPosition(unnamed + 1);
        window->resize_image_at_cursor(at);
        QVERIFY(window.prompts->calls.isEmpty());

        at.setPosition(named + 1);
        // A cancelled width question must leave the HTML exactly as it was, without even a width
        // added to the image.
        window.prompts->integers.push_back(std::nullopt);
        window->resize_image_at_cursor(at);
        QCOMPARE(window.prompts->calls_of(QStringLiteral("integer")).size(), 1);
        QCOMPARE(window.document().toHtml(), html);
    }

    void delete_leaves_the_copy_in_the_scratch_folder() {
        ScriptedWindow window;
        window->resize(900, 600);
        window->show();
        // The two blanks are meant: the image goes between them at position 4, so the deletion
        // must bring back exactly this text.
        window.editor().setPlainText(QStringLiteral("see  here"));
        QTextCursor cursor = window.editor().textCursor();
        cursor.setPosition(4);
        window.editor().setTextCursor(cursor);
        window.prompts->files.push_back({make_image(QStringLiteral("gone.png"), 100, 50)});
        window.prompts->integers.push_back(80);
        window->insert_image();
        const QStringList files = scratch_files(window);
        QCOMPARE(files.size(), 1);
        QCOMPARE(images_in(window.document()).size(), 1);
        // Kept to show that deleting leaves the status of the insertion standing.
        const QString status = window->status_label->text();

        window.prompts->menus.push_back(ScriptedPrompts::pick(QStringLiteral("Delete Image")));
        window->show_context_menu(point_on_image(window.editor(), 4, true));
        QVERIFY(images_in(window.document()).isEmpty());
        QCOMPARE(window.document().toPlainText(), QStringLiteral("see  here"));
        // The list is the same as before the deletion: removing an image edits the document and
        // leaves the files alone.
        QCOMPARE(scratch_files(window), files);
        QCOMPARE(window->status_label->text(), status);
    }
};

// Creates the application object that widgets need and then runs the private slots; the generated
// .moc file must follow the class defined here.
QTEST_MAIN(TestEditorImages)
#include "test_editor_images.moc"
