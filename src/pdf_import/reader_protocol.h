// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/kept_images.h"
#include "pdf_import/pdf_images.h"
#include "pdf_import/structured_text.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>

#include <optional>

namespace vellumark {

// What passes between the window and vellumark-reader. The reader reads a PDF and sends values;
// the window applies every rule to them. Each message is a kind and a body, both written with
// QDataStream, so that a message that has arrived only in part is told apart from a whole one.

// The reads the reader does, named on its command line.
enum class ReadJob { Layout, Plain, Png, Text };
QString read_job_name(ReadJob job);

// The pages of a layout read that one reader takes: index, index + count, index + 2 count, ...
// (from 0), so that readers side by side take turns and the window finds each next page at the
// front of a pipe. The count is 1 for a reader that reads every page.
struct PageShare {
    int index = 0;
    int count = 1;
};
// "--share=index/count", the reader's option before the PDF; parsed back by page_share().
QString page_share_argument(PageShare share);
std::optional<PageShare> page_share(const QString& argument);

enum class ReaderMessage : quint8 {
    Pages = 1,  // body: the page count, then a note (Plain: why the images cannot be read)
    Page,       // body: one page's values, by job
    Failed,     // body: the failure's description
    Done,
};

// The reader's exit code when it ran out of memory: its own allocations fail at the limit.
inline constexpr int READER_OUT_OF_MEMORY = 3;

// The processor time, in seconds, the reader may spend on opening the file and on each page: 60,
// or VELLUMARK_READER_PAGE_SECONDS when that is a positive number. A library caught in a loop
// that allocates nothing (poppler on some damaged content streams) is ended by SIGPROF then; an
// ordinary page takes well under a second. The reader inherits the window's environment, so
// both sides read the same figure.
int reader_page_cpu_seconds();

// One page as the plain import takes it: the text, and the images it draws unless the text is
// empty. `image_failure` says why the page's images stopped short, empty when they did not.
struct PlainPage {
    QString text;
    QList<PageImage> images;
    QString image_failure;
};

// One page of a read's pages, in order. An image that an earlier page of the read (or this one)
// brought goes by its number in `sent`, the table of what went before: the reader sends a
// picture that a book draws on 250 pages once, and the window holds one copy of it. The side
// that reads keeps its own table, which comes to hold the same.
void write_page(QDataStream& out, const StructuredPage& page, KeptImages& sent);
void read_page(QDataStream& in, StructuredPage& page, KeptImages& received);
void write_page(QDataStream& out, const PlainPage& page, KeptImages& sent);
void read_page(QDataStream& in, PlainPage& page, KeptImages& received);

// A page on its own, with a table of its own.
QDataStream& operator<<(QDataStream& out, const StructuredPage& page);
QDataStream& operator>>(QDataStream& in, StructuredPage& page);
QDataStream& operator<<(QDataStream& out, const PlainPage& page);
QDataStream& operator>>(QDataStream& in, PlainPage& page);

// The value of a message's body.
template <typename T>
T decoded(const QByteArray& body) {
    T value{};
    QDataStream in(body);
    in >> value;
    return value;
}

}  // namespace vellumark
