// SPDX-License-Identifier: GPL-3.0-or-later
#include "mupdf_reader.h"

#include "png_file.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Everything MuPDF allocates for one document, images and decoded streams included, stays
   below this. A few kilobytes of crafted data can otherwise ask a decoder for gigabytes. */
#define VM_MEMORY_LIMIT ((size_t)1 << 30)

/* Each block carries its size in front, at an offset that keeps the block aligned. */
#define VM_HEADER ((size_t)16)

typedef struct {
    size_t used;
    size_t limit;
} vm_budget;

/* The files made for the images the document drew so far, kept while they and the images
   they were made from take no more than this together. */
#define VM_MOST_KEPT_BYTES ((size_t)64 << 20)
#define VM_MOST_KEPT_IMAGES 1024

/* One image's file at one size. */
typedef struct {
    fz_image* image; /* kept: while the entry lives, no other image can have its address */
    int width, height;
    fz_buffer* file; /* kept */
    size_t cost;     /* the bytes the entry holds alive */
} vm_kept_image;

struct vm_document {
    fz_context* ctx;
    fz_document* doc;
    vm_budget* budget;
    vm_kept_image* kept; /* oldest first */
    int kept_count;
    size_t kept_bytes;
};

static void* vm_malloc(void* user, size_t size) {
    vm_budget* budget = (vm_budget*)user;
    unsigned char* block;
    if (size > budget->limit - budget->used) return NULL;
    block = malloc(size + VM_HEADER);
    if (!block) return NULL;
    memcpy(block, &size, sizeof(size));
    budget->used += size;
    return block + VM_HEADER;
}

static void* vm_realloc(void* user, void* old, size_t size) {
    vm_budget* budget = (vm_budget*)user;
    unsigned char* block;
    size_t old_size;
    if (!old) return vm_malloc(user, size);
    block = (unsigned char*)old - VM_HEADER;
    memcpy(&old_size, block, sizeof(old_size));
    if (size > old_size && size - old_size > budget->limit - budget->used) return NULL;
    block = realloc(block, size + VM_HEADER);
    if (!block) return NULL;
    memcpy(block, &size, sizeof(size));
    budget->used = budget->used - old_size + size;
    return block + VM_HEADER;
}

static void vm_free(void* user, void* old) {
    vm_budget* budget = (vm_budget*)user;
    unsigned char* block;
    size_t old_size;
    if (!old) return;
    block = (unsigned char*)old - VM_HEADER;
    memcpy(&old_size, block, sizeof(old_size));
    budget->used -= old_size;
    free(block);
}

/* MuPDF writes warnings and errors to stderr by default; the caller reports what matters. */
static void vm_ignore_message(void* user, const char* message) {
    (void)user;
    (void)message;
}

static void vm_set_error(char* error, size_t error_size, const char* what, const char* message) {
    if (!error || error_size == 0) return;
    snprintf(error, error_size, "%s%s%s", what, (message && *message) ? ": " : "",
             message ? message : "");
}

/* "ABCDEF+Name" marks a subset; the six capitals say nothing about the font. */
static const char* vm_without_subset_tag(const char* name) {
    int i;
    for (i = 0; i < 6; ++i) {
        if (name[i] < 'A' || name[i] > 'Z') return name;
    }
    return name[6] == '+' ? name + 7 : name;
}

/* Forms nested deeper, or more of them, are not searched for font names. */
#define VM_MOST_FORM_DEPTH 4
#define VM_MOST_FORMS 64

/* The Flags of a PDF font descriptor that tell the font's kind. */
#define VM_DESCRIPTOR_FIXED_PITCH 1
#define VM_DESCRIPTOR_SERIF 2

/* One of the PDF's names of a font of the page, subset tag removed, and its descriptor's Flags
   (0 without a descriptor). */
typedef struct {
    char* name;
    int descriptor_flags;
} vm_base_font;

/* What filling one page needs besides the page itself. */
typedef struct {
    vm_document* document;
    vm_page* page;
    fz_page* source;
    vm_base_font* base_fonts;
    int base_font_count, base_font_capacity;
    int base_fonts_read;
    int forms_seen;
} vm_builder;

