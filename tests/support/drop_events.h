// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QStringList>
#include <Qt>

class QMimeData;
class QWidget;

namespace vellumark::testing {

// Sends `target` what the window system sends when `data` is dragged onto it and dropped at `at`
// (in `target`'s coordinates), offering to copy or to move: drag enter, drag move and, when both
// were accepted, the drop. Returns the action the target took for the drop, Qt::IgnoreAction
// when it refused the drag or the drop.
Qt::DropAction drop_data(QWidget* target, const QMimeData& data, const QPoint& at);

// The same with the local files at `paths`, as a file manager drags them.
Qt::DropAction drop_files(QWidget* target, const QStringList& paths, const QPoint& at);

}  // namespace vellumark::testing
