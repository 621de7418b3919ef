// SPDX-License-Identifier: GPL-3.0-or-later
// A plain C view of MuPDF's structured text. MuPDF reports errors with longjmp, which must not
// cross C++ frames that own objects, so every MuPDF call lives behind this C interface and
// errors come back as return values with a message.
#ifndef VELLUMARK_MUPDF_READER_H
#define VELLUMARK_MUPDF_READER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { VM_ERROR_SIZE = 512 };

enum { VM_FLAG_ITALIC = 2, VM_FLAG_SERIF = 4, VM_FLAG_MONO = 8, VM_FLAG_BOLD = 16 };

typedef struct vm_document vm_document;

typedef struct {
    char* name; /* without subset tag, not cut short; may be empty */
    int flags;  /* VM_FLAG_*; serif and mono only where the PDF or the font itself states them */
} vm_font;

typedef struct {
    int c;      /* Unicode code point */
    int font;   /* index into vm_page.fonts */
    float size; /* points */
    int color;  /* 0xRRGGBB */
    /* Where the glyph starts and ends along its line's direction, in points: where it lies among
       the line's other glyphs, whatever order they were drawn in. */
    float from, to;
} vm_char;

typedef struct {
    int first_char;
    int char_count;
} vm_line;

/* Gives the size at which an image of width x height pixels goes into the document: its own,
   or a smaller one of the same proportions. Must not fail. */
typedef void (*vm_fit_size)(int width, int height, int* fitted_width, int* fitted_height);

typedef struct {
    int type; /* 0 text, 1 image */
    float x0, y0, x1, y1;
    int first_line; /* text blocks */
    int line_count;
    const unsigned char* image; /* image blocks: encoded file, NULL when it could not be made */
    size_t image_size;
    void* image_file; /* the MuPDF buffer that holds `image`, one reference of the page's */
    const char* ext;  /* "jpeg" or "png"; NULL with no image */
    int source_width, source_height; /* image blocks: the image's size in the PDF, in pixels */
    int image_width, image_height;   /* the size `image` holds, smaller when fitted */
} vm_block;

typedef struct {
    float width, height;
    vm_block* blocks;
    int block_count, block_capacity;
    vm_line* lines;
    int line_count, line_capacity;
    vm_char* chars;
    int char_count, char_capacity;
    vm_font* fonts;
    void** font_keys; /* the MuPDF font of each entry of `fonts` */
    int font_count, font_capacity;
} vm_page;

/* Opens a document. NULL on failure, with the reason in `error`; a document that needs a
   password sets `*locked` to 1 instead, so that the caller names it in the program's words. */
vm_document* vm_open(const char* path, int* locked, char* error, size_t error_size);
void vm_close(vm_document* document);

/* The number of pages, or -1 with the reason in `error`. */
int vm_page_count(vm_document* document, char* error, size_t error_size);

/* The structured text of page `index`, images included, in MuPDF's block order. NULL on
   failure, with the reason in `error`. Each image comes at the size `fit` gives for it, decoded
   and encoded as PNG when that is smaller than its own; an image mask comes as black on white.
   An image that cannot be encoded leaves its block without image data rather than failing the
   page. An image that the document draws again comes as the file made for it before, so that a
   picture repeated on many pages is decoded and encoded once. Free with vm_drop_page. */
vm_page* vm_load_page(vm_document* document, int index, vm_fit_size fit, char* error,
                      size_t error_size);
void vm_drop_page(vm_document* document, vm_page* page);

#ifdef __cplusplus
}
#endif

#endif
