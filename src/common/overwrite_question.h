// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vellumark {

class Prompts;

inline const QString OVERWRITE_TITLE = QStringLiteral("Overwrite File?");

// The paths of `outputs` that something occupies already, in their order: a file, a folder, or a
// link, even one that leads nowhere (writing there would create its target).
QStringList occupied_outputs(const QStringList& outputs);

// The text of the question before `occupied` (not empty) is replaced. One path: "{path} already
// exists.\n\nOverwrite?". Several, all in `folder` (as the folder dialog returned it): "{n} files
// already exist in {folder}, such as {name}.\n\nOverwrite them?", {name} being the first one's
// file name.
QString overwrite_question_text(const QStringList& occupied, const QString& folder);

// Asks "Overwrite File?" (Yes, No) when any of `outputs` is occupied; true when none is or the
// user answers Yes. Outputs that the user did not pick in a save dialog go through this before
// anything is written, so that no file of the user's is replaced without a word. `folder` is
// where several outputs go; a single output needs none.
bool may_write_outputs(Prompts& prompts, QWidget* parent, const QStringList& outputs,
                       const QString& folder = {});

}  // namespace vellumark