static void* vm_grow(fz_context* ctx, void* array, int* capacity, int needed, size_t item);

static void vm_add_base_font(fz_context* ctx, vm_builder* builder, const char* name,
                             int descriptor_flags) {
    vm_base_font* entry;
    size_t length;
    if (!name || !*name) return;
    name = vm_without_subset_tag(name);
    length = strlen(name);
    builder->base_fonts = vm_grow(ctx, builder->base_fonts, &builder->base_font_capacity,
                                  builder->base_font_count + 1, sizeof(vm_base_font));
    entry = &builder->base_fonts[builder->base_font_count];
    entry->name = fz_malloc(ctx, length + 1);
    memcpy(entry->name, name, length + 1);
    entry->descriptor_flags = descriptor_flags;
    builder->base_font_count++;
}

static void vm_collect_base_fonts(fz_context* ctx, vm_builder* builder, pdf_obj* resources,
                                  int depth) {
    pdf_obj* fonts;
    pdf_obj* xobjects;
    int i, n;
    if (!resources || depth > VM_MOST_FORM_DEPTH) return;
    fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
    n = pdf_dict_len(ctx, fonts);
    for (i = 0; i < n; ++i) {
        pdf_obj* font = pdf_dict_get_val(ctx, fonts, i);
        /* A composite font describes itself in its descendant, under a name of its own. */
        pdf_obj* descendant =
            pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
        pdf_obj* described = descendant ? descendant : font;
        int flags = pdf_dict_get_int(ctx, pdf_dict_get(ctx, described, PDF_NAME(FontDescriptor)),
                                     PDF_NAME(Flags));
        vm_add_base_font(ctx, builder, pdf_dict_get_name(ctx, font, PDF_NAME(BaseFont)), flags);
        if (descendant) {
            vm_add_base_font(ctx, builder, pdf_dict_get_name(ctx, descendant, PDF_NAME(BaseFont)),
                             flags);
        }
    }
    xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    n = pdf_dict_len(ctx, xobjects);
    for (i = 0; i < n && builder->forms_seen < VM_MOST_FORMS; ++i) {
        pdf_obj* xobject = pdf_dict_get_val(ctx, xobjects, i);
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, xobject, PDF_NAME(Subtype)), PDF_NAME(Form))) {
            continue;
        }
        builder->forms_seen++;
        vm_collect_base_fonts(ctx, builder, pdf_dict_get(ctx, xobject, PDF_NAME(Resources)),
                              depth + 1);
    }
}

/* The page's fonts as its resources name them, read once for the page. Reading stops at a
   damaged object and keeps what it found before it: the page is read all the same. */
static void vm_read_base_fonts(fz_context* ctx, vm_builder* builder) {
    pdf_page* page;
    if (builder->base_fonts_read) return;
    builder->base_fonts_read = 1;
    page = pdf_page_from_fz_page(ctx, builder->source);
    if (!page) return;
    fz_try(ctx) { vm_collect_base_fonts(ctx, builder, pdf_page_resources(ctx, page), 0); }
    fz_catch(ctx) {}
}

/* The PDF's own name of a font whose name MuPDF cut short: the first font of the page whose
   name continues the kept part. */
static const char* vm_base_font_continuing(fz_context* ctx, vm_builder* builder, const char* kept) {
    int i;
    vm_read_base_fonts(ctx, builder);
    for (i = 0; i < builder->base_font_count; ++i) {
        const char* name = builder->base_fonts[i].name;
        if (strncmp(name, kept, strlen(kept)) == 0) return name;
    }
    return NULL;
}

/* The descriptor Flags of the page's first font of that name; 0 when none has it. */
static int vm_descriptor_flags(fz_context* ctx, vm_builder* builder, const char* name) {
    int i;
    vm_read_base_fonts(ctx, builder);
    for (i = 0; i < builder->base_font_count; ++i) {
        if (strcmp(builder->base_fonts[i].name, name) == 0) {
            return builder->base_fonts[i].descriptor_flags;
        }
    }
    return 0;
}

