// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/pdf_document.h"

#include "common/failure.h"
#include "common/input_file.h"
#include "common/safe_output.h"
#include "common/safe_output_pipeline.h"
#include "pages/cached_file_input.h"
#include "pages/inherited_attributes.h"
#include "pages/password_bytes.h"
#include "pages/unused_resources.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <qpdf/FileInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_StdioFile.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>

namespace vellumark {

namespace {

// Some damaged files make qpdf's recovery report millions of warnings, costing minutes and
// gigabytes; far fewer already mean the file is not worth recovering.
constexpr std::size_t MAX_WARNINGS = 10000;

class TooManyWarnings : public std::runtime_error {
public:
    TooManyWarnings() : std::runtime_error("too many warnings") {}
};

// Takes qpdf's warning text, one line per warning, and drops it; past the limit it ends what
// qpdf is doing by throwing through it.
class WarningCounter final : public Pipeline {
public:
    WarningCounter() : Pipeline("warnings", nullptr) {}
    void write(unsigned char const* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            if (data[i] == '\n' && ++lines_ > MAX_WARNINGS) throw TooManyWarnings();
        }
    }
    void finish() override {}

private:
    std::size_t lines_ = 0;
};

QString text_of(const std::string& text) { return QString::fromStdString(text); }

// Runs a qpdf step and turns whatever it throws into a Failure "{context}: {reason}".
// `detail_only` drops qpdf's own file name from its messages where `context` names the file.
template <typename Step>
auto translated(const QString& context, bool detail_only, Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const Failure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const TooManyWarnings&) {
        throw Failure(QStringLiteral("%1: too many errors in the PDF data").arg(context));
    } catch (const QPDFExc& error) {
        throw Failure(QStringLiteral("%1: %2").arg(
            context, text_of(detail_only ? error.getMessageDetail() : error.what())));
    } catch (const QPDFSystemError& error) {
        throw Failure(QStringLiteral("%1: %2").arg(
            context, QString::fromLocal8Bit(std::strerror(error.getErrno()))));
    } catch (const std::exception& error) {
        throw Failure(QStringLiteral("%1: %2").arg(context, text_of(error.what())));
    }
}

QString open_context(const QString& path) { return QStringLiteral("Cannot open %1").arg(path); }

// A file of this user's alone in the temporary folder, without a name, so that it is gone once
// closed, whatever ends the program. Throws Failure "{context}: {reason}".
std::FILE* unnamed_temporary_file(const QString& context) {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    int descriptor = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        QByteArray name = folder + "/vellumark-XXXXXX";
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) ::unlink(name.constData());
    }
    std::FILE* file = descriptor < 0 ? nullptr : ::fdopen(descriptor, "w+b");
    if (file == nullptr) {
        const int error = errno;
        if (descriptor >= 0) ::close(descriptor);
        throw Failure(
            QStringLiteral("%1: %2").arg(context, QString::fromLocal8Bit(std::strerror(error))));
    }
    return file;
}

}  // namespace

class PdfDocument::QuietLog {
public:
    QuietLog() : logger(QPDFLogger::create()) {
        logger->setInfo(logger->discard());
        logger->setError(logger->discard());
        logger->setWarn(std::make_shared<WarningCounter>());
    }
    std::shared_ptr<QPDFLogger> logger;
};

namespace {

struct Opened {
    std::shared_ptr<QPDF> pdf;
    bool wrong_password = false;
};

// One attempt at opening `path`; a refused password is an answer, not a failure.
template <typename Log>
Opened try_open(const QString& path, const std::shared_ptr<Log>& log, const char* password) {
    auto pdf = QPDF::create();
    pdf->setLogger(log->logger);
    try {
        pdf->processInputSource(
            std::make_shared<CachedFileInput>(QFile::encodeName(path).toStdString()), password);
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() != qpdf_e_password) throw;
        return {nullptr, true};
    }
    return {std::move(pdf), false};
}

}  // namespace

PdfDocument::PdfDocument(QString description, std::shared_ptr<QuietLog> log,
                         std::shared_ptr<QPDF> pdf, std::optional<FileIdentity> file)
    : description_(std::move(description)),
      log_(std::move(log)),
      pdf_(std::move(pdf)),
      file_(file) {}

PdfDocument::FileIdentity PdfDocument::identity_of(const QString& path) {
    struct stat info {};
    // A file that is gone can be no longer the one that was opened: an identity of zeros.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {static_cast<unsigned long long>(info.st_dev),
            static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size),
            static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

void PdfDocument::require_unchanged_sources() const {
    auto check = [](const PdfDocument& document) {
        if (document.file_ && identity_of(document.description_) != *document.file_) {
            throw Failure(
                QStringLiteral("%1 changed while it was open").arg(document.description_));
        }
    };
    check(*this);
    for (const auto& source : sources_) check(*source);
}

