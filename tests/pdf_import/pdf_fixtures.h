// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "support/scripted_prompts.h"

#include <memory>

// Skips the calling test in a build without the MuPDF engine module. A macro, since QSKIP ends
// only the function it stands in, and a skipped test must not go on.
#ifdef VELLUMARK_HAVE_MUPDF
#define VELLUMARK_REQUIRE_ENGINE() (void)0
#else
#define VELLUMARK_REQUIRE_ENGINE() QSKIP("built without the MuPDF engine module")
#endif
#include <vector>

namespace vellumark::testing {

// One image of a fixture page: a small picture of one colour.
struct FixtureImage {
    // Jbig2: data no decoder takes. Jpeg2000: a lossless JP2 file (needs OpenJPEG; without it
    // write_qpdf_fixture throws). HalfMask: an image mask of `pixels` that paints its left half.
    enum class Kind { Gray, Rgb, Jpeg, Jbig2, Jpeg2000, HalfMask };
    QString key;  // resource name without the slash; may hold "/" and ".."
    Kind kind = Kind::Rgb;
    bool in_form = false;  // drawn through a form XObject
    bool drawn = true;     // false: listed in the resources but never drawn
    QColor color = QColor(200, 30, 40);
    long long claimed_side = 0;    // the /Width and /Height its dictionary claims; 0: the real ones
    QSize pixels = QSize(16, 16);  // HalfMask only; the width a multiple of 16
};

// Whether Kind::Jpeg2000 fixtures can be written.
bool can_write_jpeg2000();

struct FixturePage {
    QStringList lines = {};  // Helvetica lines from the top of a Letter page down
    std::vector<FixtureImage> images = {};
};

// Writes a PDF made with qpdf. With `shared_resources` every page refers to one resource
// dictionary that holds the images of all pages, as some producers write it. The text is set in
// a font that is not embedded, named `font_name`.
void write_qpdf_fixture(const QString& path, const std::vector<FixturePage>& pages,
                        bool shared_resources = false,
                        const QString& font_name = QStringLiteral("Helvetica"));

// The JPEG file stored for a FixtureImage of kind Jpeg with this colour.
QByteArray fixture_jpeg(const QColor& color);

// A one-page Letter PDF written with QPdfWriter: a bold centred title, a red run, an italic blue
// run, a right-aligned line, a picture and the page number 7 at the foot.
void write_styled_pdf(const QString& path);

// A one-page Letter PDF written with QPdfWriter that shows a 40 x 20 red picture with a soft
// mask: columns 0 to 19 opaque, 20 to 29 half transparent, 30 to 39 fully transparent.
void write_transparent_picture_pdf(const QString& path);

// A one-page Letter PDF written with QPdfWriter with one line of `text` in `family`, 14 points.
void write_text_pdf(const QString& path, const QString& family, const QString& text);

// A one-page PDF with one line of `text` in a Type 1 font that is not embedded, named
// `font_name`, whose font descriptor holds `descriptor_flags` (1 fixed pitch, 2 serif).
void write_described_font_pdf(const QString& path, const QString& font_name, int descriptor_flags,
                              const QString& text);

// A temporary folder standing in for the system's for the whole run, and an empty scratch folder
// inside it for each case.
class ImportFolders {
protected:
    QTemporaryDir temp_;
    QString scratch_;

    // From initTestCase.
    void start_run();
    // From init.
    void start_case();
};

// A main window whose dialogs the scripted prompts answer, for driving "Load PDF".
struct Window {
    std::unique_ptr<PDFEditorApp> app;
    ScriptedPrompts* prompts = nullptr;
};
Window make_window(const QStringList& engine_folders);

// Answers the open dialog with `path` and runs the handler; returns the lines it printed.
QStringList load(Window& window, const QString& path);

}  // namespace vellumark::testing