static void vm_free_builder(fz_context* ctx, vm_builder* builder) {
    int i;
    for (i = 0; i < builder->base_font_count; ++i) fz_free(ctx, builder->base_fonts[i].name);
    fz_free(ctx, builder->base_fonts);
}

/* MuPDF keeps at most 31 bytes of a font's name. The whole name is the PDF's own, found among
   the page's fonts; failing that, FreeType's PostScript name of the face when it continues the
   kept part (a built-in face standing in for a font that is not embedded has a name of its
   own, which must not replace the one the PDF gives). */
static const char* vm_font_name(fz_context* ctx, vm_builder* builder, fz_font* font) {
    const char* name = vm_without_subset_tag(fz_font_name(ctx, font));
    const char* whole;
    FT_Face face;
    if (strlen(fz_font_name(ctx, font)) + 1 < sizeof(font->name)) return name;
    whole = vm_base_font_continuing(ctx, builder, name);
    if (whole) return whole;
    face = (FT_Face)fz_font_ft_face(ctx, font);
    /* Each document has a context of its own without locks, used by one thread. */
    whole = face ? FT_Get_Postscript_Name(face) : NULL;
    if (!whole) return name;
    whole = vm_without_subset_tag(whole);
    return strncmp(whole, name, strlen(name)) == 0 ? whole : name;
}

static void* vm_grow(fz_context* ctx, void* array, int* capacity, int needed, size_t item) {
    int wanted = *capacity ? *capacity : 16;
    if (needed <= *capacity) return array;
    while (wanted < needed) wanted *= 2;
    array = fz_realloc(ctx, array, (size_t)wanted * item);
    *capacity = wanted;
    return array;
}

/* Serif and monospaced as the PDF's descriptor or the font's own OS/2 table state them. MuPDF's
   own serif mark holds for every font whose OS/2 table does not say sans, so nearly every Type 1
   and CFF font would count as serif; here a font counts as serif only on evidence. */
static int vm_kind_flags(fz_context* ctx, fz_font* font, int descriptor_flags) {
    FT_Face face = (FT_Face)fz_font_ft_face(ctx, font);
    TT_OS2* os2 = face && FT_IS_SFNT(face) ? FT_Get_Sfnt_Table(face, FT_SFNT_OS2) : NULL;
    int flags = 0;
    if ((descriptor_flags & VM_DESCRIPTOR_FIXED_PITCH) || fz_font_is_monospaced(ctx, font)) {
        flags |= VM_FLAG_MONO;
    }
    if (descriptor_flags & VM_DESCRIPTOR_SERIF) flags |= VM_FLAG_SERIF;
    if (os2 && os2->version != 0xFFFF) {
        /* IBM family classes 1 to 7 are serif faces; without a class, PANOSE's serif style of a
           Latin text face (2 to 10 have serifs, 11 and up do not). */
        const int family_class = os2->sFamilyClass >> 8;
        const int panose_family = os2->panose[0];
        const int panose_serif = os2->panose[1];
        if (family_class >= 1 && family_class <= 7) flags |= VM_FLAG_SERIF;
        if (family_class == 0 && panose_family == 2 && panose_serif >= 2 && panose_serif <= 10) {
            flags |= VM_FLAG_SERIF;
        }
    }
    return flags;
}

static int vm_font_index(fz_context* ctx, vm_builder* builder, fz_font* font) {
    vm_page* page = builder->page;
    int i;
    const char* name;
    int flags = 0;
    size_t length;
    for (i = 0; i < page->font_count; ++i) {
        if (page->font_keys[i] == font) return i;
    }
    name = font ? vm_font_name(ctx, builder, font) : "";
    if (font) {
        if (fz_font_is_italic(ctx, font)) flags |= VM_FLAG_ITALIC;
        if (fz_font_is_bold(ctx, font)) flags |= VM_FLAG_BOLD;
        flags |= vm_kind_flags(ctx, font, vm_descriptor_flags(ctx, builder, name));
    }
    page->fonts =
        vm_grow(ctx, page->fonts, &page->font_capacity, page->font_count + 1, sizeof(vm_font));
    /* font_keys grows with fonts; its capacity is the same number. */
    page->font_keys = fz_realloc(ctx, page->font_keys, (size_t)page->font_capacity * sizeof(void*));
    length = strlen(name);
    page->fonts[page->font_count].name = NULL;
    page->fonts[page->font_count].flags = flags;
    page->font_keys[page->font_count] = font;
    page->font_count++;
    page->fonts[page->font_count - 1].name = fz_malloc(ctx, length + 1);
    memcpy(page->fonts[page->font_count - 1].name, name, length + 1);
    return page->font_count - 1;
}

