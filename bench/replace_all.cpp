// SPDX-License-Identifier: GPL-3.0-or-later
// Times Replace All in the editor of a shown main window, through the function the Replace
// dialog calls. Usage: vellumark-bench replace-all [matches...] (default 5000 20000). For each
// count it prints one line per document shape: many short paragraphs with one match each, and a
// single paragraph holding every match.
#include "rows.h"

#include "app/main_window.h"
#include "editor/text_search.h"

#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>

namespace vellumark::bench {

namespace {

const QString kTerm = QStringLiteral("fox");
const QString kReplacement = QStringLiteral("wolf");

QString document_text(int matches, bool one_paragraph) {
    // Mixed case: the search ignores case, so every "Fox" and "FOX" is a match too.
    const QString sentences[] = {QStringLiteral("The quick brown fox jumps over the lazy dog."),
                                 QStringLiteral("A Fox is seen at dawn near the old mill."),
                                 QStringLiteral("Nobody expected the FOX to come back.")};
    QString text;
    for (int i = 0; i < matches; ++i) {
        if (i > 0) text += one_paragraph ? QLatin1Char(' ') : QLatin1Char('\n');
        text += sentences[i % 3];
    }
    return text;
}

bool run(PDFEditorApp& window, int matches, bool one_paragraph, bool print = true) {
    QTextEdit& editor = *window.text_editor;
    const QString original = document_text(matches, one_paragraph);
    editor.setPlainText(original);
    settle();

    QElapsedTimer timer;
    timer.start();
    const int count = replace_all(editor, kTerm, kReplacement);
    const qint64 replaced_ms = timer.elapsed();
    settle();
    const qint64 settled_ms = timer.elapsed();

    const QString result = editor.document()->toPlainText();
    const bool right = count == matches && !result.contains(kTerm, Qt::CaseInsensitive) &&
                       result.count(kReplacement) == matches;
    // Whether a single undo brings the whole document back, and how long it takes.
    timer.restart();
    editor.document()->undo();
    settle();
    const qint64 undo_ms = timer.elapsed();
    const bool one_undo = editor.document()->toPlainText() == original;
    if (!print) return right;
    std::printf(
        "replace_all matches=%d shape=%s replace_ms=%lld settled_ms=%lld undo_ms=%lld "
        "one_undo=%s%s\n",
        matches, one_paragraph ? "one-paragraph" : "paragraphs",
        static_cast<long long>(replaced_ms), static_cast<long long>(settled_ms),
        static_cast<long long>(undo_ms), one_undo ? "restores" : "partial",
        right ? "" : " WRONG-RESULT");
    std::fflush(stdout);
    return right;
}

}  // namespace

int replace_all_row(const QStringList& args) {
    QList<int> counts;
    for (const QString& arg : args) counts.append(arg.toInt());
    if (counts.isEmpty()) counts = {5000, 20000};

    PDFEditorApp window;
    window.resize(1100, 800);
    window.show();
    settle();

    // Unprinted: the first layout of a document also loads fonts and fills glyph caches.
    bool right = run(window, 100, false, false);
    for (int matches : counts) {
        for (bool one_paragraph : {false, true})
            right = run(window, matches, one_paragraph) && right;
    }
    return right ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace vellumark::bench
