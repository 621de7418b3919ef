// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/layout_engine.h"

#include <QObject>

namespace vellumark {

// The MuPDF layout engine, offered by this module as a Qt plugin. Per page it reports the size
// and the structured text with images, blocks in reading order (column after column, each top
// first), spans rebuilt from the characters' font, size, colour and font flags. Failures come
// out as Failure.
class MupdfEngine final : public QObject, public LayoutEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELLUMARK_LAYOUT_ENGINE_IID)
    Q_INTERFACES(vellumark::LayoutEngine)

public:
    QString name() const override;
    std::unique_ptr<LayoutDocument> open(const QString& path) override;
};

}  // namespace vellumark