static int vm_is_plain_jpeg(fz_context* ctx, fz_image* image) {
    fz_compressed_buffer* compressed = fz_compressed_image_buffer(ctx, image);
    if (!compressed || !compressed->buffer) return 0;
    if (compressed->params.type != FZ_IMAGE_JPEG) return 0;
    if (image->mask || image->use_decode || image->use_colorkey || image->imagemask) return 0;
    return image->n == 1 || image->n == 3;
}

/* Shrinks `source` to width x height, neither larger than its own sides, by averaging the
   source pixels that each target pixel covers. Premultiplied samples average as they are. The
   rows of a target row are added up column by column first, which runs through the source in
   memory order. */
static fz_pixmap* vm_shrink(fz_context* ctx, fz_pixmap* source, int width, int height) {
    fz_pixmap* target;
    unsigned long long* sums = NULL; /* per source sample of a row: the total of the rows */
    int* columns = NULL; /* the first source column of each target column, then the end */
    const int n = source->n;
    const size_t row_samples = (size_t)source->w * n;
    if (source->w == width && source->h == height) return fz_keep_pixmap(ctx, source);
    target = fz_new_pixmap(ctx, source->colorspace, width, height, source->seps, source->alpha);
    fz_var(sums);
    fz_var(columns);
    fz_try(ctx) {
        int x, y, c;
        sums = fz_malloc(ctx, row_samples * sizeof(*sums));
        columns = fz_malloc(ctx, ((size_t)width + 1) * sizeof(*columns));
        for (x = 0; x <= width; ++x) columns[x] = (int)((long long)x * source->w / width);
        for (y = 0; y < height; ++y) {
            const int first_row = (int)((long long)y * source->h / height);
            const int end_row = (int)((long long)(y + 1) * source->h / height);
            unsigned char* out = target->samples + (ptrdiff_t)y * target->stride;
            int row;
            size_t i;
            memset(sums, 0, row_samples * sizeof(*sums));
            for (row = first_row; row < end_row; ++row) {
                const unsigned char* in = source->samples + (ptrdiff_t)row * source->stride;
                for (i = 0; i < row_samples; ++i) sums[i] += in[i];
            }
            for (x = 0; x < width; ++x) {
                const unsigned long long count =
                    (unsigned long long)(columns[x + 1] - columns[x]) * (end_row - first_row);
                for (c = 0; c < n; ++c) {
                    unsigned long long total = 0;
                    int column;
                    for (column = columns[x]; column < columns[x + 1]; ++column)
                        total += sums[(size_t)column * n + c];
                    out[(size_t)x * n + c] = (unsigned char)((total + count / 2) / count);
                }
            }
        }
    }
    fz_always(ctx) {
        fz_free(ctx, columns);
        fz_free(ctx, sums);
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, target);
        fz_rethrow(ctx);
    }
    return target;
}

/* The image's pixels at width x height, at most its own size. MuPDF decodes at the coarsest
   power-of-two subsampling that keeps that size, so that a huge scan is not held whole. */
