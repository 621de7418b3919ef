// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one PDF operation of the program on one file through the window's own handler, its
// dialogs answered as a user would, and prints the outcome as one JSON line after "PROBE ", so
// that the corpus sweeps can run each (file, operation) in a process of its own under a time
// limit. The operations that write files then count the words of what they wrote with poppler
// and print that after "CHECK "; a count that never ends thus still shows how the operation
// ended.
//
// Usage: pdf_probe <operation> <file.pdf> [--password=TEXT] [--poppler-password=TEXT]
//                  [--no-word-count]
//   import-engine, import-plain  "Load PDF" with and without the layout engine; an import
//                through the engine counts how many of poppler's words the editor holds, and
//                how many of them in poppler's order
//   save-pdf   "Load PDF", then "Save as PDF" to saved.pdf beside the file
//   merge      the file merged with itself into merged.pdf beside it
//   split      every page into its own file beside it
//   range      pages 1-3 (as many as there are) into range.pdf beside it
//   protect    protected with --password, then the protected copy unlocked with it
//   unlock     unlocked with --password (any text when none is given)
//   png        every page as a PNG picture beside it
//   word       converted to a Word document beside it
// --password is what the user types; --poppler-password the form poppler needs to count the
// source's words where that is neither the typed text in UTF-8 nor in Latin-1.
#include "app/main_window.h"

#include "common/pdf_text.h"
#include "convert/docx.h"
#include "support/scripted_prompts.h"
#include "word_fidelity.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <poppler-document.h>
#include <poppler-page.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace vellumark;

namespace {

// Typed into the unlock field for a file that has no password; the handler must ignore it.
const QString ANY_PASSWORD = QStringLiteral("no-password-needed");
// Pages 1 to 3, fewer where the file has fewer.
const QString RANGE_TEXT = QStringLiteral("1-3");
constexpr int RANGE_LAST_PAGE = 3;

QStringList words_of(const QString& text) {
    static const QRegularExpression SPACE(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return text.split(SPACE, Qt::SkipEmptyParts);
}

void print_line(const char* tag, const QJsonObject& object) {
    const QByteArray line =
        QByteArray(tag) + ' ' + QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void ignore_poppler_message(const std::string&, void*) {}

// The text of each page, as poppler extracts it. A file that needs a password is opened with
// each of `passwords` in turn. Throws when poppler cannot open it.
QStringList page_texts(const QString& path, const QList<QByteArray>& passwords = {}) {
    QStringList texts;
    if (passwords.isEmpty()) {
        const PdfTextDocument document(path);
        for (int page = 0; page < document.page_count(); ++page) {
            texts << document.page_text(page);
        }
        return texts;
    }
    poppler::set_debug_error_function(ignore_poppler_message, nullptr);
    for (const QByteArray& password : passwords) {
        const std::string bytes = password.toStdString();
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_file(QFile::encodeName(path).toStdString(), bytes, bytes));
        if (!document || document->is_locked()) continue;
        for (int index = 0; index < document->pages(); ++index) {
            std::unique_ptr<poppler::page> page(document->create_page(index));
            if (!page) throw std::runtime_error("poppler cannot read a page of the source");
            const poppler::byte_array utf8 =
                page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
            texts << QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        }
        return texts;
    }
    throw std::runtime_error("poppler opens the source with none of the passwords");
}

// The text as a Word document can hold it: without the characters that XML 1.0 does not allow,
// which fonts without a Unicode map give for their glyphs.
QString xml_text(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += c;
            kept += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) continue;
        if (u >= 0x20 || u == 0x9 || u == 0xA || u == 0xD) kept += c;
    }
    return kept;
}

qint64 words_in(const QStringList& texts) {
    qint64 count = 0;
    for (const QString& text : texts) count += qint64(words_of(text).size());
    return count;
}

qint64 words_in(const QString& path) { return words_in(page_texts(path)); }

// The number of pages an operation reports in its success dialog.
int reported_count(const QStringList& successes) {
    static const QRegularExpression NUMBER(QStringLiteral("(\\d+)"));
    if (successes.size() != 1) return 0;
    return NUMBER.match(successes.first()).captured(1).toInt();
}

QString page_file(const QString& folder, const QString& stem, int page, const char* extension) {
    return QStringLiteral("%1/%2_page_%3.%4").arg(folder, stem).arg(page).arg(extension);
}

// How one handler run ended: the status line and every dialog shown, in order.
QJsonObject outcome_of(const PDFEditorApp& window, const testing::ScriptedPrompts& prompts) {
    QJsonArray dialogs;
    for (const testing::PromptCall& call : prompts.calls) {
        if (call.kind == QStringLiteral("critical") || call.kind == QStringLiteral("warning") ||
            call.kind == QStringLiteral("information")) {
            dialogs.append(QJsonObject{{QStringLiteral("kind"), call.kind},
                                       {QStringLiteral("text"), call.label}});
        }
    }
    return QJsonObject{
        {QStringLiteral("status"), window.status_label->text()},
        {QStringLiteral("dialogs"), dialogs},
        {QStringLiteral("unanswered"), QJsonArray::fromStringList(prompts.unanswered)}};
}

