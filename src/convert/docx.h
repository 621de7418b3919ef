// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vellumark {

// One paragraph of a Word document's body.
struct DocxParagraph {
    QString style;  // the paragraph style's id ("Title", "Heading1"), empty for the default
    QString text;   // a tab is '\t', a line break '\n'

    friend bool operator==(const DocxParagraph&, const DocxParagraph&) = default;
};

// The paragraphs that stand directly in the body of the .docx at `path`, in document order
// (those in tables, text boxes and content controls are not body paragraphs). Text is taken
// from runs only: w:t as written, w:tab as a tab, w:br and w:cr as a line feed; deleted text
// and ruby readings are left out. Throws Failure naming the file when it is not a readable Word
// document (not a zip, protected, no main document part, malformed XML).
QList<DocxParagraph> read_docx(const QString& path);

// Builds a new Word document: an Office Open XML package with its content types, relationships,
// and a styles part defining Normal, Title and Heading 1.
class DocxWriter {
public:
    // Level 0 is the style "Title", any other level "Heading 1".
    void add_heading(const QString& text, int level);
    void add_paragraph(const QString& text);

    // The package's bytes. Characters that XML cannot hold are left out. Throws Failure.
    QByteArray package() const;
    // Writes the package to `path`, replacing a file there only once it is complete.
    void save(const QString& path) const;

private:
    QList<DocxParagraph> paragraphs_;
};

}  // namespace vellumark