static fz_pixmap* vm_pixmap_at(fz_context* ctx, fz_image* image, int width, int height) {
    fz_matrix ctm = fz_scale((float)width, (float)height);
    fz_pixmap* decoded = fz_get_pixmap_from_image(ctx, image, NULL, &ctm, NULL, NULL);
    fz_pixmap* result = NULL;
    fz_var(decoded);
    fz_var(result);
    fz_try(ctx) {
        if (decoded->w < width || decoded->h < height) {
            fz_drop_pixmap(ctx, decoded);
            decoded = NULL;
            decoded = fz_get_pixmap_from_image(ctx, image, NULL, NULL, NULL, NULL);
        }
        if (decoded->w < width || decoded->h < height) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "the image decodes smaller than it is");
        }
        result = vm_shrink(ctx, decoded, width, height);
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, decoded); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return result;
}

/* A PNG takes gray or RGB samples: anything else is converted, gray-like spaces to gray. */
static fz_pixmap* vm_png_ready(fz_context* ctx, fz_pixmap* pixmap) {
    fz_colorspace* gray = fz_device_gray(ctx);
    fz_colorspace* rgb = fz_device_rgb(ctx);
    if (!pixmap->colorspace || pixmap->colorspace == gray || pixmap->colorspace == rgb) {
        return fz_keep_pixmap(ctx, pixmap);
    }
    return fz_convert_pixmap(ctx, pixmap,
                             fz_colorspace_is_gray(ctx, pixmap->colorspace) ? gray : rgb, NULL,
                             NULL, fz_default_color_params, 1);
}

/* An image mask decodes to coverage alone; the page paints it in the fill colour, black unless
   the content says otherwise, on white paper. So does the file. */
static fz_pixmap* vm_mask_on_white(fz_context* ctx, fz_pixmap* coverage) {
    fz_pixmap* gray = fz_new_pixmap(ctx, fz_device_gray(ctx), coverage->w, coverage->h, NULL, 0);
    int x, y;
    for (y = 0; y < coverage->h; ++y) {
        const unsigned char* in = coverage->samples + (ptrdiff_t)y * coverage->stride;
        unsigned char* out = gray->samples + (ptrdiff_t)y * gray->stride;
        for (x = 0; x < coverage->w; ++x)
            out[x] = (unsigned char)(255 - in[x * coverage->n + coverage->n - 1]);
    }
    return gray;
}

/* A soft mask becomes the PNG's alpha channel, so that a picture drawn over a transparent
   background does not show the colour hidden under its mask. The mask is sampled to the
   picture's size by nearest neighbour. */
static fz_pixmap* vm_with_mask(fz_context* ctx, fz_image* image, int width, int height) {
    fz_pixmap* base = NULL;
    fz_pixmap* rgb = NULL;
    fz_pixmap* mask = NULL;
    fz_pixmap* combined = NULL;
    fz_var(base);
    fz_var(rgb);
    fz_var(mask);
    fz_var(combined);
    fz_try(ctx) {
        int x, y;
        base = vm_pixmap_at(ctx, image, width, height);
        mask = fz_get_pixmap_from_image(ctx, image->mask, NULL, NULL, NULL, NULL);
        if (mask->n != 1 || mask->w <= 0 || mask->h <= 0) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "unusable soft mask");
        }
        rgb = fz_convert_pixmap(ctx, base, fz_device_rgb(ctx), NULL, NULL, fz_default_color_params,
                                1);
        combined = fz_new_pixmap(ctx, fz_device_rgb(ctx), rgb->w, rgb->h, NULL, 1);
        for (y = 0; y < rgb->h; ++y) {
            const unsigned char* source = rgb->samples + y * rgb->stride;
            const unsigned char* mask_row =
                mask->samples + (ptrdiff_t)((long long)y * mask->h / rgb->h) * mask->stride;
            unsigned char* target = combined->samples + y * combined->stride;
            for (x = 0; x < rgb->w; ++x) {
                /* Samples are premultiplied: colour and alpha both scale by the mask. */
                const unsigned m = mask_row[(long long)x * mask->w / rgb->w];
                const unsigned alpha = rgb->alpha ? source[3] : 255;
                target[0] = (unsigned char)(source[0] * m / 255);
                target[1] = (unsigned char)(source[1] * m / 255);
                target[2] = (unsigned char)(source[2] * m / 255);
                target[3] = (unsigned char)(alpha * m / 255);
                source += rgb->n;
                target += 4;
            }
        }
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, mask);
        fz_drop_pixmap(ctx, rgb);
        fz_drop_pixmap(ctx, base);
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, combined);
        fz_rethrow(ctx);
    }
    return combined;
}

