// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_file.h"

#include "common/png_writer.h"

#include <string.h>

/* The fastest of zlib's greedy levels (1 to 3). MuPDF's writer uses the default, 6, whose lazy
   matching takes two to three times as long: on the corpus's scans for files a quarter smaller,
   on photographs for none smaller. */
#define VM_PNG_LEVEL 3

/* Compressed data goes out in IDAT chunks of at most this. */
#define VM_IDAT_SIZE ((size_t)1 << 18)

/* The file and zlib take their memory from MuPDF's context, within the document's budget,
   without throwing. */
static void* vm_png_resize(void* opaque, void* block, size_t size) {
    return fz_realloc_no_throw((fz_context*)opaque, block, size);
}

static void vm_png_release(void* opaque, void* block) { fz_free((fz_context*)opaque, block); }

/* Row `y` as MuPDF's writer forms it: colour unpremultiplied. */
static void vm_png_row(const void* source, int y, unsigned char* out) {
    const fz_pixmap* pixmap = (const fz_pixmap*)source;
    const int n = pixmap->n;
    const unsigned char* in = pixmap->samples + (ptrdiff_t)y * pixmap->stride;
    int x, k;
    if (!pixmap->alpha || n == 1) {
        memcpy(out, in, (size_t)pixmap->w * n);
        return;
    }
    for (x = 0; x < pixmap->w; ++x) {
        const int a = in[n - 1];
        const int inverse = a ? 256 * 255 / a : 0;
        for (k = 0; k < n - 1; ++k) out[k] = (unsigned char)((in[k] * inverse + 128) >> 8);
        out[n - 1] = (unsigned char)a;
        in += n;
        out += n;
    }
}

fz_buffer* vm_png_file(fz_context* ctx, const fz_pixmap* pixmap) {
    const int colours = pixmap->n - (pixmap->alpha && pixmap->n > 1);
    const vm_png_options options = {VM_PNG_FILTER_NONE, VM_PNG_LEVEL, VM_IDAT_SIZE};
    vm_png_allocator allocator;
    vm_png_image image;
    unsigned char* data;
    size_t size = 0;
    if (pixmap->w <= 0 || pixmap->h <= 0) return NULL;
    if ((colours != 1 && colours != 3) || pixmap->s != 0 ||
        (pixmap->colorspace && pixmap->colorspace != fz_device_gray(ctx) &&
         pixmap->colorspace != fz_device_rgb(ctx))) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "a PNG holds gray or RGB samples only");
    }
    allocator.resize = vm_png_resize;
    allocator.release = vm_png_release;
    allocator.opaque = ctx;
    memset(&image, 0, sizeof(image));
    image.width = pixmap->w;
    image.height = pixmap->h;
    image.channels = pixmap->n;
    image.row = vm_png_row;
    image.source = pixmap;
    image.has_resolution = 1;
    image.dots_per_metre_x = (unsigned int)(pixmap->xres * 100 / 2.54f + 0.5f);
    image.dots_per_metre_y = (unsigned int)(pixmap->yres * 100 / 2.54f + 0.5f);
    data = vm_png_write(&image, &options, &allocator, &size);
    if (!data) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write the image as PNG");
    /* Takes the block, and frees it when it throws. */
    return fz_new_buffer_from_data(ctx, data, size);
}
