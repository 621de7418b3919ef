// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_file.h"

#include <limits.h>
#include <string.h>
#include <zlib.h>

/* The fastest of zlib's greedy levels (1 to 3). MuPDF's writer uses the default, 6, whose lazy
   matching takes two to three times as long: on the corpus's scans for files a quarter smaller,
   on photographs for none smaller. */
#define VM_PNG_LEVEL 3

/* Compressed data goes out in IDAT chunks of at most this. */
#define VM_IDAT_SIZE ((size_t)1 << 18)

// PNG stores its integers most significant byte first, whatever the machine's order: 0x00040000
// becomes 0, 4, 0, 0.
static void vm_big32(unsigned char* out, unsigned int value) {
    out[0] = (unsigned char)(value >> 24);
    out[1] = (unsigned char)(value >> 16);
    out[2] = (unsigned char)(value >> 8);
    out[3] = (unsigned char)value;
}

// The length field counts the data alone, while the checksum covers type and data but not the
// length. `data` must not be null even when `size` is 0: crc32_z answers null with its starting
// value, which would lose the type's share of the sum.
static void vm_put_chunk(fz_context* ctx, fz_buffer* out, const char* type,
                         const unsigned char* data, size_t size) {
    unsigned char field[8];
    uLong sum = crc32(0, Z_NULL, 0);
    vm_big32(field, (unsigned int)size);
    memcpy(field + 4, type, 4);
    fz_append_data(ctx, out, field, 8);
    fz_append_data(ctx, out, data, size);
    sum = crc32(sum, (const Bytef*)type, 4);
    sum = crc32_z(sum, data, size);
    vm_big32(field, (unsigned int)sum);
    fz_append_data(ctx, out, field, 4);
}

/* zlib allocates from MuPDF's context, within the document's budget, and never throws. */
static voidpf vm_zalloc(voidpf opaque, uInt items, uInt size) {
    // Widening `items` first keeps the product out of 32-bit arithmetic. A null return makes zlib
    // report an error by status, where a throw would jump across zlib's own frames.
    return fz_malloc_no_throw((fz_context*)opaque, (size_t)items * size);
}

static void vm_zfree(voidpf opaque, voidpf address) { fz_free((fz_context*)opaque, address); }

/* Row `y` with its filter byte, as MuPDF's writer forms it: no filter, colour unpremultiplied. */
static void vm_row(const fz_pixmap* pixmap, int y, unsigned char* out) {
    const int n = pixmap->n;
    const unsigned char* in = pixmap->samples + (ptrdiff_t)y * pixmap->stride;
    int x, k;
    *out++ = 0;
    // A pixmap of one component that is alpha has no colour to divide, so its samples are copied
    // as gray.
    if (!pixmap->alpha || n == 1) {
        memcpy(out, in, (size_t)pixmap->w * n);
        return;
    }
    for (x = 0; x < pixmap->w; ++x) {
        const int a = in[n - 1];
        // 255/a in 8-bit fixed point. With a = 128 it is 510, so a stored 64 becomes (64 * 510 +
        // 128) >> 8 = 128. Zero alpha gives black instead of dividing by zero.
        const int inverse = a ? 256 * 255 / a : 0;
        for (k = 0; k < n - 1; ++k) out[k] = (unsigned char)((in[k] * inverse + 128) >> 8);
        out[n - 1] = (unsigned char)a;
        in += n;
        out += n;
    }
}

static void vm_put_header(fz_context* ctx, fz_buffer* out, const fz_pixmap* pixmap) {
    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    unsigned char head[13];
    const int alpha = pixmap->alpha && pixmap->n > 1;
    const int colours = pixmap->n - alpha;
    vm_big32(head, (unsigned int)pixmap->w);
    vm_big32(head + 4, (unsigned int)pixmap->h);
    head[8] = 8;
    // PNG colour types: 0 gray, 2 RGB, 4 gray with alpha, 6 RGB with alpha.
    head[9] = (unsigned char)(colours == 1 ? (alpha ? 4 : 0) : (alpha ? 6 : 2));
    head[10] = head[11] = head[12] = 0;
    fz_append_data(ctx, out, signature, 8);
    vm_put_chunk(ctx, out, "IHDR", head, 13);
    // Dots per inch to dots per metre, rounded: 72 gives 2834.6, stored as 2835.
    vm_big32(head, (unsigned int)(pixmap->xres * 100 / 2.54f + 0.5f));
    vm_big32(head + 4, (unsigned int)(pixmap->yres * 100 / 2.54f + 0.5f));
    head[8] = 1; /* per metre */
    vm_put_chunk(ctx, out, "pHYs", head, 9);
}

