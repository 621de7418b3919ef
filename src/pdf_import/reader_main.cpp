// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-reader: reads one PDF for the window and sends what it read over standard output.
// The window starts it with an address-space limit and kills it on Cancel; whatever a PDF does
// to the libraries here cannot take the window with it. Usage:
//   vellumark-reader layout|plain|png|text [--share=index/count] <pdf> [engine module folder...]
// where the share (layout only) names the pages this reader takes of those of the PDF.
#include "common/failure.h"
#include "common/pdf_text.h"
#include "convert/pdf_pages.h"
#include "pdf_import/engine_loader.h"
#include "pdf_import/failure_reason.h"
#include "pdf_import/layout_engine.h"
#include "pdf_import/plain_import.h"
#include "pdf_import/reader_protocol.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>
#include <new>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <unistd.h>

using namespace vellumark;

namespace {

// Starts the processor-time budget of one step (opening, one page) anew. Its end is SIGPROF,
// whose default action ends the reader.
void start_step() {
    itimerval budget{};
    budget.it_value.tv_sec = reader_page_cpu_seconds();
    ::setitimer(ITIMER_PROF, &budget, nullptr);
}

// The pipe to the window. Messages go out whole and at once: the window shows progress as
// pages arrive.
class Channel {
public:
    explicit Channel(int fd) {
        if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered)) std::_Exit(2);
        out_.setDevice(&file_);
    }

    template <typename... Values>
    void send(ReaderMessage kind, const Values&... values) {
        send_written(kind, [&](QDataStream& body) { ((body << values), ...); });
    }

    // A message whose body `write` writes.
    template <typename Write>
    void send_written(ReaderMessage kind, const Write& write) {
        QByteArray body;
        QDataStream body_stream(&body, QIODevice::WriteOnly);
        write(body_stream);
        out_ << quint8(kind) << body;
        // The window has gone (a closed pipe): nothing is left to do.
        if (out_.status() != QDataStream::Ok) std::_Exit(1);
    }

private:
    QFile file_;
    QDataStream out_;
};

void read_layout(Channel& channel, const QString& path, const QStringList& engine_folders,
                 PageShare share) {
    LayoutEngine* engine = load_layout_engine(engine_folders);
    if (!engine) throw Failure(QStringLiteral("the layout engine module cannot be loaded"));
    const std::unique_ptr<LayoutDocument> document = engine->open(path);
    const int pages = document->page_count();
    channel.send(ReaderMessage::Pages, qint32(pages), QString());
    KeptImages sent;
    for (int index = share.index; index < pages; index += share.count) {
        start_step();
        const StructuredPage page = document->page(index);
        channel.send_written(ReaderMessage::Page,
                             [&](QDataStream& body) { write_page(body, page, sent); });
    }
}

void read_plain(Channel& channel, const QString& path) {
    const std::unique_ptr<PlainPageSource> source = open_plain_pages(path);
    const int pages = source->page_count();
    channel.send(ReaderMessage::Pages, qint32(pages), source->image_source_failure());
    KeptImages sent;
    for (int index = 0; index < pages; ++index) {
        start_step();
        const PlainPage page = source->next_page();
        channel.send_written(ReaderMessage::Page,
                             [&](QDataStream& body) { write_page(body, page, sent); });
    }
}

void read_png(Channel& channel, const QString& path) {
    const PageRenderer renderer(path);
    const int pages = renderer.page_count();
    channel.send(ReaderMessage::Pages, qint32(pages), QString());
    start_step();
    // The budget of a step covers the encodings that run beside the page's rendering.
    renderer.render_each_as_png([&](const QByteArray& png) {
        channel.send(ReaderMessage::Page, png);
        start_step();
    });
}

void read_text(Channel& channel, const QString& path) {
    const PdfTextDocument text(path);
    const int pages = text.page_count();
    channel.send(ReaderMessage::Pages, qint32(pages), QString());
    for (int index = 0; index < pages; ++index) {
        start_step();
        channel.send(ReaderMessage::Page, text.page_text(index));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Ends with the window, also when the window was started without the limits of QProcess.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 1;
    // Standard output becomes the pipe of messages alone; what the libraries print goes to
    // standard error.
    const int pipe_fd = ::dup(STDOUT_FILENO);
    if (pipe_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 2;

    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    PageShare share;
    if (arguments.size() > 2 && arguments[2].startsWith(u'-')) {
        const std::optional<PageShare> chosen = page_share(arguments.takeAt(2));
        // An option it does not know: the usage.
        if (!chosen) arguments.clear();
        share = chosen.value_or(share);
    }
    if (arguments.size() < 3) {
        std::fputs(
            "usage: vellumark-reader layout|plain|png|text [--share=index/count] <pdf> "
            "[engine folder...]\n",
            stderr);
        return 2;
    }
    const QString job = arguments[1];
    const QString path = arguments[2];
    Channel channel(pipe_fd);
    try {
        start_step();
        if (job == read_job_name(ReadJob::Layout)) {
            read_layout(channel, path, arguments.mid(3), share);
        } else if (job == read_job_name(ReadJob::Plain)) {
            read_plain(channel, path);
        } else if (job == read_job_name(ReadJob::Png)) {
            read_png(channel, path);
        } else if (job == read_job_name(ReadJob::Text)) {
            read_text(channel, path);
        } else {
            throw Failure(QStringLiteral("unknown read %1").arg(job));
        }
        channel.send(ReaderMessage::Done);
    } catch (const std::bad_alloc&) {
        // At the limit, even a message may not fit.
        std::_Exit(READER_OUT_OF_MEMORY);
    } catch (const std::exception& error) {
        channel.send(ReaderMessage::Failed, failure_reason(error));
    }
    return 0;
}