/* The image at width x height as a pixmap that a PNG can hold. */
static fz_pixmap* vm_png_pixmap(fz_context* ctx, fz_image* image, int width, int height) {
    fz_pixmap* decoded = NULL;
    fz_pixmap* result = NULL;
    fz_var(decoded);
    fz_var(result);
    fz_try(ctx) {
        if (image->mask && !image->imagemask) {
            result = vm_with_mask(ctx, image, width, height);
        } else {
            decoded = vm_pixmap_at(ctx, image, width, height);
            result = image->imagemask ? vm_mask_on_white(ctx, decoded) : vm_png_ready(ctx, decoded);
        }
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, decoded); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return result;
}

/* The file made before for `image` at width x height; NULL when none is kept. */
static fz_buffer* vm_kept_file(vm_document* document, fz_image* image, int width, int height) {
    int i;
    for (i = 0; i < document->kept_count; ++i) {
        const vm_kept_image* entry = &document->kept[i];
        if (entry->image == image && entry->width == width && entry->height == height) {
            return entry->file;
        }
    }
    return NULL;
}

static void vm_drop_kept(fz_context* ctx, vm_kept_image* entry) {
    fz_drop_image(ctx, entry->image);
    fz_drop_buffer(ctx, entry->file);
}

/* Keeps `file` for `image`, dropping the oldest files for room. An entry that would take more
   than all the room is not kept; nor is any when there is no memory for the list. */
static void vm_keep_file(fz_context* ctx, vm_document* document, fz_image* image, int width,
                         int height, fz_buffer* file) {
    vm_kept_image* entry;
    const size_t cost = fz_buffer_storage(ctx, file, NULL) + fz_image_size(ctx, image) +
                        (image->mask ? fz_image_size(ctx, image->mask) : 0);
    if (cost > VM_MOST_KEPT_BYTES) return;
    if (!document->kept) {
        document->kept = fz_malloc_no_throw(ctx, VM_MOST_KEPT_IMAGES * sizeof(vm_kept_image));
        if (!document->kept) return;
    }
    while (document->kept_count > 0 && (document->kept_count == VM_MOST_KEPT_IMAGES ||
                                        document->kept_bytes + cost > VM_MOST_KEPT_BYTES)) {
        document->kept_bytes -= document->kept[0].cost;
        vm_drop_kept(ctx, &document->kept[0]);
        memmove(document->kept, document->kept + 1,
                (size_t)(--document->kept_count) * sizeof(*document->kept));
    }
    entry = &document->kept[document->kept_count++];
    entry->image = fz_keep_image(ctx, image);
    entry->width = width;
    entry->height = height;
    entry->file = fz_keep_buffer(ctx, file);
    entry->cost = cost;
    document->kept_bytes += cost;
}

/* An image that cannot be encoded leaves its block without data; the import says so. A JPEG
   that goes in whole is its own file; any other image is decoded and encoded as PNG, once for
   the document while its file is kept. */
static void vm_encode_image(fz_context* ctx, vm_document* document, vm_block* block,
                            fz_image* image, vm_fit_size fit) {
    fz_buffer* buffer = NULL;
    fz_pixmap* pixmap = NULL;
    const char* ext = NULL;
    int width = image->w;
    int height = image->h;
    fit(image->w, image->h, &width, &height);
    block->source_width = image->w;
    block->source_height = image->h;
    fz_var(buffer);
    fz_var(pixmap);
    fz_var(ext);
    fz_try(ctx) {
        unsigned char* data = NULL;
        size_t size;
        const int whole = width == image->w && height == image->h;
        if (whole && vm_is_plain_jpeg(ctx, image)) {
            buffer = fz_keep_buffer(ctx, fz_compressed_image_buffer(ctx, image)->buffer);
            ext = "jpeg";
        } else if ((buffer = fz_keep_buffer(ctx, vm_kept_file(document, image, width, height)))) {
            ext = "png";
        } else {
            pixmap = vm_png_pixmap(ctx, image, width, height);
            buffer = vm_png_file(ctx, pixmap);
            ext = "png";
            if (buffer) vm_keep_file(ctx, document, image, width, height, buffer);
        }
        size = fz_buffer_storage(ctx, buffer, &data);
        if (size > 0) {
            block->image = data;
            block->image_size = size;
            block->image_file = buffer;
            buffer = NULL;
            block->ext = ext;
            block->image_width = width;
            block->image_height = height;
        }
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) {
        block->image = NULL;
        block->image_size = 0;
        block->image_file = NULL;
        block->ext = NULL;
    }
}

