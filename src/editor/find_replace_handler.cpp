// SPDX-License-Identifier: GPL-3.0-or-later
// Find, find next (F3) and the Replace dialog of the editor.
#include "app/main_window.h"

#include "common/busy_cursor.h"
#include "editor/text_search.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace vellumark {

// Searches and replaces in the editor, with last_search_term as the state shared by all three
// methods. find_text stores a term and hands over to find_next, which asks through find_text when
// there is none yet; as only a non-empty term is passed on, the two can't call each other
// endlessly. The Replace dialog stores its term in the same member, so a later F3 continues with
// it.
void PDFEditorApp::find_text() {
    const std::optional<QString> term = prompts().text(
        this, QStringLiteral("Find"), QStringLiteral("Enter text to find:"), last_search_term);
    // Cancelling gives no value and an empty answer is ignored; both keep the previous term.
    if (!term || term->isEmpty()) return;
    last_search_term = *term;
    find_next();
}

void PDFEditorApp::find_next() {
    if (last_search_term.isEmpty()) {
        find_text();
        return;
    }
    // A hit is reported in the status line, so repeated F3 presses aren't interrupted; only a miss
    // opens a message.
    switch (find_wrapping(*text_editor, last_search_term)) {
        case FindOutcome::Found:
            status_label->setText(QStringLiteral("Found: '%1'").arg(last_search_term));
            break;
        case FindOutcome::FoundAfterWrap:
            status_label->setText(QStringLiteral("Found: '%1' (wrapped)").arg(last_search_term));
            break;
        case FindOutcome::NotFound:
            prompts().message(MessageKind::Information, this, QStringLiteral("Find"),
                              QStringLiteral("Text '%1' not found").arg(last_search_term));
            break;
    }
}

void PDFEditorApp::replace_text() {
    // The dialog lives on the stack and owns the widgets placed in its layout. The handlers below
    // capture locals by reference, so they may run only while this call is active.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Replace"));
    auto* grid = new QGridLayout(&dialog);

    auto* find_field = new QLineEdit(last_search_term);
    find_field->setObjectName(QStringLiteral("find_field"));
    auto* replace_field = new QLineEdit;
    replace_field->setObjectName(QStringLiteral("replace_field"));
    grid->addWidget(new QLabel(QStringLiteral("Find:")), 0, 0);
    grid->addWidget(find_field, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Replace with:")), 1, 0);
    grid->addWidget(replace_field, 1, 1);

    auto* buttons = new QDialogButtonBox;
    // ActionRole neither accepts nor rejects the dialog, so Replace can be clicked again and
    // again, while Replace All has to close it itself.
    QPushButton* replace_button =
        buttons->addButton(QStringLiteral("Replace"), QDialogButtonBox::ActionRole);
    QPushButton* replace_all_button =
        buttons->addButton(QStringLiteral("Replace All"), QDialogButtonBox::ActionRole);
    QPushButton* cancel_button = buttons->addButton(QDialogButtonBox::Cancel);
    grid->addWidget(buttons, 2, 0, 1, 2);

    const auto not_found = [&](const QString& term) {
        prompts().message(MessageKind::Information, this, QStringLiteral("Replace"),
                          QStringLiteral("'%1' not found").arg(term));
    };
    const auto do_replace = [&] {
        const QString term = find_field->text();
        const QString replacement = replace_field->text();
        if (term.isEmpty()) return;
        last_search_term = term;
        if (replace_next(*text_editor, term, replacement)) {
            status_label->setText(QStringLiteral("Replaced one occurrence"));
        } else {
            not_found(term);
        }
    };
    const auto do_replace_all = [&] {
        const QString term = find_field->text();
        const QString replacement = replace_field->text();
        if (term.isEmpty()) return;
        last_search_term = term;
        // The inner lambda limits the busy cursor to the replacing; it is gone before a "not
        // found" message opens.
        const int count = [&] {
            const BusyCursor busy;
            return replace_all(*text_editor, term, replacement);
        }();
        if (count > 0) {
            status_label->setText(QStringLiteral("Replaced %1 occurrences").arg(count));
        } else {
            not_found(term);
        }
        // Closes the dialog even when nothing matched; only an empty term, which returns earlier,
        // keeps it open.
        dialog.accept();
    };

    connect(cancel_button, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(replace_button, &QPushButton::clicked, &dialog, do_replace);
    connect(replace_all_button, &QPushButton::clicked, &dialog, do_replace_all);
    prompts().exec_dialog(dialog);
}

}  // namespace vellumark
