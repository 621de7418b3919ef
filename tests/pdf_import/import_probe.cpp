// SPDX-License-Identifier: GPL-3.0-or-later
// Imports one PDF the way "Load PDF" does and prints the outcome as one JSON line after
// "PROBE ", so that the corpus sweep can run each file in a process of its own under a time
// limit. Usage: import_probe engine|plain <file.pdf> [--no-word-count]
#include "app/main_window.h"

#include "common/pdf_text.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>

using namespace vellumark;

namespace {

// Loads one PDF through the window's own handler and reports what reached the editor. main queues
// the path as the answer to the file dialog, runs the handler, counts in the editor's document and
// may then compare its words with poppler's. Both sides are split by the same helper at Unicode
// white space, so the counts can be compared. A load that ends in an error prompt is still
// reported with exit code 0; 2 means wrong usage and 3 an engine that didn't load.
QStringList words_of(const QString& text) {
    static const QRegularExpression SPACE(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return text.split(SPACE, Qt::SkipEmptyParts);
}

// How many of poppler's words (counted with repeats) the imported text holds.
std::pair<qsizetype, qsizetype> poppler_words_found(const QString& path, const QString& text) {
    QHash<QString, qsizetype> available;
    for (const QString& word : words_of(text)) ++available[word];
    qsizetype found = 0;
    qsizetype total = 0;
    try {
        const PdfTextDocument poppler(path);
        for (int page = 0; page < poppler.page_count(); ++page) {
            for (const QString& word : words_of(poppler.page_text(page))) {
                ++total;
                auto it = available.find(word);
                // Each imported word can be matched once. With "a b" imported and "a a b" from
                // poppler, the second "a" finds its count at 0, which gives 2 found of 3.
                if (it != available.end() && *it > 0) {
                    --*it;
                    ++found;
                }
            }
        }
    } catch (const std::exception&) {
        // When poppler fails partway, the counts so far are dropped, not reported as a poor match.
        return {0, 0};
    }
    return {found, total};
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: import_probe engine|plain <file.pdf> [--no-word-count]\n");
        return 2;
    }
    // The word count reads the file with poppler as well.
    const bool count_words = argc == 3;
    const bool engine = QString::fromLocal8Bit(argv[1]) == QStringLiteral("engine");
    const QString path = QString::fromLocal8Bit(argv[2]);

    auto owned = std::make_unique<testing::ScriptedPrompts>();
    // The window takes over the prompts below, so this plain pointer is kept to queue the file and
    // read the messages. It must not be used once the window is gone.
    testing::ScriptedPrompts* prompts = owned.get();
    PDFEditorApp window(
        engine ? QStringList{QStringLiteral(VELLUMARK_BINARY_DIR "/src")} : QStringList{},
        std::move(owned));
    if (engine && !window.layout_engine()) {
        std::fprintf(stderr, "the engine module did not load\n");
        return 3;
    }
    prompts->files.push_back(QStringList{path});
    window.load_pdf_text();

    const QTextDocument* document = window.text_editor->document();
    int images = 0;
    // An inline image sits in the text as a fragment with an image format, so the blocks are
    // searched fragment by fragment.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) ++images;
        }
    }
    QJsonObject result;
    result[QStringLiteral("status")] = window.status_label->text();
    result[QStringLiteral("errors")] =
        QJsonArray::fromStringList(prompts->messages(QStringLiteral("critical")));
    // An empty document still has one block, so this is at least 1.
    result[QStringLiteral("paragraphs")] = document->blockCount();
    const QString text = document->toPlainText();
    result[QStringLiteral("words")] = qint64(words_of(text).size());
    result[QStringLiteral("images")] = images;
    // After any other status the two poppler keys are absent, which differs from a count of 0.
    if (count_words && window.status_label->text().startsWith(QStringLiteral("Loaded with"))) {
        const auto [found, total] = poppler_words_found(path, text);
        result[QStringLiteral("poppler_words")] = qint64(total);
        result[QStringLiteral("poppler_words_found")] = qint64(found);
    }
    const QByteArray line = "PROBE " + QJsonDocument(result).toJson(QJsonDocument::Compact) + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed before the window and the application are destroyed, so the line is out even if that
    // crashes.
    std::fflush(stdout);
    return 0;
}
