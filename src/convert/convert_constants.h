// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// Texts of the Convert tab and its six conversions.
inline const QString CONVERT_TAB_TITLE = QStringLiteral("Convert");
// The arrow in a group title tells which ways its buttons convert: the two-headed one (U+2194)
// stands over a pair that goes to PDF and back, the single one (U+2192) over the text pair, where
// both buttons make a PDF. A new button may call for a different arrow.
inline const QString IMAGE_GROUP_TITLE = QStringLiteral("Image \u2194 PDF");
inline const QString WORD_GROUP_TITLE = QStringLiteral("Word \u2194 PDF");
inline const QString TEXT_GROUP_TITLE = QStringLiteral("Text \u2192 PDF");
inline const QString IMAGES_TO_PDF_BUTTON = QStringLiteral("Images \u2192 PDF");
inline const QString PDF_TO_IMAGES_BUTTON = QStringLiteral("PDF \u2192 Images (PNG/JPG)");
inline const QString WORD_TO_PDF_BUTTON = QStringLiteral("Word \u2192 PDF");
inline const QString PDF_TO_WORD_BUTTON = QStringLiteral("PDF \u2192 Word");
inline const QString TXT_TO_PDF_BUTTON = QStringLiteral("TXT \u2192 PDF");
inline const QString MD_TO_PDF_BUTTON = QStringLiteral("Markdown \u2192 PDF");

inline const QString SELECT_WORD_CAPTION = QStringLiteral("Select Word File");
inline const QString SELECT_TXT_CAPTION = QStringLiteral("Select TXT File");
inline const QString SELECT_MARKDOWN_CAPTION = QStringLiteral("Select Markdown File");
inline const QString SELECT_IMAGES_CAPTION = QStringLiteral("Select Images");
inline const QString SAVE_PDF_CAPTION = QStringLiteral("Save PDF");
inline const QString SELECT_PDF_CAPTION = QStringLiteral("Select PDF");
inline const QString SELECT_OUTPUT_FOLDER_CAPTION = QStringLiteral("Select Output Directory");

// File dialog filters in Qt's form: a label, then the name patterns in brackets, parted by spaces.
// The bracketed patterns do the filtering, so a new file type must be added there and not just in
// the label.
inline const QString WORD_FILTER = QStringLiteral("Word Files (*.docx)");
inline const QString TXT_FILTER = QStringLiteral("Text Files (*.txt)");
inline const QString MARKDOWN_FILTER = QStringLiteral("Markdown Files (*.md)");
inline const QString IMAGES_FILTER =
    QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.tiff)");
inline const QString PDF_FILTER = QStringLiteral("PDF Files (*.pdf)");

// The %1 is filled by QString::arg: here with the path of the written file, in SAVED_TO_STATUS
// with the chosen folder and in PAGES_EXTRACTED with the number of pictures. A reworded text must
// keep its marker.
inline const QString SAVED_STATUS = QStringLiteral("Saved: %1");
inline const QString SAVED_TO_STATUS = QStringLiteral("Saved to: %1");
inline const QString WORD_CONVERTED = QStringLiteral("Word converted to PDF!");
inline const QString TXT_CONVERTED = QStringLiteral("TXT converted to PDF!");
inline const QString MARKDOWN_CONVERTED = QStringLiteral("Markdown converted to PDF!");
inline const QString IMAGES_CONVERTED = QStringLiteral("Images converted to PDF!");
inline const QString PAGES_EXTRACTED = QStringLiteral("Extracted %1 pages!");
inline const QString PDF_CONVERTED_TO_WORD = QStringLiteral("PDF converted to Word!");

inline const QString PDF_TO_WORD_HEADING = QStringLiteral("Converted from PDF");

// The extensions carry their leading dot, unlike the bare "png" passed for page pictures.
// pdf_to_word hands PDF_EXTENSION and DOCX_EXTENSION to output_path_for to name its result.
inline const QString DOCX_EXTENSION = QStringLiteral(".docx");
inline const QString TXT_EXTENSION = QStringLiteral(".txt");
inline const QString MD_EXTENSION = QStringLiteral(".md");
inline const QString PDF_EXTENSION = QStringLiteral(".pdf");

}  // namespace vellumark
