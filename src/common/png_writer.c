// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/png_writer.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* Room kept free at the end of the file for each call of deflate. */
#define VM_PNG_SLACK ((size_t)64 * 1024)

// Builds a PNG in one growing memory block, from signature to end chunk, with row data deflated
// straight into that block so no second copy of the compressed data is held. This struct is the
// state the helpers share. `failed` sticks: once growth fails or a chunk gets too long, later
// appends write nothing, so callers can test it once after several steps. Chunks are opened and
// closed in pairs, one at a time, and `chunk` can use 0 for none because the signature fills the
// first eight bytes.
typedef struct vm_png_out {
    const vm_png_allocator* allocator;
    unsigned char* data;
    size_t size;
    size_t capacity;
    int failed;
    size_t chunk; /* where the open chunk's type starts, 0 when none is open */
} vm_png_out;

// With a NULL `block`, realloc allocates a new one, which is how each first request arrives.
static void* vm_png_malloc_resize(void* opaque, void* block, size_t size) {
    (void)opaque;
    return realloc(block, size);
}

static void vm_png_malloc_release(void* opaque, void* block) {
    (void)opaque;
    free(block);
}

static const vm_png_allocator vm_png_malloc = {vm_png_malloc_resize, vm_png_malloc_release, NULL};

static voidpf vm_png_zalloc(voidpf opaque, uInt items, uInt size) {
    const vm_png_allocator* allocator = (const vm_png_allocator*)opaque;
    // The cast comes before the multiplication, so the product is formed in size_t and not in
    // uInt.
    return allocator->resize(allocator->opaque, NULL, (size_t)items * size);
}

static void vm_png_zfree(voidpf opaque, voidpf address) {
    const vm_png_allocator* allocator = (const vm_png_allocator*)opaque;
    allocator->release(allocator->opaque, address);
}

/* Makes room for `more` bytes, growing by doubling. */
static int vm_png_reserve(vm_png_out* out, size_t more) {
    size_t capacity;
    unsigned char* data;
    if (out->failed) return 0;
    if (out->capacity - out->size >= more) return 1;
    // Keeps the doubling below from wrapping around.
    if (out->size > ((size_t)-1) / 2 - more) {
        out->failed = 1;
        return 0;
    }
    // Doubles the size needed, not the old capacity, so an empty block can grow too: 0 used and 8
    // more gives 16.
    capacity = 2 * (out->size + more);
    data = (unsigned char*)out->allocator->resize(out->allocator->opaque, out->data, capacity);
    // The old block stays in `data`, and vm_png_write releases it.
    if (!data) {
        out->failed = 1;
        return 0;
    }
    out->data = data;
    out->capacity = capacity;
    return 1;
}

// Most significant byte first, as PNG stores its numbers: 258 becomes 0, 0, 1, 2.
static void vm_png_put32(unsigned char* at, unsigned long value) {
    at[0] = (unsigned char)(value >> 24);
    at[1] = (unsigned char)(value >> 16);
    at[2] = (unsigned char)(value >> 8);
    at[3] = (unsigned char)value;
}

// May move the block, so a pointer into `data` must not be kept across a call; offsets such as
// `chunk` stay good.
static void vm_png_append(vm_png_out* out, const void* bytes, size_t size) {
    if (!vm_png_reserve(out, size)) return;
    memcpy(out->data + out->size, bytes, size);
    out->size += size;
}

static void vm_png_append32(vm_png_out* out, unsigned long value) {
    unsigned char field[4];
    vm_png_put32(field, value);
    vm_png_append(out, field, 4);
}

/* A chunk's length goes in when it is closed. */
static void vm_png_open_chunk(vm_png_out* out, const char* type) {
    vm_png_append32(out, 0);
    out->chunk = out->size;
    vm_png_append(out, type, 4);
}

