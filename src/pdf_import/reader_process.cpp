// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/reader_process.h"

#include "common/failure.h"
#include "common/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// AddressSanitizer reserves terabytes of address space for its shadow memory: under a limit on
// the address space a sanitized reader could not even start, so such builds go without it.
#if defined(__SANITIZE_ADDRESS__)
#define VELLUMARK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLUMARK_ADDRESS_SANITIZER 1
#endif
#endif

namespace vellumark {

namespace {

const QString READER_FILE_NAME = QStringLiteral("vellumark-reader");
// How long one wait for the reader lasts before the window repaints and looks at Cancel.
constexpr int WAIT_SLICE_MS = 50;
// What the pipe from the reader holds, pages of text by the dozen: the reader reads on while the
// window builds and lays out what came, instead of waiting after the first 64 KiB. A mebibyte is
// what the system grants without privileges; where it grants less, the default stays.
constexpr int READER_PIPE_BYTES = 1 << 20;

// Readers yield the processor to the window, which builds what they read as it comes and must
// repaint meanwhile: the readers take what the window leaves.
constexpr int READER_NICENESS = 5;

QString signal_name(int signal) {
    if (const char* abbreviation = sigabbrev_np(signal)) {
        return QStringLiteral("SIG") + QString::fromLatin1(abbreviation);
    }
    return QStringLiteral("signal %1").arg(signal);
}

}  // namespace

QString reader_program() {
    for (const QString& folder : engine_module_folders()) {
        const QString candidate = QDir(folder).filePath(READER_FILE_NAME);
        if (QFileInfo(candidate).isExecutable()) return candidate;
    }
#ifdef VELLUMARK_BUILD_READER
    if (QFileInfo(QStringLiteral(VELLUMARK_BUILD_READER)).isExecutable()) {
        return QStringLiteral(VELLUMARK_BUILD_READER);
    }
#endif
    return {};
}

qint64 reader_memory_limit(int readers) {
    constexpr qint64 most = qint64(2) << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return most;
    return std::min(most, qint64(pages) * page_size / 2 / std::max(readers, 1));
}

PdfReaderProcess::PdfReaderProcess(ReadJob job, const QString& pdf_path, ReadProgress& progress,
                                   const QStringList& engine_folders, PageShare share)
    : progress_(&progress) {
    const QString program = reader_program();
    if (program.isEmpty()) {
        throw Failure(QStringLiteral("Cannot find the PDF reader %1").arg(READER_FILE_NAME));
    }
    const rlim_t limit = static_cast<rlim_t>(reader_memory_limit(share.count));
    // Runs in the child between fork and exec: only system calls.
    process_.setChildProcessModifier([limit] {
#ifndef VELLUMARK_ADDRESS_SANITIZER
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_AS, &bound);
#else
        (void)limit;
#endif
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setpriority(PRIO_PROCESS, 0, READER_NICENESS);
        // Standard output is the pipe to the window by now.
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, READER_PIPE_BYTES);
    });
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setProgram(program);
    QStringList arguments{read_job_name(job)};
    if (share.count > 1) arguments << page_share_argument(share);
    process_.setArguments(arguments + QStringList{pdf_path} + engine_folders);
    process_.start(QIODevice::ReadOnly);
    if (!process_.waitForStarted()) {
        throw Failure(QStringLiteral("Cannot start the PDF reader %1: %2")
                          .arg(program, process_.errorString()));
    }
}

PdfReaderProcess::~PdfReaderProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

void PdfReaderProcess::fail_ended() {
    process_.waitForFinished();
    if (process_.exitStatus() == QProcess::CrashExit && process_.exitCode() == SIGPROF) {
        throw Failure(QStringLiteral("the PDF reader gave up: a page took more than %1 s")
                          .arg(reader_page_cpu_seconds()));
    }
    if (process_.exitStatus() == QProcess::CrashExit) {
        // QProcess gives the signal that ended the child as its exit code.
        throw Failure(
            QStringLiteral("the PDF reader stopped: %1").arg(signal_name(process_.exitCode())));
    }
    if (process_.exitCode() == READER_OUT_OF_MEMORY) {
        throw Failure(QStringLiteral("the PDF reader ran out of memory"));
    }
    throw Failure(QStringLiteral("the PDF reader stopped with exit code %1 before it was done")
                      .arg(process_.exitCode()));
}

std::optional<PdfReaderProcess::Message> PdfReaderProcess::take_message() {
    if (process_.bytesAvailable() > 0) {
        if (taken_ > 0 && taken_ >= pending_.size() / 2) {
            pending_.remove(0, taken_);
            taken_ = 0;
        }
        pending_ += process_.readAll();
    }
    // As the reader's QDataStream writes them: the kind, then the body as a QByteArray, its
    // length in four bytes in front (all ones for a null one).
    constexpr qsizetype HEADER = 1 + 4;
    const qsizetype available = pending_.size() - taken_;
    if (available < HEADER) return std::nullopt;
    const auto* header = reinterpret_cast<const uchar*>(pending_.constData() + taken_);
    const quint32 length = qFromBigEndian<quint32>(header + 1);
    const qsizetype body_size = length == 0xffffffffu ? 0 : qsizetype(length);
    if (available - HEADER < body_size) return std::nullopt;
    Message message{static_cast<ReaderMessage>(header[0]),
                    pending_.mid(taken_ + HEADER, body_size)};
    taken_ += HEADER + body_size;
    return message;
}

PdfReaderProcess::Message PdfReaderProcess::next_message() {
    for (;;) {
        if (std::optional<Message> message = take_message()) {
            if (message->kind == ReaderMessage::Failed) {
                throw Failure(decoded<QString>(message->body));
            }
            return std::move(*message);
        }
        if (process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0) {
            fail_ended();
        }
        if (!progress_->update(done_, std::max(pages_, 0))) {
            process_.kill();
            process_.waitForFinished();
            throw ReadCancelled{};
        }
        if (process_.bytesAvailable() == 0 && !process_.waitForReadyRead(WAIT_SLICE_MS) &&
            process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0) {
            fail_ended();
        }
    }
}

int PdfReaderProcess::page_count() {
    if (pages_ >= 0) return pages_;
    const Message message = next_message();
    if (message.kind != ReaderMessage::Pages) {
        throw Failure(QStringLiteral("the PDF reader sent no page count"));
    }
    qint32 pages = 0;
    QDataStream in(message.body);
    in >> pages >> note_;
    pages_ = std::max(pages, 0);
    return pages_;
}

QString PdfReaderProcess::note() {
    page_count();
    return note_;
}

QByteArray PdfReaderProcess::next_page() {
    page_count();
    const Message message = next_message();
    if (message.kind != ReaderMessage::Page) {
        throw Failure(
            QStringLiteral("the PDF reader ended after %1 of %2 pages").arg(done_).arg(pages_));
    }
    ++done_;
    if (!progress_->update(done_, pages_)) {
        process_.kill();
        process_.waitForFinished();
        throw ReadCancelled{};
    }
    return message.body;
}

void PdfReaderProcess::finish() {
    const Message message = next_message();
    if (message.kind != ReaderMessage::Done) {
        throw Failure(QStringLiteral("the PDF reader sent more pages than it counted"));
    }
    process_.waitForFinished();
}

}  // namespace vellumark