QJsonObject import_result(const PDFEditorApp& window, const testing::ScriptedPrompts& prompts,
                          const QString& path, bool count_words) {
    const QTextDocument* document = window.text_editor->document();
    int images = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) ++images;
        }
    }
    QJsonObject result = outcome_of(window, prompts);
    result[QStringLiteral("errors")] =
        QJsonArray::fromStringList(prompts.messages(QStringLiteral("critical")));
    result[QStringLiteral("paragraphs")] = document->blockCount();
    const QString text = document->toPlainText();
    result[QStringLiteral("words")] = qint64(words_of(text).size());
    result[QStringLiteral("images")] = images;
    if (count_words && window.status_label->text().startsWith(QStringLiteral("Loaded with"))) {
        // How many of poppler's words the imported text holds, and how many in poppler's order.
        testing::WordFidelity fidelity;
        try {
            const PdfTextDocument poppler(path);
            QStringList pages;
            for (int page = 0; page < poppler.page_count(); ++page) {
                pages << poppler.page_text(page);
            }
            fidelity = testing::compare_words(testing::comparable_words(pages.join(u'\n')),
                                              testing::comparable_words(text));
        } catch (const std::exception&) {
            // poppler cannot read the file: no words to compare with, all counts stay 0.
        }
        result[QStringLiteral("poppler_words")] = fidelity.reference_words;
        result[QStringLiteral("poppler_words_found")] = fidelity.found;
        result[QStringLiteral("poppler_words_in_order")] = fidelity.in_order;
    }
    return result;
}

struct Options {
    QString operation;
    QString path;
    QString password;
    QString poppler_password;
    bool count_words = true;
};

// The forms in which poppler may need the source's password.
QList<QByteArray> poppler_passwords(const Options& options) {
    if (options.password.isEmpty()) return {};
    QList<QByteArray> forms{options.password.toUtf8(), options.password.toLatin1()};
    if (!options.poppler_password.isEmpty()) forms.prepend(options.poppler_password.toUtf8());
    return forms;
}

// Whether the handlers run so far all ended in their success dialog.
bool succeeded(const testing::ScriptedPrompts& prompts, int handlers = 1) {
    return prompts.messages(QStringLiteral("critical")).isEmpty() &&
           prompts.messages(QStringLiteral("warning")).isEmpty() &&
           prompts.messages(QStringLiteral("information")).size() == handlers;
}

// The path after "Saved: " in the status line, where the handler reports what it wrote.
QString saved_path(const PDFEditorApp& window) {
    const QString status = window.status_label->text();
    const QString prefix = QStringLiteral("Saved: ");
    return status.startsWith(prefix) ? status.mid(prefix.size()) : QString();
}

