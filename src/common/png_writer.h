// SPDX-License-Identifier: GPL-3.0-or-later
/* The one PNG writer, for the page pictures and the engine module's images alike. Plain C that
   neither throws nor jumps, so that each side calls it from within its own error handling (C++
   exceptions, MuPDF's fz_try) and turns a failed answer into its own kind of error. */
#ifndef VELLUMARK_PNG_WRITER_H
#define VELLUMARK_PNG_WRITER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The filter every row goes out with. */
enum { VM_PNG_FILTER_NONE = 0, VM_PNG_FILTER_UP = 2 };

/* Where the file's memory and zlib's come from. */
typedef struct vm_png_allocator {
    /* `block` (NULL for a new one) resized to `size` bytes, or NULL when memory runs out. */
    void* (*resize)(void* opaque, void* block, size_t size);
    void (*release)(void* opaque, void* block);
    void* opaque;
} vm_png_allocator;

typedef struct vm_png_image {
    int width;
    int height;
    int channels; /* 8-bit samples: 1 gray, 2 gray and alpha, 3 RGB, 4 RGBA */
    /* Writes the width * channels samples of row `y` to `samples`. */
    void (*row)(const void* source, int y, unsigned char* samples);
    const void* source;
    int has_resolution; /* whether a pHYs chunk tells the resolution */
    unsigned int dots_per_metre_x;
    unsigned int dots_per_metre_y;
} vm_png_image;

typedef struct vm_png_options {
    int filter;
    int level;        /* zlib's */
    size_t idat_size; /* the most data one IDAT chunk holds; 0 for a single chunk */
} vm_png_options;

/* `image` as a PNG file in a block from `allocator` (malloc's when NULL), its length in `*size`;
   NULL when memory runs out or the image cannot be a PNG. */
unsigned char* vm_png_write(const vm_png_image* image, const vm_png_options* options,
                            const vm_png_allocator* allocator, size_t* size);

#ifdef __cplusplus
}
#endif

#endif
