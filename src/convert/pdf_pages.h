// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;

namespace Poppler {
class Document;
}

namespace vellumark {

// Resolution at which pages become pictures.
inline constexpr double PAGE_IMAGE_DPI = 150;
// A page that would exceed this many pixels at PAGE_IMAGE_DPI (a large poster, say) is rendered
// at the resolution that fits, so that rendering cannot exhaust memory and the picture stays
// within what image viewers open (A1 and smaller keep the full resolution).
inline constexpr double MAX_PAGE_PIXELS = 30e6;
// Rendered pages waiting for their encoding hold at most this much besides the page being
// rendered: two of the largest pages.
inline constexpr qsizetype MAX_HELD_PIXEL_BYTES = qsizetype(2 * 4 * MAX_PAGE_PIXELS);

// A PDF opened for rendering with poppler. Opening is apart from rendering so that the page
// count, and with it the names of the pictures, is known before the long work begins.
class PageRenderer {
public:
    // Throws Failure naming the file when it cannot be opened or needs a password.
    explicit PageRenderer(const QString& path);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    int page_count() const;
    // Renders every page (antialiased) in page order and hands each, encoded as PNG, to `take`,
    // in page order. Pages are encoded on threads of their own while the next are rendered, so
    // that rendering and encoding together take up to three of the processors the process may
    // use; never more than MAX_HELD_PIXEL_BYTES of rendered pages wait for their encoding. Throws
    // Failure naming the file when a page cannot be rendered, std::bad_alloc when memory runs
    // out.
    void render_each_as_png(const std::function<void(QByteArray png)>& take) const;
    // Every page's PNG, as render_each_as_png encodes them.
    QList<QByteArray> render_as_png() const;

private:
    QImage render_page(int index) const;

    QString path_;
    std::unique_ptr<Poppler::Document> document_;
};

// Opens the PDF at `path` and renders every page, as PageRenderer does.
QList<QByteArray> render_pages_as_png(const QString& path);

}  // namespace vellumark