static void vm_add_text_block(fz_context* ctx, vm_builder* builder, vm_block* block,
                              fz_stext_block* source) {
    vm_page* page = builder->page;
    fz_stext_line* line;
    fz_stext_char* ch;
    block->first_line = page->line_count;
    for (line = source->u.t.first_line; line; line = line->next) {
        vm_line* target;
        page->lines =
            vm_grow(ctx, page->lines, &page->line_capacity, page->line_count + 1, sizeof(vm_line));
        target = &page->lines[page->line_count++];
        target->first_char = page->char_count;
        target->char_count = 0;
        for (ch = line->first_char; ch; ch = ch->next) {
            vm_char* out;
            int font = vm_font_index(ctx, builder, ch->font);
            page->chars = vm_grow(ctx, page->chars, &page->char_capacity, page->char_count + 1,
                                  sizeof(vm_char));
            out = &page->chars[page->char_count++];
            out->c = ch->c;
            out->font = font;
            out->size = ch->size;
            out->color = ch->color & 0xffffff;
            out->from = ch->quad.ll.x * line->dir.x + ch->quad.ll.y * line->dir.y;
            out->to = ch->quad.lr.x * line->dir.x + ch->quad.lr.y * line->dir.y;
            page->lines[page->line_count - 1].char_count++;
        }
    }
    block->line_count = page->line_count - block->first_line;
}

static void vm_fill_page(fz_context* ctx, vm_builder* builder, fz_stext_page* text, fz_rect bounds,
                         vm_fit_size fit) {
    vm_page* page = builder->page;
    fz_stext_block* source;
    for (source = text->first_block; source; source = source->next) {
        vm_block* block;
        if (source->type != FZ_STEXT_BLOCK_TEXT && source->type != FZ_STEXT_BLOCK_IMAGE) continue;
        page->blocks = vm_grow(ctx, page->blocks, &page->block_capacity, page->block_count + 1,
                               sizeof(vm_block));
        block = &page->blocks[page->block_count++];
        memset(block, 0, sizeof(*block));
        block->type = source->type == FZ_STEXT_BLOCK_TEXT ? 0 : 1;
        /* Relative to the page's top left corner, whatever the page box's origin. */
        block->x0 = source->bbox.x0 - bounds.x0;
        block->y0 = source->bbox.y0 - bounds.y0;
        block->x1 = source->bbox.x1 - bounds.x0;
        block->y1 = source->bbox.y1 - bounds.y0;
        if (block->type == 0) {
            vm_add_text_block(ctx, builder, block, source);
        } else {
            vm_encode_image(ctx, builder->document, block, source->u.i.image, fit);
        }
    }
}

static void vm_free_page(fz_context* ctx, vm_page* page) {
    int i;
    if (!page) return;
    for (i = 0; i < page->block_count; ++i) fz_drop_buffer(ctx, page->blocks[i].image_file);
    for (i = 0; i < page->font_count; ++i) fz_free(ctx, page->fonts[i].name);
    fz_free(ctx, page->blocks);
    fz_free(ctx, page->lines);
    fz_free(ctx, page->chars);
    fz_free(ctx, page->fonts);
    fz_free(ctx, page->font_keys);
    fz_free(ctx, page);
}

