// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of output on a full and on a nearly full disk: a small tmpfs that the test mounts
// (which needs root). Each must end in the error dialog naming the cause, leave the file it would
// have replaced byte-identical and no stray file, show no success, and leave the program running.
#include "convert/docx.h"
#include "pages/page_operations.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

constexpr qint64 PAGE = 4096;  // tmpfs hands out space in pages
// The system's English text for ENOSPC; the error dialogs must contain it, whatever else they say.
const QString NO_SPACE = QStringLiteral("No space left on device");
// The line has 40 bytes and is written 100 times, which makes 4000 bytes and so fits in one page
// of the disk.
const QString OLD_CONTENT_LINE = QStringLiteral("the user's own file, which must survive\n");

// Returns -1 when the file system cannot be queried. Blocks are counted in units of f_frsize, so
// both factors are needed to get bytes.
qint64 free_bytes(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// Leaves `keep` bytes free on the file system of `folder`, by a filler file there.
void fill_disk(const QString& folder, qint64 keep) {
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    // Unbuffered, so that each write reaches the file system before free_bytes is asked again;
    // with a buffer the loop would see stale numbers.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(int(PAGE), 'f');
    while (free_bytes(folder) > keep) {
        // Never asks for more than is left above `keep`. With 12288 bytes free and 8192 to keep,
        // one step of 4096 reaches the goal and the loop ends.
        const qint64 step = std::min<qint64>(PAGE, free_bytes(folder) - keep);
        // A short or failed write ends the loop instead of repeating it forever; the check below
        // then decides whether enough was taken. The filler stays on the disk after it is closed,
        // which is what keeps the space occupied.
        if (filler.write(chunk.constData(), step) != step) break;
    }
    QVERIFY2(free_bytes(folder) <= keep, "the disk could not be filled");
}

// Random pixels hardly compress, so a side of 300 stays near its 300 * 300 * 3 = 270000 bytes of
// colour in PNG and PDF. The fixed seed gives the same picture on each call and so the same output
// sizes.
QImage noise_image(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // Format_RGB32 wants the top byte to be 0xff, so only the lower 24 bits are random.
        for (int x = 0; x < side; ++x) line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// Words that do not compress away, so that every output is several pages of the disk.
QString random_words(int count, quint32 seed) {
    QRandomGenerator random(seed);
    QStringList words;
    for (int i = 0; i < count; ++i) {
        QString word;
        // bounded(7) gives 0 to 6, hence words of 3 to 9 letters. The same seed always yields the
        // same words.
        const int length = 3 + int(random.bounded(7));
        for (int k = 0; k < length; ++k) word += QChar(u'a' + random.bounded(26));
        words << word;
    }
    return words.join(u' ');
}

// Three pages: a noise picture on the first (so its page image and its extracted image are
// large), then text.
void write_source_pdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawImage(QRectF(36, 36, 300, 300), noise_image(300));
    for (int page = 0; page < 3; ++page) {
        // The writer starts on its first page, so a new one is begun before the second and the
        // third only.
        if (page > 0) writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
        // The page number is the seed, which gives each page other words. The 600 words fill the
        // 50 lines of 12 below exactly.
        const QStringList lines = random_words(600, quint32(page)).split(u' ');
        for (int line = 0; line < 50; ++line) {
            // The picture ends at 36 + 300 = 336, so the first line at 360 is clear of it; the
            // last one is at 360 + 49 * 8 = 752.
            painter.drawText(36, 360 + line * 8, lines.mid(line * 12, 12).join(u' '));
        }
    }
}

// One operation of the program, run through its handler as a user would.
struct Operation {
    QString output;  // the file it would replace; empty where it writes scratch files only
    // Takes the window as an argument because it is run twice, in one window with room on the disk
    // and in another one without.
    std::function<void(ScriptedWindow&)> run;
};

}  // namespace

// Each row runs an operation once with room, to learn the size of its output, and once on the
// filled disk. Input files are written a single time, right after mounting, and are shared by the
// rows, so the operations must not change them.
class TestFullDisk : public QObject {
    Q_OBJECT

    QTemporaryDir mount_point_;
    QString disk_;
    // Set once the mount has succeeded. Until then disk_ is empty or an ordinary folder, and an
    // empty one would make on_disk give paths relative to the current folder, so both cleanup
    // slots look at this flag first.
    bool mounted_ = false;

    QString on_disk(const QString& name) const { return QDir(disk_).filePath(name); }