PdfDocument::~PdfDocument() = default;

std::shared_ptr<PdfDocument> PdfDocument::open(const QString& path) {
    require_input_file(path);
    const FileIdentity file = identity_of(path);
    auto log = std::make_shared<QuietLog>();
    Opened opened = translated(open_context(path), true, [&] { return try_open(path, log, ""); });
    if (opened.wrong_password) {
        throw password_protected_pdf(path);
    }
    return std::shared_ptr<PdfDocument>(new PdfDocument(path, std::move(log), opened.pdf, file));
}

std::shared_ptr<PdfDocument> PdfDocument::open(const QString& path, const QString& password) {
    require_input_file(path);
    const FileIdentity file = identity_of(path);
    std::vector<std::string> candidates = password_candidates(password);
    // A file that opens without a password is no secret; what is typed must not stop its copy.
    candidates.emplace_back();
    for (const std::string& candidate : candidates) {
        auto log = std::make_shared<QuietLog>();
        Opened opened = translated(open_context(path), true,
                                   [&] { return try_open(path, log, candidate.c_str()); });
        if (!opened.wrong_password) {
            return std::shared_ptr<PdfDocument>(
                new PdfDocument(path, std::move(log), opened.pdf, file));
        }
    }
    throw Failure(QStringLiteral("%1: invalid password").arg(open_context(path)));
}

std::shared_ptr<PdfDocument> PdfDocument::create_empty() {
    auto log = std::make_shared<QuietLog>();
    auto pdf = translated(QStringLiteral("Cannot create a PDF document"), false, [&] {
        auto created = QPDF::create();
        created->setLogger(log->logger);
        created->emptyPDF();
        return created;
    });
    return std::shared_ptr<PdfDocument>(
        new PdfDocument(QStringLiteral("new document"), std::move(log), std::move(pdf)));
}

int PdfDocument::page_count() const {
    return translated(QStringLiteral("Cannot read the pages of %1").arg(description_), true,
                      [&] { return static_cast<int>(pdf_->getAllPages().size()); });
}

void PdfDocument::append_pages(const std::shared_ptr<PdfDocument>& source, int first, int last) {
    if (first > last) return;
    translated(QStringLiteral("Cannot copy the pages of %1").arg(source->description_), true, [&] {
        const std::vector<QPDFObjectHandle>& from = source->pdf_->getAllPages();
        if (first < 0 || static_cast<std::size_t>(last) >= from.size()) {
            throw std::out_of_range("no such page");
        }
        // What QPDF::addPage does with another document's page, but for qpdf's own preparation of
        // that document, which resolves every object in it first.
        source->push_inherited_attributes();
        QPDFPageDocumentHelper pages(*pdf_);
        QPDFAcroFormDocumentHelper to_forms(*pdf_);
        QPDFAcroFormDocumentHelper from_forms(*source->pdf_);
        const bool forms = from_forms.hasAcroForm();
        for (int index = first; index <= last; ++index) {
            const QPDFObjectHandle& page = from[static_cast<std::size_t>(index)];
            pages.addPage(QPDFPageObjectHelper(pdf_->copyForeignObject(page)), false);
            // Without this the copied widgets would still point into the source's form.
            if (forms) {
                to_forms.fixCopiedAnnotations(pdf_->getAllPages().back(), page, from_forms);
            }
        }
    });
    sources_.push_back(source);
}

void PdfDocument::append_all_pages(const std::shared_ptr<PdfDocument>& source) {
    append_pages(source, 0, source->page_count() - 1);
}

void PdfDocument::push_inherited_attributes() {
    if (attributes_pushed_) return;
    vellumark::push_inherited_attributes(*pdf_);
    attributes_pushed_ = true;
}

