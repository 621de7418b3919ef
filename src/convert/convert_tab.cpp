// SPDX-License-Identifier: GPL-3.0-or-later
// The Convert tab: three groups of two conversion buttons each.
#include "app/main_window.h"

#include "convert/convert_constants.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellumark {

namespace {

using Handler = void (PDFEditorApp::*)();

// The label is held by reference, so the string must outlive the entry; the constants used below
// live as long as the program.
struct ConversionButton {
    const QString& text;
    Handler handler;
};

// Makes one titled box with its buttons stacked in list order. The window is the receiver of each
// click, so a handler runs as its member and the connection ends with the window.
void add_group(PDFEditorApp* window, QVBoxLayout* layout, const QString& title,
               std::initializer_list<ConversionButton> buttons) {
    auto* group = new QGroupBox(title);
    auto* group_layout = new QVBoxLayout(group);
    for (const ConversionButton& entry : buttons) {
        auto* button = new QPushButton(entry.text, group);
        QObject::connect(button, &QPushButton::clicked, window, entry.handler);
        group_layout->addWidget(button);
    }
    // The box was made without a parent; adding it to the page's layout gives it one, which then
    // deletes it.
    layout->addWidget(group);
}

}  // namespace

// Needs `tabs` to exist already; addTab hands the page over to it.
void PDFEditorApp::add_convert_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    add_group(this, layout, IMAGE_GROUP_TITLE,
              {{IMAGES_TO_PDF_BUTTON, &PDFEditorApp::images_to_pdf},
               {PDF_TO_IMAGES_BUTTON, &PDFEditorApp::pdf_to_images}});
    add_group(this, layout, WORD_GROUP_TITLE,
              {{WORD_TO_PDF_BUTTON, &PDFEditorApp::word_to_pdf},
               {PDF_TO_WORD_BUTTON, &PDFEditorApp::pdf_to_word}});
    add_group(this, layout, TEXT_GROUP_TITLE,
              {{TXT_TO_PDF_BUTTON, &PDFEditorApp::txt_to_pdf},
               {MD_TO_PDF_BUTTON, &PDFEditorApp::md_to_pdf}});
    // The stretch takes the spare height, which keeps the groups together at the top.
    layout->addStretch();
    tabs->addTab(page, CONVERT_TAB_TITLE);
}

}  // namespace vellumark
