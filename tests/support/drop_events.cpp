// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/drop_events.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace vellumark::testing {

// Plays a drag as a chain of events sent synchronously with QApplication::sendEvent, where a
// refusal at drag enter or drag move ends the chain before the drop. The variant for files only
// turns its paths into file URLs and goes through the same chain.
Qt::DropAction drop_data(QWidget* target, const QMimeData& data, const QPoint& at) {
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The accepted flag decides first, because a drop event carries a proposed action from its
    // construction on, even when the target ignores it.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

Qt::DropAction drop_files(QWidget* target, const QStringList& paths, const QPoint& at) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    QMimeData data;
    data.setUrls(urls);
    return drop_data(target, data, at);
}

}  // namespace vellumark::testing