void PdfDocument::keep_pages_alone() {
    translated(QStringLiteral("Cannot copy the pages of %1").arg(description_), true, [&] {
        // As QPDF::addPage prepares a page that it copies, and as it flattens the tree it adds to.
        push_inherited_attributes();
        const std::vector<QPDFObjectHandle>& pages = pdf_->getAllPages();
        // The catalog and the tree's root are rewritten rather than made anew: qpdf resolves
        // every object of a file before it numbers the first new one.
        QPDFObjectHandle catalog = pdf_->getRoot();
        QPDFObjectHandle tree = catalog.getKey("/Pages");
        if (tree.isDictionary() && tree.isIndirect()) {
            for (const std::string& key : tree.getKeys()) tree.removeKey(key);
        } else {
            tree = pdf_->makeIndirectObject(QPDFObjectHandle::newDictionary());
            catalog.replaceKey("/Pages", tree);
        }
        tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
        tree.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
        tree.replaceKey("/Count",
                        QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
        for (QPDFObjectHandle page : pages) page.replaceKey("/Parent", tree);

        for (const std::string& key : catalog.getKeys()) {
            if (key != "/Pages" && key != "/AcroForm") catalog.removeKey(key);
        }
        catalog.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
        if (!catalog.getKey("/AcroForm").isDictionary()) catalog.removeKey("/AcroForm");
        pdf_->getTrailer().removeKey("/Info");
        pdf_->updateAllPagesCache();
    });
}

namespace {

// Whether two pages, or two form images on them, share a resource dictionary or its /XObject
// dictionary: only then can a page's resources name what its content does not use, and reading
// every content stream to find out is worth its cost.
bool shares_resources(const std::vector<QPDFObjectHandle>& pages) {
    std::set<QPDFObjGen> resources_seen;
    std::set<QPDFObjGen> nodes_seen;
    std::vector<QPDFObjectHandle> queue(pages.begin(), pages.end());
    const auto seen_before = [&](const QPDFObjectHandle& object) {
        return object.isIndirect() && !resources_seen.insert(object.getObjGen()).second;
    };
    while (!queue.empty()) {
        QPDFObjectHandle node = queue.back();
        queue.pop_back();
        if (node.isIndirect() && !nodes_seen.insert(node.getObjGen()).second) continue;
        QPDFObjectHandle resources = (node.isStream() ? node.getDict() : node).getKey("/Resources");
        if (!resources.isDictionary()) continue;
        if (seen_before(resources)) return true;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (seen_before(xobjects)) return true;
        if (!xobjects.isDictionary()) continue;
        for (const std::string& name : xobjects.getKeys()) {
            QPDFObjectHandle xobject = xobjects.getKey(name);
            if (xobject.isFormXObject()) queue.push_back(xobject);
        }
    }
    return false;
}

}  // namespace

void PdfDocument::keep_only_used_resources() {
    translated(QStringLiteral("Cannot read the pages of %1").arg(description_), true, [&] {
        // Inherited resources become each page's own first, as copying a page makes them.
        push_inherited_attributes();
        if (shares_resources(pdf_->getAllPages())) {
            remove_unreferenced_resources(*pdf_);
        }
    });
}

std::shared_ptr<PdfDocument> PdfDocument::spilled() const {
    const QString description = QStringLiteral("a temporary copy of merged pages");
    const QString context = QStringLiteral("Cannot write %1").arg(description);
    require_unchanged_sources();
    std::FILE* file = unnamed_temporary_file(context);
    // From here the input source owns the file and closes it.
    auto input = std::make_shared<FileInputSource>(description.toUtf8().constData(), file, true);
    translated(context, false, [&] {
        Pl_StdioFile pipeline("temporary file", file);
        QPDFWriter writer(*pdf_);
        writer.setOutputPipeline(&pipeline);
        // Streams as they are: the final write filters them as it would have without the copy.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        if (std::fflush(file) != 0 || std::ferror(file) != 0) {
            throw QPDFSystemError("write", errno);
        }
    });
    require_unchanged_sources();
    auto log = std::make_shared<QuietLog>();
    auto pdf = translated(context, false, [&] {
        input->seek(0, SEEK_SET);
        auto reopened = QPDF::create();
        reopened->setLogger(log->logger);
        reopened->processInputSource(input);
        return reopened;
    });
    return std::shared_ptr<PdfDocument>(new PdfDocument(description, std::move(log), pdf));
}

void PdfDocument::write(const QString& path) { write_to(path, nullptr)->commit(); }

std::unique_ptr<SafeOutput> PdfDocument::written(const QString& path) {
    return write_to(path, nullptr);
}

void PdfDocument::write_protected(const QString& path, const QString& password) {
    const QByteArray bytes = password.toUtf8();
    write_to(path, &bytes)->commit();
}

std::unique_ptr<SafeOutput> PdfDocument::write_to(const QString& path, const QByteArray* password) {
    require_unchanged_sources();
    auto output = std::make_unique<SafeOutput>(path);
    SafeOutputPipeline pipeline(*output);
    translated(QStringLiteral("Cannot write %1").arg(path), false, [&] {
        QPDFWriter writer(*pdf_);
        writer.setOutputPipeline(&pipeline);
        // An opened file's own encryption is never kept: the output is plain or has its own.
        writer.setPreserveEncryption(false);
        if (password) {
            writer.setR6EncryptionParameters(password->constData(), password->constData(), true,
                                             true, true, true, true, true, qpdf_r3p_full, true);
        }
        writer.write();
    });
    // The write read the sources once more; a change meanwhile must not be published either.
    require_unchanged_sources();
    return output;
}

}  // namespace vellumark