static void vm_png_close_chunk(vm_png_out* out) {
    const size_t start = out->chunk;
    out->chunk = 0;
    if (out->failed) return;
    if (out->size - start - 4 > 0x7fffffffu) { /* the most a chunk's length may tell */
        out->failed = 1;
        return;
    }
    // The length counts the data alone, without the type's 4 bytes. For IHDR the type starts at 12
    // and the data ends at 29, so 29 - 12 - 4 = 13 goes in at offset 8.
    vm_png_put32(out->data + start - 4, (unsigned long)(out->size - start - 4));
    // The checksum covers type and data but not the length. It is computed before the append,
    // which may move the block.
    vm_png_append32(out, crc32_z(crc32(0, Z_NULL, 0), out->data + start, out->size - start));
}

static void vm_png_header(vm_png_out* out, const vm_png_image* image) {
    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    static const unsigned char colour_types[4] = {0, 4, 2, 6};
    unsigned char fields[5];
    vm_png_append(out, signature, 8);
    vm_png_open_chunk(out, "IHDR");
    vm_png_append32(out, (unsigned long)image->width);
    vm_png_append32(out, (unsigned long)image->height);
    fields[0] = 8; /* bits per sample */
    // vm_png_write has already checked that `channels` is 1 to 4. RGB, with 3, takes entry 2,
    // which is colour type 2.
    fields[1] = colour_types[image->channels - 1];
    fields[2] = fields[3] = fields[4] = 0; /* deflate, adaptive filtering, no interlace */
    vm_png_append(out, fields, 5);
    vm_png_close_chunk(out);
    if (image->has_resolution) {
        vm_png_open_chunk(out, "pHYs");
        vm_png_append32(out, image->dots_per_metre_x);
        vm_png_append32(out, image->dots_per_metre_y);
        fields[0] = 1; /* per metre */
        vm_png_append(out, fields, 1);
        vm_png_close_chunk(out);
    }
}

/* Deflates `size` bytes straight onto the end of the file, in IDAT chunks of at most
   `idat_size` (0: no limit). */
static int vm_png_deflate(vm_png_out* out, z_stream* stream, size_t idat_size, unsigned char* data,
                          size_t size, int flush) {
    int status;
    stream->next_in = data;
    // The cast loses nothing: vm_png_write refuses a width whose row and filter byte would exceed
    // UINT_MAX.
    stream->avail_in = (uInt)size;
    do {
        size_t room;
        // The previous chunk may have been closed when it became full, here or in an earlier call.
        if (!out->chunk) vm_png_open_chunk(out, "IDAT");
        if (!vm_png_reserve(out, VM_PNG_SLACK)) return 0;
        room = out->capacity - out->size;
        // Stops the output at the chunk's limit: with `idat_size` 8192 and 3000 bytes already in,
        // room is 5192. It cannot reach 0, as a full chunk is closed at once.
        if (idat_size && room > idat_size - (out->size - out->chunk - 4)) {
            room = idat_size - (out->size - out->chunk - 4);
        }
        if (room > UINT_MAX) room = UINT_MAX;
        // Set anew on each turn, since the reserve above may have moved the block.
        stream->next_out = out->data + out->size;
        stream->avail_out = (uInt)room;
        status = deflate(stream, flush);
        // Z_BUF_ERROR only means that no progress was possible. It can come when the last turn
        // filled the room exactly and deflate had nothing left to give.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return 0;
        out->size += room - stream->avail_out;
        if (idat_size && out->size - out->chunk - 4 == idat_size) vm_png_close_chunk(out);
    } while (flush == Z_FINISH ? status != Z_STREAM_END
                               : stream->avail_in > 0 || stream->avail_out == 0);
    return !out->failed;
}