vm_document* vm_open(const char* path, int* needs_password, char* error, size_t error_size) {
    vm_budget* budget = malloc(sizeof(*budget));
    fz_alloc_context alloc;
    fz_context* ctx = NULL;
    fz_document* doc = NULL;
    vm_document* result = NULL;
    int failed = 0;
    int locked = 0;
    *needs_password = 0;
    if (budget) {
        budget->used = 0;
        budget->limit = VM_MEMORY_LIMIT;
        alloc.user = budget;
        alloc.malloc = vm_malloc;
        alloc.realloc = vm_realloc;
        alloc.free = vm_free;
        ctx = fz_new_context(&alloc, NULL, FZ_STORE_DEFAULT);
    }
    if (!ctx) {
        vm_set_error(error, error_size, "cannot start MuPDF", NULL);
        free(budget);
        return NULL;
    }
    fz_set_warning_callback(ctx, vm_ignore_message, NULL);
    fz_set_error_callback(ctx, vm_ignore_message, NULL);
    fz_var(doc);
    fz_var(locked);
    fz_var(failed);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, path);
        locked = fz_needs_password(ctx, doc);
    }
    fz_catch(ctx) {
        vm_set_error(error, error_size, "cannot open the file", fz_caught_message(ctx));
        failed = 1;
    }
    if (!failed && locked) {
        *needs_password = 1;
        failed = 1;
    }
    if (!failed) {
        result = malloc(sizeof(*result));
        if (!result) {
            vm_set_error(error, error_size, "out of memory", NULL);
            failed = 1;
        }
    }
    if (failed) {
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
        free(budget);
        return NULL;
    }
    memset(result, 0, sizeof(*result));
    result->ctx = ctx;
    result->doc = doc;
    result->budget = budget;
    return result;
}

void vm_close(vm_document* document) {
    int i;
    if (!document) return;
    for (i = 0; i < document->kept_count; ++i) vm_drop_kept(document->ctx, &document->kept[i]);
    fz_free(document->ctx, document->kept);
    fz_drop_document(document->ctx, document->doc);
    fz_drop_context(document->ctx);
    free(document->budget);
    free(document);
}

int vm_page_count(vm_document* document, char* error, size_t error_size) {
    fz_context* ctx = document->ctx;
    int count = -1;
    fz_var(count);
    fz_try(ctx) { count = fz_count_pages(ctx, document->doc); }
    fz_catch(ctx) {
        vm_set_error(error, error_size, "cannot count the pages", fz_caught_message(ctx));
        count = -1;
    }
    return count;
}

vm_page* vm_load_page(vm_document* document, int index, vm_fit_size fit, char* error,
                      size_t error_size) {
    fz_context* ctx = document->ctx;
    fz_page* page = NULL;
    fz_stext_page* text = NULL;
    vm_page* result = NULL;
    int failed = 0;
    fz_stext_options options;
    memset(&options, 0, sizeof(options));
    options.flags = FZ_STEXT_PRESERVE_IMAGES | FZ_STEXT_MEDIABOX_CLIP;
    vm_builder builder;
    memset(&builder, 0, sizeof(builder));
    fz_var(page);
    fz_var(text);
    fz_var(result);
    fz_var(failed);
    fz_var(builder);
    fz_try(ctx) {
        fz_rect bounds;
        page = fz_load_page(ctx, document->doc, index);
        bounds = fz_bound_page(ctx, page);
        text = fz_new_stext_page_from_page(ctx, page, &options);
        result = fz_malloc_struct(ctx, vm_page);
        result->width = bounds.x1 - bounds.x0;
        result->height = bounds.y1 - bounds.y0;
        builder.document = document;
        builder.page = result;
        builder.source = page;
        vm_fill_page(ctx, &builder, text, bounds, fit);
    }
    fz_always(ctx) {
        vm_free_builder(ctx, &builder);
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        vm_set_error(error, error_size, "cannot read the page", fz_caught_message(ctx));
        failed = 1;
    }
    if (failed) {
        vm_free_page(ctx, result);
        return NULL;
    }
    return result;
}

void vm_drop_page(vm_document* document, vm_page* page) { vm_free_page(document->ctx, page); }
