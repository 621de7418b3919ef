// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files of the engine module's images, compressed with speed in view.
#ifndef VELLUMARK_PNG_FILE_H
#define VELLUMARK_PNG_FILE_H

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

/* `pixmap` as a PNG file with what MuPDF's own writer stores (rows unfiltered, colour
   unpremultiplied from alpha, the pixmap's resolution), compressed at a faster zlib level. Gray
   or RGB, with or without alpha; NULL for an empty pixmap. Throws. */
fz_buffer* vm_png_file(fz_context* ctx, const fz_pixmap* pixmap);

#ifdef __cplusplus
}
#endif

#endif