    // Queues the answers in the order in which the handler's dialogs ask, and then calls the
    // handler. The lambdas capture by value because they run after this function has returned and
    // its locals are gone.
    Operation operation(const QString& name) {
        const QString pdf = on_disk(QStringLiteral("source.pdf"));
        const QString picture = on_disk(QStringLiteral("noise.png"));
        // Serves open and save dialogs alike, since both take their paths from the same queue.
        auto open = [](ScriptedWindow& w, const QString& path) {
            w.prompts->files.push_back({path});
        };
        // Outputs named after their input are asked about when there: the old file is replaced.
        auto replace = [](ScriptedWindow& w) { w.prompts->answers.push_back(QMessageBox::Yes); };
        if (name == QLatin1String("txt_to_pdf")) {
            return {on_disk(QStringLiteral("notes.pdf")), [=, this](ScriptedWindow& w) {
                        open(w, on_disk(QStringLiteral("notes.txt")));
                        replace(w);
                        w->txt_to_pdf();
                    }};
        }
        if (name == QLatin1String("md_to_pdf")) {
            return {on_disk(QStringLiteral("readme.pdf")), [=, this](ScriptedWindow& w) {
                        open(w, on_disk(QStringLiteral("readme.md")));
                        replace(w);
                        w->md_to_pdf();
                    }};
        }
        if (name == QLatin1String("word_to_pdf")) {
            return {on_disk(QStringLiteral("letter.pdf")), [=, this](ScriptedWindow& w) {
                        open(w, on_disk(QStringLiteral("letter.docx")));
                        replace(w);
                        w->word_to_pdf();
                    }};
        }
        if (name == QLatin1String("images_to_pdf")) {
            // Here the output is picked in a second file dialog, so it is queued after the picture
            // and no answer to a question is scripted.
            const QString output = on_disk(QStringLiteral("album.pdf"));
            return {output, [=, this](ScriptedWindow& w) {
                        open(w, picture);
                        open(w, output);
                        w->images_to_pdf();
                    }};
        }
        if (name == QLatin1String("pdf_to_images")) {
            // The first page carries the noise picture, so its image is the large one, and the
            // file that is measured and must survive. It is the one page file put there
            // beforehand, hence a single Yes.
            return {on_disk(QStringLiteral("pages/source_page_1.png")),
                    [=, this](ScriptedWindow& w) {
                        open(w, pdf);
                        w.prompts->folders.push_back(on_disk(QStringLiteral("pages")));
                        replace(w);
                        w->pdf_to_images();
                    }};
        }
        if (name == QLatin1String("pdf_to_word")) {
            return {on_disk(QStringLiteral("source.docx")), [=, this](ScriptedWindow& w) {
                        open(w, pdf);
                        replace(w);
                        w->pdf_to_word();
                    }};
        }
        if (name == QLatin1String("convert_text_file")) {
            return {on_disk(QStringLiteral("table.json")), [=, this](ScriptedWindow& w) {
                        // The handler takes the two formats from these boxes, so they are set
                        // before it is called and must fit the table.csv that is opened.
                        w->from_format->setCurrentText(QStringLiteral("CSV"));
                        w->to_format->setCurrentText(QStringLiteral("JSON"));
                        open(w, on_disk(QStringLiteral("table.csv")));
                        replace(w);
                        w->convert_text_file();
                    }};
        }
        if (name == QLatin1String("protect_pdf")) {
            return {on_disk(QStringLiteral("source_protected.pdf")), [=, this](ScriptedWindow& w) {
                        w->password_input->setText(QStringLiteral("secret"));
                        open(w, pdf);
                        replace(w);
                        w->protect_pdf();
                    }};
        }
        if (name == QLatin1String("unlock_pdf")) {
            return {on_disk(QStringLiteral("locked_unlocked.pdf")), [=, this](ScriptedWindow& w) {
                        // Must be the password with which write_inputs locked the file, or the
                        // failure would be about the password and not about the disk.
                        w->unlock_password_input->setText(QStringLiteral("secret"));
                        open(w, on_disk(QStringLiteral("locked.pdf")));
                        replace(w);
                        w->unlock_pdf();
                    }};
        }
        if (name == QLatin1String("merge_pdfs")) {
            const QString output = on_disk(QStringLiteral("merged.pdf"));
            return {output, [=, this](ScriptedWindow& w) {
                        w->merge_list->addItems({pdf, pdf});
                        open(w, output);
                        w->merge_pdfs();
                    }};
        }
        if (name == QLatin1String("split_pdf_all")) {
            return {on_disk(QStringLiteral("split/source_page_1.pdf")),
                    [=, this](ScriptedWindow& w) {
                        open(w, pdf);
                        w.prompts->folders.push_back(on_disk(QStringLiteral("split")));
                        replace(w);
                        w->split_pdf_all();
                    }};
        }
        if (name == QLatin1String("split_pdf_range")) {
            const QString output = on_disk(QStringLiteral("range.pdf"));
            return {output, [=, this](ScriptedWindow& w) {
                        open(w, pdf);
                        // Takes all three pages. The answers go in as the dialogs come: the
                        // source, the range, then the file to save.
                        w.prompts->texts.push_back(QStringLiteral("1-3"));
                        open(w, output);
                        w->split_pdf_range();
                    }};
        }
        if (name == QLatin1String("save_text_as_pdf")) {
            const QString output = on_disk(QStringLiteral("edited.pdf"));
            return {output, [=, this](ScriptedWindow& w) {
                        w.editor().setPlainText(random_words(3000, 11));
                        open(w, output);
                        w->save_text_as_pdf();
                    }};
        }
        if (name == QLatin1String("insert_image")) {
            // No output file is named, so the test measures the space taken by scratch files and
            // has no old content to compare.
            return {{}, [=, this](ScriptedWindow& w) {
                        open(w, picture);
                        w.prompts->integers.push_back(300);
                        w->insert_image();
                    }};
        }
        if (name == QLatin1String("load_pdf_text")) {
            return {{}, [=, this](ScriptedWindow& w) {
                        open(w, pdf);
                        w->load_pdf_text();
                    }};
        }
        // A name in the data table without a branch here stops the whole program. qFatal does not
        // return, which is why no value follows it.
        qFatal("no operation %s", qPrintable(name));
    }

