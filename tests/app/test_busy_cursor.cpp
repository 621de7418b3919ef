// SPDX-License-Identifier: GPL-3.0-or-later
// The wait cursor while a handler's core runs, the normal one in every dialog, and none left once
// the handler has ended, however it ended.
#include "app/main_window.h"

#include "common/boundary.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <new>
#include <stdexcept>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// What the program shows: the shape of the override cursor, or -1 for none (each widget's own).
int shown_cursor() {
    // Qt keeps override cursors on a stack and returns the top one here, or null when the stack is
    // empty. A pushed cursor that is never popped therefore still shows up in this result.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

// Both are plain ints so that they can be test data columns and be compared with QCOMPARE. No Qt
// cursor shape is negative, so -1 cannot be mistaken for an override with the arrow, whose shape
// is 0.
constexpr int WAIT = int(Qt::WaitCursor);
constexpr int NONE = -1;

// At 72 dots per inch one unit is one point, so the text starts an inch right of and below the
// painter's origin. QVERIFY in a helper records the failure but returns from the helper alone; the
// calling slot runs on.
void write_page_pdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawText(QPointF(72, 72), QStringLiteral("A page"));
    QVERIFY(painter.end());
}

// Records the cursor shown as each dialog opens.
struct CursorWatch {
    // Entries stay in the order of opening, such as "open -1" and then "critical -1", so one
    // comparison checks kind, order, number and cursor together.
    QStringList dialogs;  // "{kind} {cursor}"
    // The callback holds this object's address, so a watch must not be moved or copied and has to
    // live as long as dialogs may open. The tests declare it after the window and run the handlers
    // within the same scope.
    explicit CursorWatch(ScriptedPrompts& prompts) {
        prompts.while_open = [this](const PromptCall& call) {
            dialogs << QStringLiteral("%1 %2").arg(call.kind).arg(shown_cursor());
        };
    }
};

}  // namespace

