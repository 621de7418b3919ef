// SPDX-License-Identifier: GPL-3.0-or-later
// A layout engine module for driving the import's fall-back: it delivers a first page with text
// and an image, then fails on the second page, by reporting an error or by handing out a text
// block without a box when the file name holds "malformed".
#include "common/failure.h"
#include "pdf_import/layout_engine.h"

#include <QFileInfo>
#include <QObject>

namespace vellumark {

namespace {

StructuredBlock text_block(double y, const QString& text) {
    StructuredBlock block;
    block.type = 0;
    block.bbox = std::array<double, 4>{72, y, 300, y + 12};
    StructuredSpan span;
    span.text = text;
    span.size = 10;
    block.lines.push_back(StructuredLine{{span}});
    return block;
}

class FailingDocument final : public LayoutDocument {
public:
    explicit FailingDocument(bool malformed) : malformed_(malformed) {}
    int page_count() const override { return 2; }
    StructuredPage page(int index) override {
        StructuredPage page;
        page.width = 612;
        page.height = 792;
        if (index == 0) {
            page.blocks.push_back(text_block(100, QStringLiteral("Attempt text")));
            StructuredBlock image;
            image.type = 1;
            image.image = QByteArrayLiteral("attempt image bytes");
            page.blocks.push_back(image);
            return page;
        }
        if (!malformed_) throw Failure(QStringLiteral("page 2 is damaged"));
        StructuredBlock broken = text_block(100, QStringLiteral("More attempt text"));
        broken.bbox.reset();
        page.blocks.push_back(broken);
        return page;
    }

private:
    bool malformed_;
};

}  // namespace

class FailingEngine final : public QObject, public LayoutEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELLUMARK_LAYOUT_ENGINE_IID)
    Q_INTERFACES(vellumark::LayoutEngine)

public:
    QString name() const override { return QStringLiteral("TestEngine"); }
    std::unique_ptr<LayoutDocument> open(const QString& path) override {
        return std::make_unique<FailingDocument>(
            QFileInfo(path).fileName().contains(QStringLiteral("malformed")));
    }
};

}  // namespace vellumark

#include "test_engine.moc"