// Drives the operation; returns what the words of its outputs are to be checked against, run
// after the outcome is printed.
std::function<QJsonObject()> run_operation(const Options& options, PDFEditorApp& window,
                                           testing::ScriptedPrompts& prompts) {
    const QString& path = options.path;
    const QFileInfo source(path);
    const QString folder = source.absolutePath();
    const QString stem = source.completeBaseName();
    const QString op = options.operation;
    auto compare = [](qint64 expected, qint64 found) {
        return QJsonObject{{QStringLiteral("expected_words"), expected},
                           {QStringLiteral("output_words"), found}};
    };

    if (op == QStringLiteral("save-pdf")) {
        const QString output = folder + QStringLiteral("/saved.pdf");
        prompts.files.push_back({path});
        window.load_pdf_text();
        if (!prompts.messages(QStringLiteral("critical")).isEmpty()) return {};
        prompts.files.push_back({output});
        window.save_text_as_pdf();
        return {};
    }
    if (op == QStringLiteral("merge")) {
        prompts.files.push_back({path, path});
        window.add_pdfs_to_merge();
        const QString output = folder + QStringLiteral("/merged.pdf");
        prompts.files.push_back({output});
        window.merge_pdfs();
        if (!succeeded(prompts)) return {};
        return [=] { return compare(2 * words_in(path), words_in(output)); };
    }
    if (op == QStringLiteral("split")) {
        prompts.files.push_back({path});
        prompts.folders.push_back(folder);
        window.split_pdf_all();
        if (!succeeded(prompts)) return {};
        const int pages = reported_count(prompts.messages(QStringLiteral("information")));
        return [=] {
            qint64 found = 0;
            for (int page = 1; page <= pages; ++page) {
                found += words_in(page_file(folder, stem, page, "pdf"));
            }
            return compare(words_in(path), found);
        };
    }
    if (op == QStringLiteral("range")) {
        prompts.files.push_back({path});
        prompts.texts.push_back(RANGE_TEXT);
        const QString output = folder + QStringLiteral("/range.pdf");
        prompts.files.push_back({output});
        window.split_pdf_range();
        if (!succeeded(prompts)) return {};
        return [=] {
            return compare(words_in(page_texts(path).mid(0, RANGE_LAST_PAGE)), words_in(output));
        };
    }
    if (op == QStringLiteral("protect")) {
        window.password_input->setText(options.password);
        prompts.files.push_back({path});
        window.protect_pdf();
        if (!succeeded(prompts)) return {};
        const QString protected_copy = saved_path(window);
        window.unlock_password_input->setText(options.password);
        prompts.files.push_back({protected_copy});
        window.unlock_pdf();
        if (!succeeded(prompts, 2)) return {};
        const QString unlocked = saved_path(window);
        return [=] { return compare(words_in(path), words_in(unlocked)); };
    }
    if (op == QStringLiteral("unlock")) {
        window.unlock_password_input->setText(options.password.isEmpty() ? ANY_PASSWORD
                                                                         : options.password);
        prompts.files.push_back({path});
        window.unlock_pdf();
        if (!succeeded(prompts)) return {};
        const QString unlocked = saved_path(window);
        const QList<QByteArray> passwords = poppler_passwords(options);
        return [=] { return compare(words_in(page_texts(path, passwords)), words_in(unlocked)); };
    }
    if (op == QStringLiteral("png")) {
        prompts.files.push_back({path});
        prompts.folders.push_back(folder);
        window.pdf_to_images();
        if (!succeeded(prompts)) return {};
        const int pages = reported_count(prompts.messages(QStringLiteral("information")));
        return [=] {
            QJsonArray unreadable;
            for (int page = 1; page <= pages; ++page) {
                const QString picture = page_file(folder, stem, page, "png");
                if (QImage(picture).isNull()) unreadable.append(QFileInfo(picture).fileName());
            }
            return QJsonObject{{QStringLiteral("unreadable_images"), unreadable}};
        };
    }
    if (op == QStringLiteral("word")) {
        prompts.files.push_back({path});
        window.pdf_to_word();
        if (!succeeded(prompts)) return {};
        const QString output = saved_path(window);
        return [=] {
            QStringList written;
            const QList<DocxParagraph> paragraphs = read_docx(output);
            // The first paragraph is the heading the conversion puts on top.
            for (qsizetype i = 1; i < paragraphs.size(); ++i) written << paragraphs[i].text;
            QStringList source = page_texts(path);
            for (QString& text : source) text = xml_text(text);
            return compare(words_in(source), words_in(written));
        };
    }
    std::fprintf(stderr, "unknown operation %s\n", qPrintable(op));
    std::exit(2);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("the password the user types"),
                                      QStringLiteral("text"));
    const QCommandLineOption poppler_password(
        QStringLiteral("poppler-password"),
        QStringLiteral("the source's password in the form poppler takes"), QStringLiteral("text"));
    const QCommandLineOption no_word_count(QStringLiteral("no-word-count"),
                                           QStringLiteral("do not read anything with poppler"));
    parser.addOptions({password, poppler_password, no_word_count});
    parser.addPositionalArgument(QStringLiteral("operation"), QStringLiteral("what to run"));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("the PDF"));
    parser.process(app);
    if (parser.positionalArguments().size() != 2) parser.showHelp(2);
    Options options;
    options.operation = parser.positionalArguments()[0];
    options.path = parser.positionalArguments()[1];
    options.password = parser.value(password);
    options.poppler_password = parser.value(poppler_password);
    options.count_words = !parser.isSet(no_word_count);

    // The layout engine is used where the program would use it: for every import but the one
    // that is about the plain path.
    const bool plain = options.operation == QStringLiteral("import-plain");
    auto owned = std::make_unique<testing::ScriptedPrompts>();
    testing::ScriptedPrompts* prompts = owned.get();
    PDFEditorApp window(
        plain ? QStringList{} : QStringList{QStringLiteral(VELLUMARK_BINARY_DIR "/src")},
        std::move(owned));
#ifdef VELLUMARK_HAVE_MUPDF
    if (!plain && !window.layout_engine()) {
        std::fprintf(stderr, "the engine module did not load\n");
        return 3;
    }
#endif

    if (options.operation.startsWith(QStringLiteral("import-"))) {
        prompts->files.push_back(QStringList{options.path});
        window.load_pdf_text();
        print_line("PROBE", import_result(window, *prompts, options.path, options.count_words));
        return 0;
    }

    const std::function<QJsonObject()> check = run_operation(options, window, *prompts);
    print_line("PROBE", outcome_of(window, *prompts));
    if (check && options.count_words) {
        QJsonObject checked;
        try {
            checked = check();
        } catch (const std::exception& error) {
            checked[QStringLiteral("check_failed")] = QString::fromUtf8(error.what());
        }
        print_line("CHECK", checked);
    }
    return 0;
}