    // The source has to be written before it can be locked, and all of this before the disk is
    // first filled.
    void write_inputs() {
        write_source_pdf(on_disk(QStringLiteral("source.pdf")));
        protect_pdf_file(on_disk(QStringLiteral("source.pdf")),
                         on_disk(QStringLiteral("locked.pdf")), QStringLiteral("secret"));
        QVERIFY(noise_image(300).save(on_disk(QStringLiteral("noise.png"))));
        // With an average of 7 characters per word and its space, this is about 42000 characters,
        // enough for the 600 * 60 = 36000 cut out below.
        const QString text = random_words(6000, 3);
        QStringList lines;
        for (int i = 0; i < 600; ++i) lines << text.mid(i * 60, 60);
        write_bytes(on_disk(QStringLiteral("notes.txt")), lines.join(u'\n').toUtf8());
        // Blank lines between the lines make each one a paragraph of its own in Markdown.
        write_bytes(on_disk(QStringLiteral("readme.md")),
                    (QStringLiteral("# Notes\n\n") + lines.join(QStringLiteral("\n\n"))).toUtf8());
        DocxWriter docx;
        for (const QString& line : lines) docx.add_paragraph(line);
        docx.save(on_disk(QStringLiteral("letter.docx")));
        QStringList csv{QStringLiteral("name,remark")};
        for (int i = 0; i < 600; ++i) {
            // Each remark holds a comma and doubled quotes inside a quoted field, so the converter
            // has to parse the CSV properly: the value read from the field ends in a comma, a
            // space and the word quoted in quotation marks.
            csv << QStringLiteral("%1,\"%2, \"\"quoted\"\"\"").arg(i).arg(text.mid(i * 40, 40));
        }
        write_bytes(on_disk(QStringLiteral("table.csv")), csv.join(u'\n').toUtf8());
        QVERIFY(QDir(disk_).mkpath(QStringLiteral("pages")));
        QVERIFY(QDir(disk_).mkpath(QStringLiteral("split")));
        QVERIFY(QDir(disk_).mkpath(QStringLiteral("tmp")));
    }

    // The names of all files below the disk, the filler and the scratch folders left out.
    QStringList files_on_disk() const {
        QStringList names;
        for (const QString& folder :
             {QString(), QStringLiteral("pages"), QStringLiteral("split")}) {
            // Hidden files are listed too, so that a temporary file with a leading dot counts as a
            // stray one.
            for (const QString& name :
                 QDir(on_disk(folder)).entryList(QDir::Files | QDir::Hidden)) {
                // The filler appears between the two listings that the test compares, so counting
                // it would look like a stray file.
                if (name != QLatin1String("filler")) names << folder + u'/' + name;
            }
        }
        return names;
    }

