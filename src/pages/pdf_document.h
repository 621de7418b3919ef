// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPDF;

namespace vellumark {

class SafeOutput;

// A PDF document held by qpdf: a file opened for reading, or a new document that pages are copied
// into. qpdf reads page data lazily, so a document that pages were copied into keeps its sources
// open until it is destroyed (or is spilled to a temporary file); since writing goes to a
// temporary file that replaces the target only when complete, the target may be one of the
// sources. qpdf's warnings never reach standard error; a file that gives an unreasonable number
// of them is refused. Every failure is a Failure naming the file.
class PdfDocument {
public:
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Opens a file. A file that needs a password is a failure.
    static std::shared_ptr<PdfDocument> open(const QString& path);
    // Opens a file with a password, which is ignored when the file is not encrypted. The typed
    // text is tried as UTF-8, then in the other forms a writer may have used for it (SASLprep,
    // single-byte encodings); a file that opens without a password opens whatever is typed. A
    // password that opens nothing is a failure.
    static std::shared_ptr<PdfDocument> open(const QString& path, const QString& password);
    // A new document with no pages.
    static std::shared_ptr<PdfDocument> create_empty();

    int page_count() const;

    // Appends copies of the pages `first` to `last` of `source` (0-based, both included) at the
    // end, with their annotations and form fields. An empty range appends nothing.
    void append_pages(const std::shared_ptr<PdfDocument>& source, int first, int last);
    void append_all_pages(const std::shared_ptr<PdfDocument>& source);

    // Makes this document what appending all its pages to an empty one would make, without
    // copying them: a new catalog that names the pages, in one flat list each holding what it
    // inherited, and the form; a trailer without the document information. Nothing else of the
    // file is written from then on. Changes this document only, not its file.
    void keep_pages_alone();

    // Where pages share a resource dictionary (one for the whole file, as some writers make
    // it), gives each page resources of its own that name only the fonts and images its content
    // uses, as qpdf's own splitting does, so that a page copied alone carries nothing else. A
    // page whose content cannot be read keeps them all. Changes this document only, not its file.
    void keep_only_used_resources();

    // This document written to an unnamed temporary file and opened from there: the same pages
    // holding one open file instead of one per source, so that the sources may be closed. The
    // file goes when the returned document does, however the program ends; nothing is written
    // unless the sources are still the files that were opened.
    std::shared_ptr<PdfDocument> spilled() const;

    // Writes the whole document to `path`, unencrypted. Nothing appears at `path` unless the whole
    // document has been written; an existing file there is replaced.
    void write(const QString& path);
    // As write(), but the file is returned complete and not yet committed, for a caller that
    // commits several together (SafeOutputBatch).
    std::unique_ptr<SafeOutput> written(const QString& path);
    // As write(), encrypted with AES-256 (R6): `password` is the user and the owner password, all
    // permissions are granted.
    void write_protected(const QString& path, const QString& password);

private:
    class QuietLog;
    // What tells a file apart from the one that was opened: qpdf reads it lazily, so a file
    // truncated or replaced while open would otherwise give blank or foreign pages.
    struct FileIdentity {
        unsigned long long device = 0, inode = 0;
        long long size = 0, modified_ns = 0;
        // Spelled out: the fuzzing build compiles qpdf's users as C++17.
        bool operator!=(const FileIdentity& other) const {
            return device != other.device || inode != other.inode || size != other.size ||
                   modified_ns != other.modified_ns;
        }
    };
    static FileIdentity identity_of(const QString& path);

    PdfDocument(QString description, std::shared_ptr<QuietLog> log, std::shared_ptr<QPDF> pdf,
                std::optional<FileIdentity> file = std::nullopt);
    // push_inherited_attributes (inherited_attributes.h) for this document, once.
    void push_inherited_attributes();
    std::unique_ptr<SafeOutput> write_to(const QString& path, const QByteArray* password);
    // Throws Failure "{path} changed while it was open" when a file this document reads from is
    // no longer the one that was opened.
    void require_unchanged_sources() const;

    QString description_;
    std::shared_ptr<QuietLog> log_;
    std::shared_ptr<QPDF> pdf_;
    std::optional<FileIdentity> file_;  // of an opened file
    std::vector<std::shared_ptr<PdfDocument>> sources_;
    bool attributes_pushed_ = false;
};

}  // namespace vellumark