// Qt Test calls initTestCase once, then runs a function once per row of its _data partner, with
// cleanup after each run. The files made at the start are shared by the rows of handlers, which
// must leave them as they are.
class TestBusyCursor : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    QString pdf_;
    QString picture_;

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        use_as_temp_folder(temp_.filePath(QStringLiteral("tmp")));
        pdf_ = temp_.filePath(QStringLiteral("page.pdf"));
        write_page_pdf(pdf_);
        picture_ = temp_.filePath(QStringLiteral("picture.png"));
        // The sides are 3 to 2, which fixes the size expected later: inserted at a width of 60,
        // the height is 60 * 20 / 30 = 40.
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture_));
    }

    // Runs after the test's locals are gone, the window included, and also after a row that
    // failed. An override left on the stack is thus reported at the row that left it and not at a
    // later one.
    void cleanup() { QCOMPARE(shown_cursor(), NONE); }

    void boundary_shows_the_wait_cursor_while_its_body_runs_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("error");  // the error dialog's text; "" for none
        QTest::newRow("the body ends") << "end"
                                       << "";
        QTest::newRow("a failure") << "failure"
                                   << "Prefix: broken";
        // std::bad_alloc is shown with a fixed wording, while the runtime_error row below expects
        // the exception's own text, "odd".
        QTest::newRow("out of memory") << "memory"
                                       << "Prefix: Not enough memory";
        QTest::newRow("another exception") << "exception"
                                           << "Prefix: odd";
        // A cancelled read is no error for the user: no dialog is expected, yet run_guarded must
        // return false as it does for the failures.
        QTest::newRow("a cancelled read") << "cancelled"
                                          << "";
    }

    void boundary_shows_the_wait_cursor_while_its_body_runs() {
        QFETCH(QString, ending);
        QFETCH(QString, error);
        ScriptedWindow window;
        const CursorWatch watch(*window.prompts);
        // Starts as NONE, so a body that was never run fails the comparison with WAIT. The body
        // stores the cursor before it throws, which gives each row a value.
        int in_body = NONE;
        const bool ended = run_guarded(window->prompts(), window.window.get(), "Prefix: ", [&] {
            in_body = shown_cursor();
            if (ending == "failure") throw Failure(QStringLiteral("broken"));
            if (ending == "memory") throw std::bad_alloc();
            if (ending == "exception") throw std::runtime_error("odd");
            if (ending == "cancelled") throw ReadCancelled();
        });
        // True is expected for the row "end" alone; each of the four exceptions must be caught
        // inside run_guarded and turned into false.
        QCOMPARE(ended, ending == "end");
        QCOMPARE(in_body, WAIT);
        QCOMPARE(shown_cursor(), NONE);
        QCOMPARE(window.prompts->messages("critical"),
                 error.isEmpty() ? QStringList() : QStringList{error});
        // The error dialog comes after the wait cursor has gone.
        QCOMPARE(watch.dialogs, error.isEmpty() ? QStringList() : QStringList{"critical -1"});
    }

    // A question or a success dialog inside a core shows the normal cursor; the wait cursor comes
    // back for the rest of the core, also inside a boundary within the boundary.
    void dialogs_inside_a_core_show_the_normal_cursor() {
        ScriptedWindow window;
        const CursorWatch watch(*window.prompts);
        QList<int> seen;
        // The cursor is noted four times: after the first dialog, at the start of the inner
        // boundary, after its question, and after the inner boundary has ended. If the inner end
        // took the outer cursor away too, the fourth value would be -1.
        run_guarded(window->prompts(), window.window.get(), {}, [&] {
            window->prompts().success(window.window.get(), QStringLiteral("half way"));
            seen << shown_cursor();
            run_guarded(window->prompts(), window.window.get(), {}, [&] {
                seen << shown_cursor();
                window->prompts().question(window.window.get(), QStringLiteral("Sure?"), {},
                                           QMessageBox::Yes, QMessageBox::Yes);
                seen << shown_cursor();
            });
            seen << shown_cursor();
        });
        QCOMPARE(seen, (QList<int>{WAIT, WAIT, WAIT, WAIT}));
        QCOMPARE(watch.dialogs, (QStringList{"information -1", "question -1"}));
    }

    void handlers_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QStringList>("dialogs");  // "{kind} {cursor}" as each opened
        QTest::addColumn<int>("while_reading");    // the cursor during the PDF reader's read
        // In the third column NONE also stands for a read callback that was never called, because
        // the test starts from that value.
        QTest::newRow("Load PDF") << "load" << QStringList{"open -1"} << WAIT;
        QTest::newRow("Load PDF of a broken file")
            << "load broken" << QStringList{"open -1", "critical -1"} << WAIT;
        QTest::newRow("Insert Image") << "image" << QStringList{"open -1", "integer -1"} << NONE;
        QTest::newRow("Merge All PDFs")
            << "merge" << QStringList{"save -1", "information -1"} << NONE;
    }

    void handlers() {
        QFETCH(QString, handler);
        QFETCH(QStringList, dialogs);
        QFETCH(int, while_reading);
        ScriptedWindow window;
        const CursorWatch watch(*window.prompts);
        int reading = NONE;
        // Stores the cursor at each call, so the value compared at the end is that of the last
        // one.
        window.prompts->while_reading = [&](int, int) {
            reading = shown_cursor();
            return true;
        };
        // The scripted answers are queued before the handler is called, because its dialogs take
        // them while it runs.
        if (handler == "load") {
            window.prompts->files.push_back({pdf_});
            window->load_pdf_text();
            QCOMPARE(window.status(), QStringLiteral("Loaded: ") + pdf_);
        } else if (handler == "load broken") {
            const QString broken = temp_.filePath(QStringLiteral("broken.pdf"));
            // The header looks like a PDF but no object follows, so the load has to end in the
            // error dialog that this row lists.
            write_bytes(broken, "%PDF-1.4\nnothing\n");
            window.prompts->files.push_back({broken});
            window->load_pdf_text();
        } else if (handler == "image") {
            window.prompts->files.push_back({picture_});
            window.prompts->integers.push_back(60);
            window->insert_image();
            QCOMPARE(window.status(), QStringLiteral("Image inserted: picture.png (60x40)"));
        } else {
            // The same file twice is a valid merge. An empty list afterwards shows that the
            // handler went through to its end, since it starts with two entries.
            window->merge_list->addItems({pdf_, pdf_});
            window.prompts->files.push_back({temp_.filePath(QStringLiteral("merged.pdf"))});
            window->merge_pdfs();
            QCOMPARE(window->merge_list->count(), 0);
        }
        QCOMPARE(watch.dialogs, dialogs);
        QCOMPARE(reading, while_reading);
        // Checked here while the window still exists; cleanup checks again once it has been
        // destroyed.
        QCOMPARE(shown_cursor(), NONE);
    }
};

// Creates the application object before the tests run, which windows, fonts and override cursors
// need. The .moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBusyCursor)
#include "test_busy_cursor.moc"
