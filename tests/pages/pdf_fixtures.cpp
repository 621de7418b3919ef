// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <stdexcept>

namespace vellumark::testing {

namespace {

// Each call builds a logger of its own, so discarding its three channels leaves qpdf's shared
// default logger as it was.
std::shared_ptr<QPDFLogger> silent_logger() {
    auto logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    return logger;
}

// Encodes a path as the file system's bytes for the narrow-string calls of qpdf and poppler. The
// result is a temporary: a c_str() taken from it lasts only to the end of that full expression.
std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

void write_text_pdf(const QString& path, const QStringList& texts) {
    {
        // The inner block ends the painting: the painter, declared last, is destroyed before the
        // writer it draws on, and the PDF is complete before the check below.
        QPdfWriter writer(path);
        // At 72 dots per inch one unit is one point, so the text at (72, 144) starts one inch
        // right of the origin with its baseline two inches down.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // The writer begins with a page already open. Three texts therefore need two calls,
            // and an empty list still gives one blank page.
            if (i > 0) writer.newPage();
            painter.drawText(72, 144, texts[i]);
        }
    }
    if (!QFile::exists(path)) throw std::runtime_error("fixture PDF not written");
}

void write_pageless_pdf(const QString& path) {
    QPDF pdf;
    pdf.setLogger(silent_logger());
    pdf.emptyPDF();
    // QPDFWriter keeps the name it is given until the write ends.
    const std::string file_name = native(path);
    QPDFWriter writer(pdf, file_name.c_str());
    writer.write();
}

namespace {

// The caller owns the document, which is null when loading fails. poppler takes the owner password
// first, so that one stays empty and `password` goes in as the user password.
std::unique_ptr<poppler::document> poppler_open(const QString& path, const QByteArray& password) {
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_file(native(path), std::string(), password.toStdString()));
}

// Replaces poppler's default handler, which prints to stderr. The setting is global to the
// process, and each function here that opens a file through poppler installs it first.
void ignore_poppler(const std::string&, void*) {}

}  // namespace

QStringList page_texts(const QString& path) {
    poppler::set_debug_error_function(ignore_poppler, nullptr);
    auto document = poppler_open(path, {});
    // Both tests are needed: an encrypted file whose password doesn't fit still loads as a
    // document, but a locked one.
    if (!document || document->is_locked()) throw std::runtime_error("poppler cannot open");
    QStringList texts;
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        // The byte array has no terminating zero, so its size must go along with the pointer.
        const poppler::byte_array utf8 = page->text().to_utf8();
        texts << QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed();
    }
    return texts;
}

bool poppler_opens_without_password(const QString& path) {
    poppler::set_debug_error_function(ignore_poppler, nullptr);
    auto document = poppler_open(path, {});
    return document && !document->is_locked();
}

int poppler_page_count(const QString& path, const QByteArray& password) {
    poppler::set_debug_error_function(ignore_poppler, nullptr);
    auto document = poppler_open(path, password);
    if (!document || document->is_locked()) return -1;
    return document->pages();
}

QpdfSnapshot qpdf_snapshot(const QString& path, const QByteArray& password) {
    QpdfSnapshot view;
    QPDF pdf;
    pdf.setLogger(silent_logger());
    try {
        pdf.processFile(native(path).c_str(), password.constData());
    } catch (const QPDFExc& error) {
        // Any other error leaves both `opened` and `password_refused` false, which tells a damaged
        // or missing file from a wrong password.
        view.password_refused = error.getErrorCode() == qpdf_e_password;
        return view;
    }
    view.opened = true;
    int permissions = 0;
    int version = 0;
    QPDF::encryption_method_e streams = QPDF::e_none;
    QPDF::encryption_method_e strings = QPDF::e_none;
    QPDF::encryption_method_e files = QPDF::e_none;
    view.encrypted = pdf.isEncrypted(view.revision, permissions, version, streams, strings, files);
    // Both methods must be AESv3; without encryption they keep their e_none start value and this
    // is false. The method for embedded files is not considered.
    view.aes_256 = streams == QPDF::e_aesv3 && strings == QPDF::e_aesv3;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        Pl_Buffer buffer("contents");
        try {
            page.pipeContents(&buffer);
        } catch (const std::exception&) {
            // Damaged content stays damaged in a copy; the page is there all the same.
            view.contents << QByteArray("undecodable");
            // The placeholder keeps the list aligned with the pages: with the second of three
            // damaged, `contents` still has three entries and `pages` is 3.
            continue;
        }
        auto data = buffer.getBufferSharedPointer();
        view.contents << QByteArray(reinterpret_cast<const char*>(data->getBuffer()),
                                    static_cast<qsizetype>(data->getSize()));
    }
    view.pages = static_cast<int>(view.contents.size());
    return view;
}

int qpdf_check(const QString& path, QString* output, const QString& password) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (program.isEmpty()) throw std::runtime_error("qpdf command not installed");
    QProcess process;
    // Merged, so that qpdf's error messages reach `output` too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("--check"), path};
    if (!password.isEmpty()) arguments << QStringLiteral("--password=") + password;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (output) *output = QString::fromUtf8(process.readAll());
    // A crash has no meaningful exit code and is reported as -1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList shown_texts(const ScriptedPrompts& prompts) {
    QStringList texts;
    for (const PromptCall& call : prompts.calls) {
        // Empty fields are added as well, so two calls always give ten entries.
        texts << call.title << call.label << call.folder << call.filter << call.preset.toString();
    }
    return texts;
}

void PagesFolders::start_run() {
    temp_root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_root_->isValid());
    // Qt looks up TMPDIR whenever it needs the temporary path, so folders made from here on, those
    // of start_case included, land inside this one.
    qputenv("TMPDIR", QFile::encodeName(temp_root_->path()));
}

void PagesFolders::start_case() {
    // The assignment destroys the previous case's folder object, which deletes that folder with
    // its files.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QStringList PagesFolders::files(const QString& folder) const {
    return QDir(folder.isEmpty() ? dir_->path() : folder).entryList(QDir::Files, QDir::Name);
}

void PagesWindowFixture::start_case() {
    PagesFolders::start_case();
    // A failed QVERIFY in the base only returns from the base function, so the failure has to be
    // asked for before a window is built.
    if (QTest::currentTestFailed()) return;
    auto prompts = std::make_unique<ObservedPrompts>();
    // Taken before the move below empties `prompts`; scripted() goes through this pointer.
    prompts_ = prompts.get();
    app_ = std::make_unique<PDFEditorApp>(QStringList(), std::move(prompts));
}

void PagesWindowFixture::end_case() {
    // Checked before the reset, because the prompts were handed over to the window.
    QVERIFY2(scripted().unanswered.isEmpty(),
             qPrintable(scripted().unanswered.join(QLatin1Char(' '))));
    app_.reset();
}

int PagesWindowFixture::tab_index(const QString& text) const {
    int index = -1;
    for (int i = 0; i < app_->tabs->count(); ++i) {
        // No early exit, so a later match wins: captions a, b, a give 2 for "a".
        if (app_->tabs->tabText(i) == text) index = i;
    }
    return index;
}

}  // namespace vellumark::testing