    void remove_outputs(const QStringList& keep) {
        for (const QString& name : files_on_disk()) {
            if (!keep.contains(name)) QFile::remove(on_disk(name));
        }
        // The scratch folder is emptied by removing it and making it anew, as the program is told
        // at the start to use this very path.
        QDir(on_disk(QStringLiteral("tmp"))).removeRecursively();
        QVERIFY(QDir(disk_).mkpath(QStringLiteral("tmp")));
    }

private slots:
    void initTestCase() {
        // A skip and not a failure, so that the suite can still pass for an ordinary user.
        if (::geteuid() != 0) QSKIP("mounting the small file system needs root");
        QVERIFY(mount_point_.isValid());
        disk_ = mount_point_.path();
        // Mounted over the temporary folder, so the limit of 16 MiB holds for everything below
        // that path and the machine's real disk is never filled.
        if (::mount("tmpfs", QFile::encodeName(disk_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=16m") != 0) {
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: %1").arg(strerror(errno))));
        }
        // Set before the inputs are written, so that the disk is unmounted even if that step
        // fails.
        mounted_ = true;
        write_inputs();
        // Recorded after the inputs are complete and before any operation has run, so it names the
        // inputs and no outputs.
        inputs_ = files_on_disk();
        use_as_temp_folder(on_disk(QStringLiteral("tmp")));
    }

    void cleanupTestCase() {
        // Runs also when initTestCase was skipped, hence the check. MNT_DETACH takes the mount out
        // of the tree even if something on it is still open; the folder below could not be removed
        // while it is a mount point.
        if (mounted_) ::umount2(QFile::encodeName(disk_).constData(), MNT_DETACH);
    }

    void cleanup() {
        if (!mounted_) return;
        // Without this the next row would find no room for the run that measures its output.
        QFile::remove(on_disk(QStringLiteral("filler")));
        remove_outputs(inputs_);
    }

    void fails_cleanly_when_the_disk_fills_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nearly");
        for (const char* name : {"txt_to_pdf", "md_to_pdf", "word_to_pdf", "images_to_pdf",
                                 "pdf_to_images", "pdf_to_word", "convert_text_file", "protect_pdf",
                                 "unlock_pdf", "merge_pdfs", "split_pdf_all", "split_pdf_range",
                                 "save_text_as_pdf", "insert_image", "load_pdf_text"}) {
            // Two rows per operation: one without any free space, and one with room for about half
            // the output, where writing can begin and fails midway.
            QTest::addRow("%s, full", name) << QString::fromLatin1(name) << false;
            QTest::addRow("%s, nearly full", name) << QString::fromLatin1(name) << true;
        }
    }

    void fails_cleanly_when_the_disk_fills() {
        QFETCH(QString, name);
        QFETCH(bool, nearly);
        const Operation op = operation(name);

        // A run with room tells how much the output needs.
        const qint64 before = free_bytes(disk_);
        qint64 needed = 0;
        {
            // The inner block destroys this window and its scratch files before the disk is
            // filled; otherwise the space they give back would spoil the amount left free.
            ScriptedWindow roomy;
            op.run(roomy);
            QVERIFY2(roomy.prompts->messages(QStringLiteral("critical")).isEmpty(),
                     qPrintable(roomy.prompts->messages(QStringLiteral("critical")).join(u'\n')));
            // Scratch files go with their window: measured while it is open.
            needed = op.output.isEmpty() ? before - free_bytes(disk_) : QFileInfo(op.output).size();
        }
        // Two pages are the least with which the nearly full case works: half of 8192 is one whole
        // page, which is some room but not enough. A smaller output would leave no page and repeat
        // the full case.
        QVERIFY2(needed >= 2 * PAGE, qPrintable(QStringLiteral("output of %1 bytes").arg(needed)));
        remove_outputs(inputs_);

        QByteArray old_content;
        if (!op.output.isEmpty()) {
            old_content = OLD_CONTENT_LINE.repeated(100).toUtf8();
            // Written before the disk is filled, since there would be no room for it afterwards.
            write_bytes(op.output, old_content);
        }
        const QStringList files_before = files_on_disk();
        // Rounds half the size down to whole pages, as the disk cannot keep part of a page free:
        // for 10000 bytes, 5000 / 4096 is 1, so 4096 bytes stay free.
        fill_disk(disk_, nearly ? needed / 2 / PAGE * PAGE : 0);

        ScriptedWindow window;
        // Kept to show that the failed operation leaves the status line alone, since a success
        // would be announced there.
        const QString status = window.status();
        op.run(window);

        const QStringList errors = window.prompts->messages(QStringLiteral("critical"));
        // Exactly one dialog: none would hide the failure, and a second would report the same
        // cause twice.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(NO_SPACE), qPrintable(errors[0]));
        QVERIFY(window.prompts->messages(QStringLiteral("information")).isEmpty());
        QCOMPARE(window.status(), status);
        if (!op.output.isEmpty()) QCOMPARE(read_bytes(op.output), old_content);
        // A partly written or temporary file left beside the output would lengthen this list, and
        // a lost input would shorten it.
        QCOMPARE(files_on_disk(), files_before);
        // The picture must not be in the text when its scratch file could not be written.
        if (name == QLatin1String("insert_image")) QVERIFY(window.document().isEmpty());
    }

private:
    // The names of the input files, which remove_outputs is told to keep.
    QStringList inputs_;
};

QTEST_MAIN(TestFullDisk)
#include "test_full_disk.moc"
