// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/pdf_images.h"
#include "pdf_import/structured_text.h"

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>

namespace vellumark {

// What passes between the window and vellumark-reader. The reader reads a PDF and sends values;
// the window applies every rule to them. Each message is a kind and a body, both written with
// QDataStream, so that a message that has arrived only in part is told apart from a whole one.

// The reads the reader does, named on its command line.
enum class ReadJob { Layout, Plain, Png, Text };
QString read_job_name(ReadJob job);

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

// The image files that one plain read has sent, as both ends keep them: producers draw one logo
// or photo on many pages, and its bytes cross the pipe once, then by number. The reader numbers
// what it sends anew; both ends keep the files sent last while they take no more than
// MOST_BYTES together, so that a number stands for the same bytes at both ends.
class RepeatedImages {
public:
    // The number of the kept file whose data `bytes` shares (a copy of the reader's own); -1
    // when there is none.
    qint32 number_of(const QByteArray& bytes) const;
    // The kept file of that number; nullptr when there is none.
    const QByteArray* bytes_of(qint32 number) const;
    // Numbers `bytes`, sent anew, and keeps them unless they alone take more than MOST_BYTES.
    void keep(const QByteArray& bytes);

private:
    static constexpr qint64 MOST_BYTES = qint64(16) << 20;
    struct Kept {
        qint32 number;
        QByteArray bytes;
    };
    std::deque<Kept> kept_;               // oldest, and lowest number, first
    QHash<const char*, qint32> numbers_;  // of kept_, by their data
    qint32 next_ = 0;
    qint64 kept_bytes_ = 0;
};

// A plain page as it crosses the pipe, with the files of the read so far.
struct PlainPageOut {
    const PlainPage& page;
    RepeatedImages& sent;
};
struct PlainPageIn {
    PlainPage& page;
    RepeatedImages& received;
};

QDataStream& operator<<(QDataStream& out, const StructuredPage& page);
QDataStream& operator>>(QDataStream& in, StructuredPage& page);
QDataStream& operator<<(QDataStream& out, const PlainPageOut& page);
// A number that names no kept file leaves the stream's status at ReadCorruptData.
QDataStream& operator>>(QDataStream& in, PlainPageIn page);

// The value of a message's body.
template <typename T>
T decoded(const QByteArray& body) {
    T value{};
    QDataStream in(body);
    in >> value;
    return value;
}

}  // namespace vellumark
