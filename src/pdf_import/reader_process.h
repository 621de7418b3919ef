// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/reader_protocol.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vellumark {

// How the window waits for a read: told how far the reader has come, while it waits, often
// enough to keep the window repainting. Answers false when the user cancelled.
class ReadProgress {
public:
    virtual ~ReadProgress() = default;
    // `done` of `total` pages read; `total` is 0 while the page count is not known yet.
    virtual bool update(int done, int total) = 0;
};

// Thrown when the user cancels a read. Not a failure: the operation ends as if its file dialog
// had been cancelled, without a dialog.
struct ReadCancelled {};

// Where vellumark-reader is: <libdir>/vellumark of an installed tree, beside the executable,
// or in the build tree. Empty when it is nowhere.
QString reader_program();

// The address-space limit of each of `readers` readers of one read side by side: 2 GiB, or less
// where the machine's memory is small, so that together they take at most half of it.
qint64 reader_memory_limit(int readers = 1);

// One run of vellumark-reader on one PDF. Starts the reader, bounded, and ends it when
// destroyed (a reader that still runs is killed). Every wait updates `progress`; Cancel kills the
// reader at once and throws ReadCancelled. A reader that reports a failure, dies, is killed or
// runs out of memory throws Failure with the reason.
class PdfReaderProcess {
public:
    // `share`: the pages of a layout read this reader takes, all by default.
    PdfReaderProcess(ReadJob job, const QString& pdf_path, ReadProgress& progress,
                     const QStringList& engine_folders = {}, PageShare share = {});
    ~PdfReaderProcess();
    PdfReaderProcess(const PdfReaderProcess&) = delete;
    PdfReaderProcess& operator=(const PdfReaderProcess&) = delete;

    // Waits for the page count. The note comes with it (Plain: why images cannot be read).
    int page_count();
    QString note();
    // Waits for the next page's values, in page order. Only after page_count().
    QByteArray next_page();
    // The pages received so far.
    int done() const { return done_; }
    // Waits until the reader has ended after its last page.
    void finish();
    // From now on the waits report to `progress` (which must outlive them).
    void set_progress(ReadProgress& progress) { progress_ = &progress; }

private:
    struct Message {
        ReaderMessage kind;
        QByteArray body;
    };
    Message next_message();
    // The first whole message of what has come, taken off it; none until one is whole.
    std::optional<Message> take_message();
    [[noreturn]] void fail_ended();

    QProcess process_;
    // What came from the reader and was not taken yet, from `taken_` on: read off the pipe in
    // whatever amounts have arrived, not message by message.
    QByteArray pending_;
    qsizetype taken_ = 0;
    ReadProgress* progress_;
    int pages_ = -1;
    int done_ = 0;
    QString note_;
};

}  // namespace vellumark
