/*
 * Gives names to the integer codes and bit masks that pass between the engine and its callers. The
 * interface methods take and return plain int or unsigned, as IRichObject::get_RichType and
 * IObjectFinder::FindAtPoint do, so the compiler does not notice a value from the wrong enum. The
 * program loads the engine at run time, so the number itself is the contract: renumbering an entry
 * on one side alone silently changes its meaning. Some enums hold single codes to compare with ==,
 * others hold bits to combine with | and test with &. The enums are unscoped, so the prefixes keep
 * the names apart within each namespace.
 */
#pragma once
// Enumerations of the engine interface, with the numbers callers rely on.

namespace SX {

// Tool activity code (8 bits).
enum sx_tool_act : int {
    // A code has to fit in 8 bits, so a new one must stay at or below 255; the highest here is 80.
    // The numbering has gaps, so the codes cannot serve as dense array indices.
    sx_tool_change = 1,
    sx_tool_start = 2,
    sx_tool_apply = 3,
    sx_tool_cancel = 4,
    sx_tool_change_page = 5,
    sx_tool_change_tracker = 10,
    sx_tool_tracker_new_point = 11,
    sx_tool_move_lens = 12,
    sx_tool_change_lens = 13,
    sx_tool_change_crop_area = 15,
    sx_tool_change_text_selection = 20,
    sx_tool_continue_text_selection = 21,
    sx_tool_before_text_selection = 22,
    sx_tool_change_annot_set = 30,
    sx_tool_annot_move = 31,
    sx_tool_annot_resize = 32,
    sx_tool_free_text_change_shape = 40,
    sx_tool_free_text_change_text = 41,
    sx_tool_free_text_create = 42,
    sx_tool_text_box_create = 48,
    sx_tool_text_box_change = 49,
    sx_tool_shape_change = 50,
    sx_tool_shape_create = 51,
    sx_tool_shape_discard = 52,
    sx_tool_rectmark_change_primary = 53,
    sx_tool_rectmark_add = 54,
    sx_tool_rectmark_transform = 55,
    sx_tool_start_segment = 60,
    sx_tool_complete_segment = 61,
    sx_tool_pc_dbl_click = 63,
    sx_tool_pc_change_selection = 64,
    sx_tool_pc_transform = 65,
    sx_tool_pc_act_text = 66,
    sx_tool_pc_deact_text = 67,
    sx_tool_pc_out_of_text = 68,
    sx_tool_pc_out_of_vector = 69,
    sx_tool_pc_create_shape = 70,
    sx_tool_pc_change_vector = 71,
    sx_tool_ink_segment = 75,
    sx_tool_stylus_erase = 80,
};

// Page-content tool hit test (bits).
enum tool_pc_ht : int {
    // Zero has no bit to test, so compare with == for a miss. These bits are not the find_opt
    // bits: 0x20 means the entire rectangle in both, but 0x10 is ht_rect_select here and
    // find_opt_reverse_find there.
    ht_none = 0,
    ht_sel_page = 0x1,
    ht_sel_objects = 0x2,
    ht_sel_in_composite = 0x4,
    ht_sel_in_group = 0x8,
    ht_rect_select = 0x10,
    ht_entire_rect = 0x20,
};

// Single codes, not bits: tracker_zone_body | tracker_zone_lt is 1 | 2 = 3, which is
// tracker_zone_rt.
enum tracker_zone : int {
    tracker_zone_none = 0,
    tracker_zone_body = 1,
    tracker_zone_lt = 2,
    tracker_zone_rt = 3,
    tracker_zone_lb = 4,
    tracker_zone_rb = 5,
    tracker_zone_l = 6,
    tracker_zone_t = 7,
    tracker_zone_r = 8,
    tracker_zone_b = 9,
    tracker_zone_move = 10,
    tracker_zone_rotate = 11,
};

// Each value contains the bits of the one before it (1, 3, 7), so kind & tracker_kind_frame is
// also nonzero for the handles and rotate kinds. Use == to single out one kind.
enum tracker_kind : int {
    tracker_kind_none = 0,
    tracker_kind_frame = 1,
    tracker_kind_handles = 3,
    tracker_kind_rotate = 7,
};

enum viewer_event : int {
    viewer_event_attach_doc = 1,
    viewer_event_detach_doc = 2,
    viewer_event_doc_activity = 3,
    viewer_event_invalidate = 4,
    viewer_event_change_act_page = 5,
    viewer_event_change_page_visibility = 6,
    viewer_event_change_layout = 7,
    viewer_event_change_scroll = 8,
    viewer_event_change_config = 9,
    viewer_event_change_marking = 10,
    viewer_event_change_thumb_marking = 11,
    viewer_event_pdf = 12,
    viewer_event_xps_link = 13,
    viewer_event_popup = 14,
    viewer_event_link = 15,
    // The first code of the upper range, not a flag. Testing event & 0x1001 would also hit odd
    // ordinary events, such as viewer_event_attach_doc (1). Comparing event >=
    // viewer_event_cancelable separates the ranges, since the lower one ends at 15.
    viewer_event_cancelable = 0x1001,
    viewer_event_set_page = 0x1002,
    viewer_event_scroll_canvas = 0x1003,
    viewer_event_mouse_activity = 0x1004,
    viewer_event_keyboard_activity = 0x1005,
    viewer_event_tool_activity = 0x1006,
    viewer_event_text_editor = 0x1007,
    viewer_event_media_player = 0x1008,
};

// Mouse activity codes; the low 16 bits carry the MK_ key state.
enum mouse_act : int {
    // The activity is a number in bits 16 to 19, not a set of bits: 0x30000, the double click,
    // contains both the down and the up value. Mask first, then compare. A left press with
    // MK_LBUTTON (0x1) and MK_CONTROL (0x8) arrives as 0x10009; & mouse_act_mask gives 0x10000 and
    // & 0xFFFF gives the key state 0x9.
    mouse_act_left_down = 0x10000,
    mouse_act_left_up = 0x20000,
    mouse_act_left_dblclk = 0x30000,
    mouse_act_right_down = 0x40000,
    mouse_act_right_up = 0x50000,
    mouse_act_right_dblclk = 0x60000,
    mouse_act_middle_down = 0x70000,
    mouse_act_middle_up = 0x80000,
    mouse_act_move = 0x90000,
    mouse_act_wheel = 0xA0000,
    mouse_act_leave = 0xB0000,
    mouse_act_refresh = 0xD0000,
    mouse_act_mask = 0xF0000,
};

enum viewer_text_editor : int {
    viewer_text_editor_get_focus = 1,
    viewer_text_editor_lost_focus = 2,
    viewer_text_editor_insert = 3,
    viewer_text_editor_remove = 4,
    viewer_text_editor_remove_back = 5,
    viewer_text_editor_caret = 6,
};

// Annotation flags (/F bits).
enum annot_flags : int {
    // These are the bits of the PDF file format, so they cannot be renumbered. An /F of 68 is
    // 0x44, that is annot_flags_print | annot_flags_readonly.
    annot_flags_invisible = 0x1,
    annot_flags_hidden = 0x2,
    annot_flags_print = 0x4,
    annot_flags_nozoom = 0x8,
    annot_flags_norotate = 0x10,
    annot_flags_noview = 0x20,
    annot_flags_readonly = 0x40,
    annot_flags_locked = 0x80,
    annot_flags_toggle_noview = 0x100,
    annot_flags_locked_contents = 0x200,
};

// The PDF file stores a line ending as a name under /LE, such as /OpenArrow, so a number from here
// has to be mapped to its name before it is written.
enum line_ending : int {
    line_ending_none = 0,
    line_ending_square = 1,
    line_ending_circle = 2,
    line_ending_diamond = 3,
    line_ending_open_arrow = 4,
    line_ending_closed_arrow = 5,
    line_ending_butt = 6,
    line_ending_r_open_arrow = 7,
    line_ending_r_closed_arrow = 8,
    line_ending_slash = 9,
};

// PDF border style dictionaries use the names /S, /D, /B, /I and /U, which correspond to 1 to 5 in
// this order. Zero has no such name.
enum border_style : int {
    border_style_none = 0,
    border_style_solid = 1,
    border_style_dashed = 2,
    border_style_beveled = 3,
    border_style_inset = 4,
    border_style_underline = 5,
};

// Zero is a real icon here, not "none" as in the enums above. It is also the icon PDF assumes when
// a text annotation names none.
enum note_icon : int {
    note_icon_note = 0,
    note_icon_comment = 1,
    note_icon_key = 2,
    note_icon_help = 3,
    note_icon_new_paragraph = 4,
    note_icon_paragraph = 5,
    note_icon_insert = 6,
};

// Kind of a page-content object (bits).
enum rich_type : int {
    // One bit per kind, so a filter can hold several: text or raster is 0x8 | 0x4 = 0xC. The blank
    // kind has no bit, so no mask matches it; it is also the one value
    // IRichObjectCollection::Insert accepts.
    rich_type_blank = 0,
    rich_type_group = 0x1,
    rich_type_vector = 0x2,
    rich_type_raster = 0x4,
    rich_type_text = 0x8,
    rich_type_composite = 0x10,
};

// Content-object flags. 0x1 is the editor's removal flag; 0x2 is set by the engine for objects
// hidden through optional content.
enum dyn_props : int {
    // IRichObject::set_Flags takes the whole word. To change one flag, start from get_Flags(), for
    // example get_Flags() | dyn_props_locked, so that the engine's hidden bit is not passed as
    // clear.
    dyn_props_locked = 0x1,
    dyn_props_hidden = 0x2,
};

// Lines, curves and arrows take 1 to 6 and the closed figures 51 to 69, so a range check tells the
// two groups apart. A new shape should keep to its group's range.
enum shape_type : int {
    shape_type_unknown = 0,
    shape_type_simple_line = 1,
    shape_type_simple_curve = 2,
    shape_type_arrow = 3,
    shape_type_double_arrow = 4,
    shape_type_helbow = 5,
    shape_type_helbow_arrow = 6,
    shape_type_circle = 51,
    shape_type_simple_rect = 52,
    shape_type_rounded_rect = 53,
    shape_type_strunc_rect = 54,
    shape_type_rtrunc_rect = 55,
    shape_type_strunc_dblrect = 56,
    shape_type_rtrunc_dblrect = 57,
    shape_type_strunc_diagrect = 58,
    shape_type_rtrunc_diagrect = 59,
    shape_type_mtrunc_rect = 60,
    shape_type_mtrunc_dblrect = 61,
    shape_type_mtrunc_diagrect = 62,
    shape_type_triangle = 63,
    shape_type_rhombus = 64,
    shape_type_trapezoid = 65,
    shape_type_left_parallelogram = 66,
    shape_type_right_parallelogram = 67,
    shape_type_pentagon = 68,
    shape_type_hexagon = 69,
};

// Object finder options (bits).
enum find_opt : int {
    // Zero means that no option is set. The others are distinct bits for the options argument of
    // FindAtPoint and FindWithinArea: atomic groups without locked objects is 0x4 | 0x40 = 0x44.
    find_opt_def = 0,
    find_opt_atomic_comp = 0x1,
    find_opt_underlay_comp = 0x2,
    find_opt_atomic_group = 0x4,
    find_opt_underlay_group = 0x8,
    find_opt_reverse_find = 0x10,
    find_opt_entire_rect = 0x20,
    find_opt_ignore_locked = 0x40,
    find_opt_smart_text = 0x80,
    find_opt_smart_line = 0x100,
};

// Check for brush_type_solid before using IBrush::get_Color, which returns null for the other
// types.
enum brush_type : int {
    brush_type_solid = 1,
    brush_type_lgradient = 2,
    brush_type_rgradient = 3,
    brush_type_image = 4,
    brush_type_pattern = 5,
};

// The same numbers as the operand of the PDF J operator.
enum line_cap : int {
    line_cap_butt = 0,
    line_cap_round = 1,
    line_cap_square = 2,
};

// The same numbers as the operand of the PDF j operator. A miter limit matters only for
// line_join_miter.
enum line_join : int {
    line_join_miter = 0,
    line_join_round = 1,
    line_join_bevel = 2,
};

enum figure_type : int {
    fig_empty = 0,
    fig_line = 1,
    fig_arc = 2,
    fig_rect = 3,
    fig_ellipse = 4,
    fig_simple_polyline = 5,
    fig_simple_polygone = 6,
    fig_complex = 7,
};

// The type decides how to read an ISegment, and its number is not the point count: line has 1
// point, sline 2, bezier 3, and qbezier, although numbered 4, has 2. An arc is read through GetArc
// instead of GetPoint.
enum segment_type : int {
    segment_type_line = 1,
    segment_type_sline = 2,
    segment_type_bezier = 3,
    segment_type_qbezier = 4,
    segment_type_arc = 5,
};

// The load, save and print events come in pairs, with the post event one above its pre event: 4
// and 5, 6 and 7, 8 and 9.
enum doc_event : int {
    doc_event_dest_doc = 1,
    doc_event_clear_doc = 2,
    doc_event_mod_doc = 3,
    doc_event_pre_load = 4,
    doc_event_post_load = 5,
    doc_event_pre_save = 6,
    doc_event_post_save = 7,
    doc_event_pre_print = 8,
    doc_event_post_print = 9,
    doc_event_new_page = 10,
    doc_event_del_page = 11,
    doc_event_move_page = 12,
    doc_event_resize_page = 13,
    doc_event_req_rc_page = 14,
    doc_event_upd_rc_page = 15,
    doc_event_req_rc_img = 50,
    doc_event_upd_rc_img = 51,
    doc_event_form_field = 52,
    doc_event_cjk_font = 53,
    doc_event_new_doc = 70,
    doc_event_del_doc = 71,
};

// Document permissions (the /P bits).
enum doc_perm : int {
    // Test single bits, never the whole word, because /P also carries reserved bits that are set.
    // A /P of -44 is 0xFFFFFFD4: it grants printing (0x4) and copying (0x10) but not changing
    // content (0x8) or annotations (0x20). Bit 0x2 has a meaning only in public-key security; the
    // password handler reserves it. Without doc_perm_quality_print, doc_perm_normal_print allows
    // only degraded printing.
    doc_perm_full_control = 0x2,
    doc_perm_normal_print = 0x4,
    doc_perm_modify_content = 0x8,
    doc_perm_copy_content = 0x10,
    doc_perm_modify_annots = 0x20,
    doc_perm_fill_form = 0x100,
    doc_perm_accessibility = 0x200,
    doc_perm_assemble = 0x400,
    doc_perm_quality_print = 0x800,
};

enum doc_security : int {
    doc_security_none = 0,
    doc_security_undefined = 1,
    doc_security_password = 2,
    doc_security_pki = 3,
    doc_security_custom = 4,
};

enum encryption_algorithm : int {
    encryption_algorithm_none = 0,
    encryption_algorithm_rc4 = 1,
    encryption_algorithm_aes = 2,
};

// Each value is the key length in bits, so it can be used in arithmetic: 128 / 8 gives 16 bytes.
// Zero is no length and needs its own case.
enum encryption_key_length : int {
    encryption_key_length_unknown = 0,
    encryption_key_length_40 = 40,
    encryption_key_length_128 = 128,
    encryption_key_length_256 = 256,
    encryption_key_length_384 = 384,
    encryption_key_length_512 = 512,
};

enum password_kind : int {
    password_user = 0,
    password_owner = 1,
};

// Drawing options (bits).
enum draw_opt : int {
    // A new option needs an unused bit. 0x8 is unassigned, as are the bits between 0x10000 and
    // 0x800000.
    draw_opt_rasterize_blended = 0x1,
    draw_opt_skip_blended = 0x2,
    draw_opt_recover_annot_appearance = 0x4,
    draw_opt_highlight_fields = 0x10,
    draw_opt_highlight_req_fields = 0x20,
    draw_opt_empty_sign_icon = 0x40,
    draw_opt_sign_status_icon = 0x80,
    draw_opt_field_name = 0x100,
    draw_opt_highlight_outline_fields = 0x200,
    draw_opt_force_blend = 0x400,
    draw_opt_flatten_image_mask = 0x800,
    draw_opt_ignore_text_color = 0x1000,
    draw_opt_ignore_text_background = 0x2000,
    draw_opt_stroke_text_background = 0x4000,
    draw_opt_allow_smooth_lines = 0x8000,
    draw_opt_force_unicode_text = 0x10000,
    draw_opt_fail_if_err = 0x800000,
};

// The fourth argument of IPage::CopyToBitmap; 0 means all.
enum copy_flag : unsigned {
    // Because 0 means all, a mask built by switching every layer off would draw everything; a
    // caller has to handle that case itself. Content and annotations without form fields is 0x1 |
    // 0x4 = 0x5.
    copy_page_content = 0x1,
    copy_annots = 0x4,
    copy_form_fields = 0x8,
    // Reads what the page draws into the engine's cache and draws nothing: a 1 x 1 bitmap of the
    // background comes back, and a later render of the page only draws. Its bit is far from the
    // layers': callers pass wider masks.
    copy_read_only = 0x80000000,
};

// One bit per kind, so a set of kinds fits in one word: the three document jumps goto, goto_remote
// and goto_embedded together are 0x7.
enum pdf_action : int {
    pdf_action_none = 0,
    pdf_action_goto = 0x1,
    pdf_action_goto_remote = 0x2,
    pdf_action_goto_embedded = 0x4,
    pdf_action_goto_thread = 0x8,
    pdf_action_goto_URI = 0x10,
    pdf_action_launch = 0x20,
    pdf_action_play_sound = 0x40,
    pdf_action_play_movie = 0x80,
    pdf_action_hide_annot = 0x100,
    pdf_action_exec_named = 0x200,
    pdf_action_submit_form = 0x400,
    pdf_action_reset_form = 0x800,
    pdf_action_import_form = 0x1000,
    pdf_action_exec_jscript = 0x2000,
    pdf_action_set_layer_state = 0x4000,
    pdf_action_rendition_comm = 0x8000,
    pdf_action_transition = 0x10000,
    pdf_action_goto_3D_view = 0x20000,
    pdf_action_richmedia_comm = 0x40000,
    pdf_action_goto_doc_part = 0x80000,
};

// The bits are grouped by source, so one mask selects a group: document 0x3F, page 0xC0, field
// 0xF00, annotation 0x3FF000.
enum pdf_event : int {
    pdf_event_none = 0,
    pdf_event_doc_open = 0x1,
    pdf_event_doc_close = 0x2,
    pdf_event_doc_before_save = 0x4,
    pdf_event_doc_after_save = 0x8,
    pdf_event_doc_before_print = 0x10,
    pdf_event_doc_after_print = 0x20,
    pdf_event_page_open = 0x40,
    pdf_event_page_close = 0x80,
    pdf_event_field_keystroke = 0x100,
    pdf_event_field_format = 0x200,
    pdf_event_field_validate = 0x400,
    pdf_event_field_calculate = 0x800,
    pdf_event_annot_mouse_up = 0x1000,
    pdf_event_annot_mouse_down = 0x2000,
    pdf_event_annot_mouse_enter = 0x4000,
    pdf_event_annot_mouse_exit = 0x8000,
    pdf_event_annot_get_focus = 0x10000,
    pdf_event_annot_lost_focus = 0x20000,
    pdf_event_annot_open_page = 0x40000,
    pdf_event_annot_close_page = 0x80000,
    pdf_event_annot_show_page = 0x100000,
    pdf_event_annot_hide_page = 0x200000,
};

// Values 1 to 8 follow the PDF destination types, which the file stores as names; DestDisplay_FitP
// is plain /Fit there.
enum DestDisplay : int {
    DestDisplay_Undefined = 0,
    DestDisplay_XYZ = 1,
    DestDisplay_FitP = 2,
    DestDisplay_FitH = 3,
    DestDisplay_FitV = 4,
    DestDisplay_FitR = 5,
    DestDisplay_FitB = 6,
    DestDisplay_FitBH = 7,
    DestDisplay_FitBV = 8,
};

// Edges left as they are (bits).
enum offset_as_is : int {
    // The edges run in the order of a PDF rectangle: left, bottom, right, top. To move the top
    // edge alone, pass 0x1 | 0x2 | 0x4 = 0x7.
    offset_as_is_none = 0,
    offset_as_is_left = 0x1,
    offset_as_is_bottom = 0x2,
    offset_as_is_right = 0x4,
    offset_as_is_top = 0x8,
};

enum FontFormat : int {
    FontFormatUndefined = 0,
    FontFormatType1 = 1,
    FontFormatType1Compact = 2,
    FontFormatType3 = 3,
    FontFormatTrueType = 4,
    FontFormatOpenType = 5,
};

// The values also work as bits: bold (1) | italic (2) is 3, bold italic.
enum FontSynthStyle : int {
    FontSynthStyleNone = 0,
    FontSynthStyleBold = 1,
    FontSynthStyleItalic = 2,
    FontSynthStyleBoldItalic = 3,
};

// Bits, unlike the consecutive FontFormat codes. Both give Type 1 the value 1, but TrueType is 0x2
// here and 4 there, and Type 3 is 0x4 here and 3 there, so one must not be passed for the other.
enum FontType : int {
    FontTypeUndefined = 0,
    FontType1 = 0x1,
    FontTypeTrueType = 0x2,
    FontType3 = 0x4,
    FontType0_Type1 = 0x8,
    FontType0_TrueType = 0x10,
};

// Sparse values, unsuited as table indices. The alpha variants are 0x10 above their plain forms:
// RGB 0x438 and RGBA 0x448, BGR 0x838 and BGRA 0x848.
enum PixelFormat : int {
    PixelFormat_Unknown = 0,
    PixelFormat_BlackWhite = 0x111,
    PixelFormat_Grayscale2 = 0x112,
    PixelFormat_Grayscale4 = 0x114,
    PixelFormat_Grayscale = 0x118,
    PixelFormat_Monochrome = 0x211,
    PixelFormat_Indexed2 = 0x212,
    PixelFormat_Indexed4 = 0x214,
    PixelFormat_Indexed = 0x218,
    PixelFormat_RGB = 0x438,
    PixelFormat_RGBA = 0x448,
    PixelFormat_BGR = 0x838,
    PixelFormat_BGRA = 0x848,
    PixelFormat_CMYK = 0x8048,
};

// CJK collections (pdfcore-cjk.pds orderings japan1, japan2, gb1, cns1, korea1).
enum cjk_collection : int {
    cjk_collection_japan1 = 1,
    cjk_collection_japan2 = 2,
    cjk_collection_gb1 = 3,
    cjk_collection_cns1 = 4,
    cjk_collection_korea1 = 5,
};

// Viewer flag words.
enum viewer_create_flag : unsigned { viewer_create_child = 0x2 };
enum view_mode : int { view_mode_continuous = 1 };
// From here to page_set, the int enums are single codes and the unsigned ones are bit masks.
// Combining codes gives a different one: fit_page | fit_width is 3, which is fit_height, and
// page_set_odd | page_set_even is page_set_range.
enum fit_mode : int { fit_none = 0, fit_page = 1, fit_width = 2, fit_height = 3 };
enum page_layout : int { layout_single = 1, layout_facing = 2 };
enum relayout_flag : unsigned { relayout_keep_page = 0x1 };
enum show_rect_flag : unsigned { show_rect_minimal = 0x1 };
enum clipboard_restriction : unsigned { clipboard_copy_only = 0x1 };
enum font_option : unsigned { font_opt_system_fonts = 0x20 };
enum text_layout_flag : unsigned { text_layout_alignment = 0x4, text_layout_size = 0x40 };
enum search_flag : unsigned { search_match_case = 0x1, search_whole_words = 0x2 };
enum page_set : int { page_set_all = 0, page_set_odd = 1, page_set_even = 2, page_set_range = 3 };
enum image_compress : int { image_compress_none = 0, image_compress_jpeg = 1, image_compress_lossless = 4 };

// Alignments: free-text, formatted descriptions and content text 0 left, 1 centre, 2 right;
// XHTML paragraphs 1 left, 2 centre, 3 right.
enum text_alignment : int { text_align_left = 0, text_align_center = 1, text_align_right = 2 };
// Each side is one higher than in text_alignment, so convert by adding 1. Passed on unchanged,
// text_align_right (2) would centre an XHTML paragraph.
enum xhtml_alignment : int { xhtml_align_left = 1, xhtml_align_center = 2, xhtml_align_right = 3 };

namespace PDF {

// Annotation kinds (bits). annot_type_reply_to marks replies in filters and is never a subtype.
enum annot_type : int {
    // The subtypes fill bits 0 to 27, so type & 0xFFFFFFF strips the reply marker from a filter.
    // The four text markups, highlight to strikeout, are together 0xF00.
    annot_type_text = 0x1,
    annot_type_link = 0x2,
    annot_type_freetext = 0x4,
    annot_type_line = 0x8,
    annot_type_square = 0x10,
    annot_type_circle = 0x20,
    annot_type_polygon = 0x40,
    annot_type_polyline = 0x80,
    annot_type_highlight = 0x100,
    annot_type_underline = 0x200,
    annot_type_squiggly = 0x400,
    annot_type_strikeout = 0x800,
    annot_type_caret = 0x1000,
    annot_type_stamp = 0x2000,
    annot_type_ink = 0x4000,
    annot_type_popup = 0x8000,
    annot_type_attachment = 0x10000,
    annot_type_sound = 0x20000,
    annot_type_movie = 0x40000,
    annot_type_screen = 0x80000,
    annot_type_widget = 0x100000,
    annot_type_printermark = 0x200000,
    annot_type_trapnet = 0x400000,
    annot_type_watermark = 0x800000,
    annot_type_3D = 0x1000000,
    annot_type_redact = 0x2000000,
    annot_type_projection = 0x4000000,
    annot_type_richmedia = 0x8000000,
    annot_type_reply_to = 0x10000000,
};

} // namespace PDF

namespace Viewer {

// Single codes in two runs, 0 to 11 and 64 to 68, so a table indexed by mode would have a hole
// between them.
enum tool_mode : int {
    tool_mode_none = 0,
    tool_mode_custom = 1,
    tool_mode_tracker = 2,
    tool_mode_cropper = 3,
    tool_mode_rect_mark = 4,
    tool_mode_select_text = 5,
    tool_mode_snapshot = 6,
    tool_mode_lens = 7,
    tool_mode_text_box = 8,
    tool_mode_stylus = 9,
    tool_mode_measure = 10,
    tool_mode_page_content = 11,
    tool_mode_annot = 64,
    tool_mode_free_text = 65,
    tool_mode_ink = 66,
    tool_mode_eraser = 67,
    tool_mode_shape = 68,
};

// A numbering of its own, not to be mixed with tool_mode: 6 is tool_pc_mode_add_shape here but
// tool_mode_snapshot there. The add modes run from 2 to 6 and the edit modes from 7 to 9.
enum tool_pc_mode : int {
    tool_pc_mode_select = 1,
    tool_pc_mode_add = 2,
    tool_pc_mode_add_rect = 3,
    tool_pc_mode_add_line = 4,
    tool_pc_mode_add_ellipse = 5,
    tool_pc_mode_add_shape = 6,
    tool_pc_mode_edit_text = 7,
    tool_pc_mode_edit_vector = 8,
    tool_pc_mode_edit_shape = 9,
};

} // namespace Viewer

} // namespace SX