fz_buffer* vm_png_file(fz_context* ctx, const fz_pixmap* pixmap) {
    const int colours = pixmap->n - (pixmap->alpha && pixmap->n > 1);
    const size_t row_size = (size_t)pixmap->w * pixmap->n + 1;
    fz_buffer* out = NULL;
    unsigned char* row = NULL;
    unsigned char* chunk = NULL;
    z_stream stream;
    int started = 0;
    if (pixmap->w <= 0 || pixmap->h <= 0) return NULL;
    // These checks throw before anything is allocated, so they need no cleanup.
    if ((colours != 1 && colours != 3) || pixmap->s != 0 ||
        (pixmap->colorspace && pixmap->colorspace != fz_device_gray(ctx) &&
         pixmap->colorspace != fz_device_rgb(ctx))) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "a PNG holds gray or RGB samples only");
    }
    // zlib counts its input in a uInt, and each row is handed over whole.
    if (row_size > UINT_MAX) fz_throw(ctx, FZ_ERROR_GENERIC, "the image is too wide for a PNG");
    memset(&stream, 0, sizeof(stream));
    stream.zalloc = vm_zalloc;
    stream.zfree = vm_zfree;
    stream.opaque = ctx;
    // Without fz_var, changes made to these inside fz_try could be lost when a throw jumps to the
    // cleanup.
    fz_var(out);
    fz_var(row);
    fz_var(chunk);
    fz_var(started);
    fz_try(ctx) {
        size_t used = 0;
        int y;
        out = fz_new_buffer(ctx, 1024);
        row = fz_malloc(ctx, row_size);
        chunk = fz_malloc(ctx, VM_IDAT_SIZE);
        if (deflateInit(&stream, VM_PNG_LEVEL) != Z_OK) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot start compressing a PNG");
        }
        started = 1;
        vm_put_header(ctx, out, pixmap);
        for (y = 0; y < pixmap->h; ++y) {
            const int flush = y + 1 == pixmap->h ? Z_FINISH : Z_NO_FLUSH;
            int status;
            vm_row(pixmap, y, row);
            stream.next_in = row;
            stream.avail_in = (uInt)row_size;
            // `used` carries over from row to row, so short rows gather in one chunk. The buffer
            // is emptied as soon as it fills, so deflate always has room to write.
            do {
                stream.next_out = chunk + used;
                stream.avail_out = (uInt)(VM_IDAT_SIZE - used);
                status = deflate(&stream, flush);
                // Z_BUF_ERROR only means that no progress was possible, as when the last call
                // exactly filled the buffer and nothing was left over.
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot compress a PNG (%d)", status);
                }
                used = VM_IDAT_SIZE - stream.avail_out;
                if (used == VM_IDAT_SIZE || (status == Z_STREAM_END && used > 0)) {
                    vm_put_chunk(ctx, out, "IDAT", chunk, used);
                    used = 0;
                }
            } while (flush == Z_FINISH ? status != Z_STREAM_END
                                       : stream.avail_in > 0 || stream.avail_out == 0);
        }
        vm_put_chunk(ctx, out, "IEND", chunk, 0);
    }
    fz_always(ctx) {
        // Ends the stream only if deflateInit succeeded.
        if (started) deflateEnd(&stream);
        fz_free(ctx, chunk);
        fz_free(ctx, row);
    }
    fz_catch(ctx) {
        // Only a failure drops the buffer; on success the caller owns it.
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}
