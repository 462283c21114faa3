// cairo, loaded when a picture is first drawn rather than at the program's
// start: the interactive program never draws one, and the library with the
// ones it pulls in (fontconfig, freetype, pixman, X11's) would take about a
// megabyte of its memory. Include this after <cairo.h>, <cairo-svg.h> and
// <cairo-pdf.h> in a file that draws: the cairo calls there then go through
// the functions found in libcairo.so.2.
#pragma once
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

// The list of cairo functions a drawing file may call. Passing a macro as X applies it to each
// name, which yields both the pointer members below and the symbol lookups in the loader, so these
// two cannot drift apart. The redirecting macros at the end are separate, because a macro cannot
// define other macros: a new function needs a line here and one there. Without the second, a call
// compiles as an ordinary cairo call that the linker must resolve.
#define ZORP_CAIRO_FUNCTIONS(X) \
    X(cairo_arc) \
    X(cairo_arc_negative) \
    X(cairo_close_path) \
    X(cairo_create) \
    X(cairo_destroy) \
    X(cairo_fill) \
    X(cairo_font_extents) \
    X(cairo_image_surface_create) \
    X(cairo_image_surface_get_data) \
    X(cairo_image_surface_get_stride) \
    X(cairo_line_to) \
    X(cairo_move_to) \
    X(cairo_new_path) \
    X(cairo_new_sub_path) \
    X(cairo_paint) \
    X(cairo_pdf_surface_create_for_stream) \
    X(cairo_rectangle) \
    X(cairo_select_font_face) \
    X(cairo_set_antialias) \
    X(cairo_set_fill_rule) \
    X(cairo_set_font_size) \
    X(cairo_set_line_cap) \
    X(cairo_set_line_join) \
    X(cairo_set_line_width) \
    X(cairo_set_source_rgb) \
    X(cairo_show_page) \
    X(cairo_show_text) \
    X(cairo_status) \
    X(cairo_status_to_string) \
    X(cairo_stroke) \
    X(cairo_surface_destroy) \
    X(cairo_surface_finish) \
    X(cairo_surface_flush) \
    X(cairo_surface_mark_dirty) \
    X(cairo_surface_status) \
    X(cairo_surface_write_to_png_stream) \
    X(cairo_svg_surface_create_for_stream) \
    X(cairo_text_extents)

namespace zorp {

// The pointers start as null and are filled in by the loader. cairo_functions() returns the table
// only when each name was found, so callers need no null test.
struct CairoFunctions {
// For cairo_arc this gives a member cairo_arc_fn with the type of a pointer to the real function,
// so calls through it are checked against cairo's own declaration. decltype does not evaluate its
// operand, so no link to the library arises.
#define ZORP_CAIRO_POINTER(name) decltype(&::name) name##_fn = nullptr;
    ZORP_CAIRO_FUNCTIONS(ZORP_CAIRO_POINTER)
#undef ZORP_CAIRO_POINTER
};

// The functions, found at the first call; throws std::runtime_error saying
// what is missing when the library cannot be loaded.
const CairoFunctions& cairo_functions();

}  // namespace zorp

#ifndef ZORP_CAIRO_LOADER
// A call such as cairo_arc(cr, ...) turns into a call through the table, with its arguments
// untouched. The cairo headers must be read before these macros exist, or their declarations would
// be rewritten too; the includes above see to that. Whichever of these calls runs first loads the
// library, so any of them can be the one that throws.
#define cairo_arc (::zorp::cairo_functions().cairo_arc_fn)
#define cairo_arc_negative (::zorp::cairo_functions().cairo_arc_negative_fn)
#define cairo_close_path (::zorp::cairo_functions().cairo_close_path_fn)
#define cairo_create (::zorp::cairo_functions().cairo_create_fn)
// Clean-up code can call this without fear of a loading error: a context to destroy exists only if
// the library was loaded.
#define cairo_destroy (::zorp::cairo_functions().cairo_destroy_fn)
#define cairo_fill (::zorp::cairo_functions().cairo_fill_fn)
// Macros replace whole names only, so the type cairo_font_extents_t is unaffected.
#define cairo_font_extents (::zorp::cairo_functions().cairo_font_extents_fn)
#define cairo_image_surface_create (::zorp::cairo_functions().cairo_image_surface_create_fn)
#define cairo_image_surface_get_data (::zorp::cairo_functions().cairo_image_surface_get_data_fn)
#define cairo_image_surface_get_stride (::zorp::cairo_functions().cairo_image_surface_get_stride_fn)
#define cairo_line_to (::zorp::cairo_functions().cairo_line_to_fn)
#define cairo_move_to (::zorp::cairo_functions().cairo_move_to_fn)
#define cairo_new_path (::zorp::cairo_functions().cairo_new_path_fn)
#define cairo_new_sub_path (::zorp::cairo_functions().cairo_new_sub_path_fn)
#define cairo_paint (::zorp::cairo_functions().cairo_paint_fn)
// A cairo built without PDF support lacks this symbol. The loader then fails as a whole, even for
// a caller that draws only PNG or SVG.
#define cairo_pdf_surface_create_for_stream (::zorp::cairo_functions().cairo_pdf_surface_create_for_stream_fn)
#define cairo_rectangle (::zorp::cairo_functions().cairo_rectangle_fn)
#define cairo_select_font_face (::zorp::cairo_functions().cairo_select_font_face_fn)
#define cairo_set_antialias (::zorp::cairo_functions().cairo_set_antialias_fn)
#define cairo_set_fill_rule (::zorp::cairo_functions().cairo_set_fill_rule_fn)
#define cairo_set_font_size (::zorp::cairo_functions().cairo_set_font_size_fn)
#define cairo_set_line_cap (::zorp::cairo_functions().cairo_set_line_cap_fn)
#define cairo_set_line_join (::zorp::cairo_functions().cairo_set_line_join_fn)
#define cairo_set_line_width (::zorp::cairo_functions().cairo_set_line_width_fn)
#define cairo_set_source_rgb (::zorp::cairo_functions().cairo_set_source_rgb_fn)
#define cairo_show_page (::zorp::cairo_functions().cairo_show_page_fn)
#define cairo_show_text (::zorp::cairo_functions().cairo_show_text_fn)
#define cairo_status (::zorp::cairo_functions().cairo_status_fn)
#define cairo_status_to_string (::zorp::cairo_functions().cairo_status_to_string_fn)
#define cairo_stroke (::zorp::cairo_functions().cairo_stroke_fn)
#define cairo_surface_destroy (::zorp::cairo_functions().cairo_surface_destroy_fn)
#define cairo_surface_finish (::zorp::cairo_functions().cairo_surface_finish_fn)
#define cairo_surface_flush (::zorp::cairo_functions().cairo_surface_flush_fn)
#define cairo_surface_mark_dirty (::zorp::cairo_functions().cairo_surface_mark_dirty_fn)
#define cairo_surface_status (::zorp::cairo_functions().cairo_surface_status_fn)
#define cairo_surface_write_to_png_stream (::zorp::cairo_functions().cairo_surface_write_to_png_stream_fn)
#define cairo_svg_surface_create_for_stream (::zorp::cairo_functions().cairo_svg_surface_create_for_stream_fn)
#define cairo_text_extents (::zorp::cairo_functions().cairo_text_extents_fn)
#endif
