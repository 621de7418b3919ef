// SPDX-License-Identifier: GPL-3.0-or-later
// The Security tab: password-protected and unlocked copies of PDFs. A password goes from its
// field straight to the page operations and nowhere else.
#include "app/main_window.h"

#include "common/boundary.h"
#include "common/overwrite_question.h"
#include "pages/output_names.h"
#include "pages/page_operations.h"
#include "pages/pages_constants.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellumark {

namespace {

// Builds a tab with two password groups and answers their buttons, each of which writes a changed
// copy of a chosen PDF. The helper returns a group's field and hands the button back through a
// reference, so the tab can keep the field as a member and connect the button to its slot. Both
// slots read those members, so the tab must be built before either runs. Each slot takes the
// source, the password check and the overwrite question in that order, and stops without writing
// if one of them fails.
QLineEdit* add_password_group(QVBoxLayout* layout, const QString& title, QPushButton*& button,
                              const QString& button_text) {
    auto* group = new QGroupBox(title);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addWidget(new QLabel(QStringLiteral("Password:")));
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    group_layout->addWidget(field);
    button = new QPushButton(button_text);
    group_layout->addWidget(button);
    layout->addWidget(group);
    return field;
}

}  // namespace

void PDFEditorApp::add_security_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    QPushButton* protect_button = nullptr;
    password_input =
        add_password_group(layout, QStringLiteral("Password Protection"), protect_button,
                           QStringLiteral("Protect PDF with Password"));
    connect(protect_button, &QPushButton::clicked, this, &PDFEditorApp::protect_pdf);

    QPushButton* unlock_button = nullptr;
    unlock_password_input = add_password_group(layout, QStringLiteral("Unlock PDF"), unlock_button,
                                               QStringLiteral("Unlock PDF"));
    connect(unlock_button, &QPushButton::clicked, this, &PDFEditorApp::unlock_pdf);

    layout->addStretch();
    tabs->addTab(page, QStringLiteral("Security"));
}

void PDFEditorApp::protect_pdf() {
    const QString source = prompts().open_file_name(this, QStringLiteral("Select PDF to Protect"),
                                                    QString(), PDF_FILES_FILTER);
    if (source.isEmpty()) return;
    // The text is not trimmed, so a password of blanks passes; only an empty one stops here,
    // before any output name is made.
    if (password_input->text().isEmpty()) {
        prompts().warning(this, QStringLiteral("Please enter a password!"));
        return;
    }
    const QString output = protected_pdf_path(source);
    if (!may_write_outputs(prompts(), this, {output})) return;

    // The lambda borrows source and output by reference and must not outlive this call. Status and
    // success message follow the write, so an exception from it skips both.
    run_guarded(prompts(), this, QString(), [&] {
        protect_pdf_file(source, output, password_input->text());
        status_label->setText(QStringLiteral("Saved: %1").arg(output));
        prompts().success(this, QStringLiteral("PDF protected!"));
    });
}

void PDFEditorApp::unlock_pdf() {
    const QString source = prompts().open_file_name(this, QStringLiteral("Select PDF to Unlock"),
                                                    QString(), PDF_FILES_FILTER);
    if (source.isEmpty()) return;
    if (unlock_password_input->text().isEmpty()) {
        prompts().warning(this, QStringLiteral("Please enter the password!"));
        return;
    }
    // The user is not asked for this name: it is derived from the source, which is why the next
    // line must ask before a file there is replaced.
    const QString output = unlocked_pdf_path(source);
    if (!may_write_outputs(prompts(), this, {output})) return;

    run_guarded(prompts(), this, QString(), [&] {
        unlock_pdf_file(source, output, unlock_password_input->text());
        status_label->setText(QStringLiteral("Saved: %1").arg(output));
        prompts().success(this, QStringLiteral("PDF unlocked!"));
    });
}

}  // namespace vellumark
