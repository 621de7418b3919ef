// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/pdf_export.h"

#include "common/failure.h"
#include "common/safe_output.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <memory>

namespace vellumark {

namespace {

constexpr int PDF_RESOLUTION = 300;

}  // namespace

void print_document_as_pdf(const QTextDocument& document, const QString& path) {
    SafeOutput output(path);
    {
        QPdfWriter writer(&output.device());
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setResolution(PDF_RESOLUTION);
        QPageLayout layout;
        layout.setPageSize(QPageSize(QPageSize::Letter));
        layout.setOrientation(QPageLayout::Portrait);
        writer.setPageLayout(layout);

        const std::unique_ptr<QTextDocument> copy(document.clone());
        copy->print(&writer);
    }
    // QTextDocument::print reports nothing: a write error stays on the device, and a painter that
    // could not start leaves it empty.
    output.check();
    if (output.device().size() == 0) {
        throw Failure(QStringLiteral("Cannot write %1: nothing was printed").arg(path));
    }
    output.commit();
}

}  // namespace vellumark