/* The rows, filtered, as the IDAT chunks' one zlib stream. */
static int vm_png_rows(vm_png_out* out, z_stream* stream, const vm_png_image* image,
                       const vm_png_options* options, unsigned char* line, unsigned char* samples,
                       unsigned char* above) {
    const size_t row_size = (size_t)image->width * (size_t)image->channels;
    int y;
    // Set once for all rows: they are written from `line + 1` on, and deflate only reads its
    // input.
    line[0] = (unsigned char)options->filter;
    for (y = 0; y < image->height; ++y) {
        if (options->filter == VM_PNG_FILTER_UP) {
            unsigned char* swap = samples;
            size_t i;
            image->row(image->source, y, samples);
            // Differences wrap modulo 256, as the filter wants: 3 below 5 gives 254.
            for (i = 0; i < row_size; ++i) line[i + 1] = (unsigned char)(samples[i] - above[i]);
            // The buffers trade places, so this row is the next one's `above` without a copy.
            samples = above;
            above = swap;
        } else {
            image->row(image->source, y, line + 1);
        }
        if (!vm_png_deflate(out, stream, options->idat_size, line, row_size + 1, Z_NO_FLUSH)) {
            return 0;
        }
    }
    if (!vm_png_deflate(out, stream, options->idat_size, NULL, 0, Z_FINISH)) return 0;
    /* The chunk opened for output that did not come stays out. */
    if (out->chunk && out->size == out->chunk + 4) {
        // Takes back the chunk's 4 length bytes and 4 type bytes.
        out->size -= 8;
        out->chunk = 0;
    }
    if (out->chunk) vm_png_close_chunk(out);
    return !out->failed;
}

unsigned char* vm_png_write(const vm_png_image* image, const vm_png_options* options,
                            const vm_png_allocator* allocator, size_t* size) {
    vm_png_out out;
    z_stream stream;
    size_t row_size;
    unsigned char* line = NULL;
    unsigned char* samples = NULL;
    unsigned char* above = NULL;
    int written = 0;
    if (!allocator) allocator = &vm_png_malloc;
    // The channel range is tested before the division by `channels`. The width limit leaves one
    // byte for the filter: with 4 channels, at most 1073741823 pixels.
    if (image->width < 0 || image->height < 0 || image->channels < 1 || image->channels > 4 ||
        (size_t)image->width > (UINT_MAX - 1) / (size_t)image->channels ||
        (options->filter != VM_PNG_FILTER_NONE && options->filter != VM_PNG_FILTER_UP)) {
        return NULL;
    }
    row_size = (size_t)image->width * (size_t)image->channels;
    memset(&out, 0, sizeof(out));
    out.allocator = allocator;
    memset(&stream, 0, sizeof(stream));
    stream.zalloc = vm_png_zalloc;
    stream.zfree = vm_png_zfree;
    stream.opaque = (voidpf)allocator;
    line = (unsigned char*)allocator->resize(allocator->opaque, NULL, row_size + 1);
    if (options->filter == VM_PNG_FILTER_UP) {
        samples = (unsigned char*)allocator->resize(allocator->opaque, NULL, row_size + 1);
        above = (unsigned char*)allocator->resize(allocator->opaque, NULL, row_size + 1);
        // The first row has none above it, and the filter counts the missing one as zeros.
        if (above) memset(above, 0, row_size);
    }
    // deflateInit runs last, so deflateEnd is needed only inside this branch. A level zlib refuses
    // also ends in NULL.
    if (line && (options->filter != VM_PNG_FILTER_UP || (samples && above)) &&
        deflateInit(&stream, options->level) == Z_OK) {
        vm_png_header(&out, image);
        written = !out.failed && vm_png_rows(&out, &stream, image, options, line, samples, above);
        deflateEnd(&stream);
        if (written) {
            vm_png_open_chunk(&out, "IEND");
            vm_png_close_chunk(&out);
            written = !out.failed;
        }
    }
    // `above` and `samples` are NULL without the up filter, so an allocator's `release` must
    // accept NULL.
    allocator->release(allocator->opaque, above);
    allocator->release(allocator->opaque, samples);
    allocator->release(allocator->opaque, line);
    if (!written) {
        allocator->release(allocator->opaque, out.data);
        return NULL;
    }
    /* The slack goes back; a file that cannot shrink keeps its block. */
    if (out.size < out.capacity) {
        unsigned char* trimmed =
            (unsigned char*)allocator->resize(allocator->opaque, out.data, out.size);
        if (trimmed) out.data = trimmed;
    }
    *size = out.size;
    // The caller now owns the block and releases it through the same allocator, or with free when
    // it passed NULL.
    return out.data;
}
