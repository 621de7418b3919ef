// SPDX-License-Identifier: GPL-3.0-or-later
// The Text Convert tab: one text file from one of six formats to another.
#include "app/main_window.h"

#include "common/boundary.h"
#include "common/overwrite_question.h"
#include "textconv/text_conversions.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellumark {

namespace {

// Builds the tab's page and runs its conversion: a click on the button asks for an input file,
// takes the formats from the two lists, derives the output path and hands the work to
// write_converted_file. The lists are filled from TEXT_FORMATS, so their entries are the very
// strings the conversion compares. The page must be built before the handler runs, as it sets the
// list pointers the handler reads.
QComboBox* make_format_list() {
    auto* list = new QComboBox;
    list->addItems(TEXT_FORMATS);
    return list;
}

}  // namespace

void PDFEditorApp::add_text_convert_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* group = new QGroupBox(QStringLiteral("Text File Converter"));
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addWidget(
        new QLabel(QStringLiteral("Convert between: ") + TEXT_FORMATS.join(QStringLiteral(", "))));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("From:")));
    from_format = make_format_list();
    row->addWidget(from_format);
    row->addWidget(new QLabel(QStringLiteral("To:")));
    to_format = make_format_list();
    row->addWidget(to_format);
    // Until here the row's widgets have no parent; this hands them to the group box, which then
    // owns them.
    group_layout->addLayout(row);

    auto* convert_button = new QPushButton(QStringLiteral("Convert Text File"));
    connect(convert_button, &QPushButton::clicked, this, &PDFEditorApp::convert_text_file);
    group_layout->addWidget(convert_button);

    layout->addWidget(group);
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("Text Convert"));
}

void PDFEditorApp::convert_text_file() {
    const QString input = prompts().open_file_name(this, QStringLiteral("Select File to Convert"),
                                                   QString(), QStringLiteral("All Files (*)"));
    if (input.isEmpty()) return;

    const QString from = from_format->currentText();
    const QString to = to_format->currentText();
    // Equal formats could also make the input its own output: "a.txt" from TXT to TXT gives
    // "a.txt".
    if (from == to) {
        prompts().warning(this, QStringLiteral("Source and target formats are the same!"));
        return;
    }

    const QString output = text_output_path(input, to);
    if (!may_write_outputs(prompts(), this, {output})) return;

    run_guarded(prompts(), this, QString(), [&] {
        // A Failure thrown here skips the two lines below, so success is reported only after the
        // output is written.
        write_converted_file(from, to, input, output);
        status_label->setText(QStringLiteral("Saved: %1").arg(output));
        prompts().success(this, QStringLiteral("Converted %1 to %2!").arg(from, to));
    });
}

}  // namespace vellumark
