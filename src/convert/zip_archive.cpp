// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/zip_archive.h"

#include "common/failure.h"

#include <zip.h>

#include <cstdio>
#include <memory>

namespace vellumark {

namespace {

// Reads entries from a zip archive held in memory and builds new archives in memory, both through
// libzip. A ZipReader opens its archive once in the constructor, and contains and read then look
// names up in it, ignoring case. build_zip adds its entries to an archive over a growing buffer,
// closes it to produce the zip, and reads the buffer back. Failures of libzip are turned into
// Failure with its own message, taken from the error object, archive, file or source that the
// failing call reported to.
QString error_text(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

// Releases the message text that libzip may attach to the error. error_text copies it into a
// QString, so a Failure thrown while the guard is alive keeps its message.
struct ZipErrorGuard {
    zip_error_t error;
    ZipErrorGuard() { zip_error_init(&error); }
    ~ZipErrorGuard() { zip_error_fini(&error); }
};

// Lets a unique_ptr close the entry on every way out of ZipReader::read, exceptions included.
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

ZipReader::ZipReader(const QByteArray& bytes, const QString& origin)
    : bytes_(bytes), origin_(origin) {
    ZipErrorGuard guard;
    // The 0 tells libzip not to free the bytes; it reads them in place, so bytes_ must keep its
    // storage unchanged for as long as zip_ is open.
    zip_source_t* source = zip_source_buffer_create(
        bytes_.constData(), static_cast<zip_uint64_t>(bytes_.size()), 0, &guard.error);
    if (!source) {
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(origin_, error_text(&guard.error)));
    }
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &guard.error);
    if (!zip_) {
        // libzip takes over the source only when opening succeeds, so after a failure it is still
        // ours to free.
        zip_source_free(source);
        const QString reason = zip_error_code_zip(&guard.error) == ZIP_ER_NOZIP
                                   ? QStringLiteral("it is not a zip archive")
                                   : error_text(&guard.error);
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(origin_, reason));
    }
}

ZipReader::~ZipReader() {
    // Nothing was changed, so the archive is discarded, not closed; this releases the source as
    // well.
    if (zip_) zip_discard(zip_);
}

bool ZipReader::contains(const QString& name) const {
    return zip_name_locate(zip_, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

// Unpacks one entry in pieces of 64 KB. The limit is tested before a piece is appended, so the
// result never exceeds max_bytes, and an entry of exactly that size is accepted.
QByteArray ZipReader::read(const QString& name, qint64 max_bytes) const {
    const zip_int64_t index = zip_name_locate(zip_, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        throw Failure(QStringLiteral("Cannot read %1: it holds no %2").arg(origin_, name));
    }
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        throw Failure(QStringLiteral("Cannot read %2 in %1: %3")
                          .arg(origin_, name, QString::fromUtf8(zip_strerror(zip_))));
    }
    QByteArray data;
    char chunk[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            throw Failure(
                QStringLiteral("Cannot read %2 in %1: %3")
                    .arg(origin_, name, QString::fromUtf8(zip_file_strerror(file.get()))));
        }
        if (got == 0) break;
        // The size in the archive's directory may lie, so the bytes themselves are counted.
        if (data.size() + got > max_bytes) {
            // The shift turns bytes into whole megabytes, rounded down: 52428800 is shown as 50.
            throw Failure(QStringLiteral("Cannot read %2 in %1: it unpacks to more than %3 MB")
                              .arg(origin_, name, QString::number(max_bytes >> 20)));
        }
        data.append(chunk, static_cast<qsizetype>(got));
    }
    return data;
}

// Zips the entries in list order; a later entry with the name of an earlier one replaces it,
// through ZIP_FL_OVERWRITE.
QByteArray build_zip(const QList<ZipEntry>& entries) {
    const auto fail = [](const QString& reason) {
        return Failure(QStringLiteral("Cannot build the zip archive: %1").arg(reason));
    };
    ZipErrorGuard guard;
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &guard.error);
    if (!buffer) throw fail(error_text(&guard.error));
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &guard.error);
    if (!archive) {
        zip_source_free(buffer);
        throw fail(error_text(&guard.error));
    }
    // The buffer must outlive the archive: closing the archive writes the zip into it.
    zip_source_keep(buffer);
    // Drops the extra reference on each return or throw from here on; the archive's own reference
    // goes with zip_close or zip_discard.
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> buffer_owner(buffer,
                                                                                 zip_source_free);

    for (const ZipEntry& entry : entries) {
        // The source points at the entry's bytes without copying them. They are read only in
        // zip_close, so `entries` must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.data.constData(),
                                               static_cast<zip_uint64_t>(entry.data.size()), 0);
        const zip_int64_t index = data ? zip_file_add(archive, entry.name.toUtf8().constData(),
                                                      data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                       : -1;
        if (index < 0) {
            // A source that was not added still belongs to the caller; once added, it belongs to
            // the archive.
            if (data) zip_source_free(data);
            // The text belongs to the archive, so it is copied before zip_discard frees it.
            const QString reason = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            throw fail(reason);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    // The compression and writing happen here, so trouble with any entry's data may first show
    // now. A failed close leaves the archive open, hence the discard.
    if (zip_close(archive) != 0) {
        const QString reason = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw fail(reason);
    }

    // The finished zip now lies in the buffer source, which is opened like a file and read from
    // its start.
    if (zip_source_open(buffer) != 0) throw fail(error_text(zip_source_error(buffer)));
    QByteArray bytes;
    char chunk[65536];
    zip_int64_t got = 0;
    // Zero ends the data and a negative count is an error, so `got` is examined again after the
    // loop; otherwise a partial archive would be returned.
    while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0) {
        bytes.append(chunk, static_cast<qsizetype>(got));
    }
    zip_source_close(buffer);
    if (got < 0) throw fail(error_text(zip_source_error(buffer)));
    return bytes;
}

}  // namespace vellumark
