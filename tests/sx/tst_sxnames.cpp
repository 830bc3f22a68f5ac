/*
 * Checks the text that the SX::Debug functions produce for engine enumerations, option sets,
 * hexadecimal numbers and rotations. For single values, a table row names a function, a value and
 * the expected text. addRows turns the rows into Qt Test data, and one shared test body finds the
 * function by name in a hash, calls it and compares. For option sets the data function itself
 * calls the converters, so its rows carry finished text beside the expected text and the test body
 * only compares. A new single-value converter therefore needs an entry in the hash as well as rows
 * in the tables, and the two spellings must agree.
 */
#include "sx/sxdebug.h"

#include <QtTest>

namespace {

using NameFunction = QString (*)(int);

// Maps the function names used in the tables to the functions themselves. The value type is a
// plain pointer to a function taking int and returning QString, so a converter fits here only with
// exactly that signature; one taking an enum type would not compile as an entry. The set
// converters and hexString are tested elsewhere by direct calls and have no entry.
const QHash<QString, NameFunction>& nameFunctions()
{
    // Built once, on the first call, and shared by the later ones, since the lookup runs for every
    // data row. The keys are typed by hand and nothing ties them to the function beside them at
    // compile time, so a key paired with the wrong function shows up only as failing rows.
    static const QHash<QString, NameFunction> functions = {
        {"toolActToString", SX::Debug::toolActToString},
        {"destDisplayToString", SX::Debug::destDisplayToString},
        {"fontFormatToString", SX::Debug::fontFormatToString},
        {"fontSynthStyleToString", SX::Debug::fontSynthStyleToString},
        {"fontTypeToString", SX::Debug::fontTypeToString},
        {"pixelFormatToString", SX::Debug::pixelFormatToString},
        {"annotFlagToString", SX::Debug::annotFlagToString},
        {"annotTypeToString", SX::Debug::annotTypeToString},
        {"brushTypeToString", SX::Debug::brushTypeToString},
        {"docEventToString", SX::Debug::docEventToString},
        {"docPermToString", SX::Debug::docPermToString},
        {"docSecurityToString", SX::Debug::docSecurityToString},
        {"drawOptionToString", SX::Debug::drawOptionToString},
        {"encryptionAlgorithmToString", SX::Debug::encryptionAlgorithmToString},
        {"encryptionKeyLengthToString", SX::Debug::encryptionKeyLengthToString},
        {"figureTypeToString", SX::Debug::figureTypeToString},
        {"findOptionToString", SX::Debug::findOptionToString},
        {"lineCapToString", SX::Debug::lineCapToString},
        {"lineJoinToString", SX::Debug::lineJoinToString},
        {"offsetAsIsToString", SX::Debug::offsetAsIsToString},
        {"pdfActionToString", SX::Debug::pdfActionToString},
        {"pdfEventToString", SX::Debug::pdfEventToString},
        {"richTypeToString", SX::Debug::richTypeToString},
        {"segmentTypeToString", SX::Debug::segmentTypeToString},
        {"shapeTypeToString", SX::Debug::shapeTypeToString},
        {"toolModeToString", SX::Debug::toolModeToString},
        {"hitTestToString", SX::Debug::hitTestToString},
        {"toolPcModeToString", SX::Debug::toolPcModeToString},
        {"trackerZoneToString", SX::Debug::trackerZoneToString},
        {"viewerEventToString", SX::Debug::viewerEventToString},
        {"textEditorEventToString", SX::Debug::textEditorEventToString},
    };
    // Handing out a reference is sound because the hash is a function-local static that lives
    // until the program exits. It is const, so callers can look names up but cannot add to it.
    return functions;
}

// One expectation: calling the named function with the value must give the text. Plain pointers
// and an int keep it an aggregate, so the long tables can be written as brace lists without a
// constructor. The pointers own nothing; the tables fill them with string literals, which last as
// long as the program.
struct Row {
    // Must match a key of nameFunctions() letter for letter. A misspelt name still compiles and
    // fails when its row runs, with the name as the message.
    const char* function;
    // An int for all the enumerations, so the tables need no engine enum types and can also hold
    // numbers that no enumerator has, such as -1 for a line cap or 0x6 for two permission bits
    // together.
    int value;
    // The complete expected result, compared exactly. For pixel formats that includes the number
    // in hexadecimal after the name, as in PixelFormat_RGB(0x0438). For unlisted values it is a
    // fallback text that holds the number, mostly in decimal: 0x1009 is expected as
    // viewer_event_invalid(4105).
    const char* text;
};

// Every listed value of every engine enumeration, with the engine's own name.
const Row listedNames[] = {
        {"toolActToString", 0x1, "sx_tool_change"},
        {"toolActToString", 0x2, "sx_tool_start"},
        {"toolActToString", 0x3, "sx_tool_apply"},
        {"toolActToString", 0x4, "sx_tool_cancel"},
        {"toolActToString", 0x5, "sx_tool_change_page"},
        {"toolActToString", 0xa, "sx_tool_change_tracker"},
        {"toolActToString", 0xb, "sx_tool_tracker_new_point"},
        {"toolActToString", 0xc, "sx_tool_move_lens"},
        {"toolActToString", 0xd, "sx_tool_change_lens"},
        {"toolActToString", 0xf, "sx_tool_change_(crop_area|snapshot)"},
        {"toolActToString", 0x14, "sx_tool_change_text_selection"},
        {"toolActToString", 0x15, "sx_tool_continue_text_selection"},
        {"toolActToString", 0x16, "sx_tool_before_text_selection"},
        {"toolActToString", 0x1e, "sx_tool_change_annot_set"},
        {"toolActToString", 0x1f, "sx_tool_annot_move"},
        {"toolActToString", 0x20, "sx_tool_annot_resize"},
        {"toolActToString", 0x28, "sx_tool_free_text_change_shape"},
        {"toolActToString", 0x29, "sx_tool_free_text_change_text"},
        {"toolActToString", 0x2a, "sx_tool_free_text_create"},
        {"toolActToString", 0x30, "sx_tool_text_box_create"},
        {"toolActToString", 0x31, "sx_tool_text_box_change"},
        {"toolActToString", 0x32, "sx_tool_shape_change"},
        {"toolActToString", 0x33, "sx_tool_shape_create"},
        {"toolActToString", 0x34, "sx_tool_shape_discard"},
        {"toolActToString", 0x35, "sx_tool_rectmark_change_primary"},
        {"toolActToString", 0x36, "sx_tool_rectmark_add"},
        {"toolActToString", 0x37, "sx_tool_rectmark_transform"},
        {"toolActToString", 0x3c, "sx_tool_start_segment"},
        {"toolActToString", 0x3d, "sx_tool_complete_segment"},
        {"toolActToString", 0x3f, "sx_tool_pc_dbl_click"},
        {"toolActToString", 0x40, "sx_tool_pc_change_selection"},
        {"toolActToString", 0x41, "sx_tool_pc_transform"},
        {"toolActToString", 0x42, "sx_tool_pc_act_text"},
        {"toolActToString", 0x43, "sx_tool_pc_deact_text"},
        {"toolActToString", 0x44, "sx_tool_pc_out_of_text"},
        {"toolActToString", 0x45, "sx_tool_pc_out_of_vector"},
        {"toolActToString", 0x46, "sx_tool_pc_create_shape"},
        {"toolActToString", 0x47, "sx_tool_pc_change_vector"},
        {"toolActToString", 0x4b, "sx_tool_ink_segment"},
        {"toolActToString", 0x50, "sx_tool_stylus_erase"},
        {"destDisplayToString", 0x0, "DestDisplay_Undefined"},
        {"destDisplayToString", 0x1, "DestDisplay_XYZ"},
        {"destDisplayToString", 0x2, "DestDisplay_FitP"},
        {"destDisplayToString", 0x3, "DestDisplay_FitH"},
        {"destDisplayToString", 0x4, "DestDisplay_FitV"},
        {"destDisplayToString", 0x5, "DestDisplay_FitR"},
        {"destDisplayToString", 0x6, "DestDisplay_FitB"},
        {"destDisplayToString", 0x7, "DestDisplay_FitBH"},
        {"destDisplayToString", 0x8, "DestDisplay_FitBV"},
        {"fontFormatToString", 0x0, "FontFormatUndefined"},
        {"fontFormatToString", 0x1, "FontFormatType1"},
        {"fontFormatToString", 0x2, "FontFormatType1Compact"},
        {"fontFormatToString", 0x3, "FontFormatType3"},
        {"fontFormatToString", 0x4, "FontFormatTrueType"},
        {"fontFormatToString", 0x5, "FontFormatOpenType"},
        {"fontSynthStyleToString", 0x0, "FontSynthStyleNone"},
        {"fontSynthStyleToString", 0x1, "FontSynthStyleBold"},
        {"fontSynthStyleToString", 0x2, "FontSynthStyleItalic"},
        {"fontSynthStyleToString", 0x3, "FontSynthStyleBoldItalic"},
        {"fontTypeToString", 0x0, "FontTypeUndefined"},
        {"fontTypeToString", 0x1, "FontType1"},
        {"fontTypeToString", 0x2, "FontTypeTrueType"},
        {"fontTypeToString", 0x4, "FontType3"},
        {"fontTypeToString", 0x8, "FontType0_Type1"},
        {"fontTypeToString", 0x10, "FontType0_TrueType"},
        {"annotFlagToString", 0x1, "annot_flags_invisible"},
        {"annotFlagToString", 0x2, "annot_flags_hidden"},
        {"annotFlagToString", 0x4, "annot_flags_print"},
        {"annotFlagToString", 0x8, "annot_flags_nozoom"},
        {"annotFlagToString", 0x10, "annot_flags_norotate"},
        {"annotFlagToString", 0x20, "annot_flags_noview"},
        {"annotFlagToString", 0x40, "annot_flags_readonly"},
        {"annotFlagToString", 0x80, "annot_flags_locked"},
        {"annotFlagToString", 0x100, "annot_flags_toggle_noview"},
        {"annotFlagToString", 0x200, "annot_flags_locked_contents"},
        {"annotTypeToString", 0x1, "annot_type_text"},
        {"annotTypeToString", 0x2, "annot_type_link"},
        {"annotTypeToString", 0x4, "annot_type_freetext"},
        {"annotTypeToString", 0x8, "annot_type_line"},
        {"annotTypeToString", 0x10, "annot_type_square"},
        {"annotTypeToString", 0x20, "annot_type_circle"},
        {"annotTypeToString", 0x40, "annot_type_polygon"},
        {"annotTypeToString", 0x80, "annot_type_polyline"},
        {"annotTypeToString", 0x100, "annot_type_highlight"},
        {"annotTypeToString", 0x200, "annot_type_underline"},
        {"annotTypeToString", 0x400, "annot_type_squiggly"},
        {"annotTypeToString", 0x800, "annot_type_strikeout"},
        {"annotTypeToString", 0x1000, "annot_type_caret"},
        {"annotTypeToString", 0x2000, "annot_type_stamp"},
        {"annotTypeToString", 0x4000, "annot_type_ink"},
        {"annotTypeToString", 0x8000, "annot_type_popup"},
        {"annotTypeToString", 0x10000, "annot_type_attachment"},
        {"annotTypeToString", 0x20000, "annot_type_sound"},
        {"annotTypeToString", 0x40000, "annot_type_movie"},
        {"annotTypeToString", 0x80000, "annot_type_screen"},
        {"annotTypeToString", 0x100000, "annot_type_widget"},
        {"annotTypeToString", 0x200000, "annot_type_printermark"},
        {"annotTypeToString", 0x400000, "annot_type_trapnet"},
        {"annotTypeToString", 0x800000, "annot_type_watermark"},
        {"annotTypeToString", 0x1000000, "annot_type_3D"},
        {"annotTypeToString", 0x2000000, "annot_type_redact"},
        {"annotTypeToString", 0x4000000, "annot_type_projection"},
        {"annotTypeToString", 0x8000000, "annot_type_richmedia"},
        {"annotTypeToString", 0x10000000, "annot_type_reply_to"},
        {"brushTypeToString", 0x1, "brush_type_solid"},
        {"brushTypeToString", 0x2, "brush_type_lgradient"},
        {"brushTypeToString", 0x3, "brush_type_rgradient"},
        {"brushTypeToString", 0x4, "brush_type_image"},
        {"brushTypeToString", 0x5, "brush_type_pattern"},
        {"docEventToString", 0x1, "doc_event_dest_doc"},
        {"docEventToString", 0x2, "doc_event_clear_doc"},
        {"docEventToString", 0x3, "doc_event_mod_doc"},
        {"docEventToString", 0x4, "doc_event_pre_load"},
        {"docEventToString", 0x5, "doc_event_post_load"},
        {"docEventToString", 0x6, "doc_event_pre_save"},
        {"docEventToString", 0x7, "doc_event_post_save"},
        {"docEventToString", 0x8, "doc_event_pre_print"},
        {"docEventToString", 0x9, "doc_event_post_print"},
        {"docEventToString", 0xa, "doc_event_new_page"},
        {"docEventToString", 0xb, "doc_event_del_page"},
        {"docEventToString", 0xc, "doc_event_move_page"},
        {"docEventToString", 0xd, "doc_event_resize_page"},
        {"docEventToString", 0xe, "doc_event_req_rc_page"},
        {"docEventToString", 0xf, "doc_event_upd_rc_page"},
        {"docEventToString", 0x32, "doc_event_req_rc_img"},
        {"docEventToString", 0x33, "doc_event_upd_rc_img"},
        {"docEventToString", 0x34, "doc_event_form_field"},
        {"docEventToString", 0x35, "doc_event_cjk_font"},
        {"docEventToString", 0x46, "doc_event_new_doc"},
        {"docEventToString", 0x47, "doc_event_del_doc"},
        {"docPermToString", 0x2, "doc_perm_full_control"},
        {"docPermToString", 0x4, "doc_perm_normal_print"},
        {"docPermToString", 0x8, "doc_perm_modify_content"},
        {"docPermToString", 0x10, "doc_perm_copy_content"},
        {"docPermToString", 0x20, "doc_perm_modify_annots"},
        {"docPermToString", 0x100, "doc_perm_fill_form"},
        {"docPermToString", 0x200, "doc_perm_accessibility"},
        {"docPermToString", 0x400, "doc_perm_assemble"},
        {"docPermToString", 0x800, "doc_perm_quality_print"},
        {"docSecurityToString", 0x0, "doc_security_none"},
        {"docSecurityToString", 0x1, "doc_security_undefined"},
        {"docSecurityToString", 0x2, "doc_security_password"},
        {"docSecurityToString", 0x3, "doc_security_pki"},
        {"docSecurityToString", 0x4, "doc_security_custom"},
        {"drawOptionToString", 0x1, "draw_opt_rasterize_blended"},
        {"drawOptionToString", 0x2, "draw_opt_skip_blended"},
        {"drawOptionToString", 0x4, "draw_opt_recover_annot_appearance"},
        {"drawOptionToString", 0x10, "draw_opt_highlight_fields"},
        {"drawOptionToString", 0x20, "draw_opt_highlight_req_fields"},
        {"drawOptionToString", 0x40, "draw_opt_empty_sign_icon"},
        {"drawOptionToString", 0x80, "draw_opt_sign_status_icon"},
        {"drawOptionToString", 0x100, "draw_opt_field_name"},
        {"drawOptionToString", 0x200, "draw_opt_highlight_outline_fields"},
        {"drawOptionToString", 0x400, "draw_opt_force_blend"},
        {"drawOptionToString", 0x800, "draw_opt_flatten_image_mask"},
        {"drawOptionToString", 0x1000, "draw_opt_ignore_text_color"},
        {"drawOptionToString", 0x2000, "draw_opt_ignore_text_background"},
        {"drawOptionToString", 0x4000, "draw_opt_stroke_text_background"},
        {"drawOptionToString", 0x8000, "draw_opt_allow_smooth_lines"},
        {"drawOptionToString", 0x10000, "draw_opt_force_unicode_text"},
        {"drawOptionToString", 0x800000, "draw_opt_fail_if_err"},
        {"encryptionAlgorithmToString", 0x0, "encryption_algorithm_none"},
        {"encryptionAlgorithmToString", 0x1, "encryption_algorithm_rc4"},
        {"encryptionAlgorithmToString", 0x2, "encryption_algorithm_aes"},
        {"encryptionKeyLengthToString", 0x0, "encryption_key_length_unknown"},
        {"encryptionKeyLengthToString", 0x28, "encryption_key_length_40"},
        {"encryptionKeyLengthToString", 0x80, "encryption_key_length_128"},
        {"encryptionKeyLengthToString", 0x100, "encryption_key_length_256"},
        {"encryptionKeyLengthToString", 0x180, "encryption_key_length_384"},
        {"encryptionKeyLengthToString", 0x200, "encryption_key_length_512"},
        {"figureTypeToString", 0x0, "fig_empty"},
        {"figureTypeToString", 0x1, "fig_line"},
        {"figureTypeToString", 0x2, "fig_arc"},
        {"figureTypeToString", 0x3, "fig_rect"},
        {"figureTypeToString", 0x4, "fig_ellipse"},
        {"figureTypeToString", 0x5, "fig_simple_polyline"},
        {"figureTypeToString", 0x6, "fig_simple_polygone"},
        {"figureTypeToString", 0x7, "fig_complex"},
        {"findOptionToString", 0x0, "find_opt_def"},
        {"findOptionToString", 0x1, "find_opt_atomic_comp"},
        {"findOptionToString", 0x2, "find_opt_underlay_comp"},
        {"findOptionToString", 0x4, "find_opt_atomic_group"},
        {"findOptionToString", 0x8, "find_opt_underlay_group"},
        {"findOptionToString", 0x10, "find_opt_reverse_find"},
        {"findOptionToString", 0x20, "find_opt_entire_rect"},
        {"findOptionToString", 0x40, "find_opt_ignore_locked"},
        {"findOptionToString", 0x80, "find_opt_smart_text"},
        {"findOptionToString", 0x100, "find_opt_smart_line"},
        {"lineCapToString", 0x0, "line_cap_butt"},
        {"lineCapToString", 0x1, "line_cap_round"},
        {"lineCapToString", 0x2, "line_cap_square"},
        {"lineJoinToString", 0x0, "line_join_miter"},
        {"lineJoinToString", 0x1, "line_join_round"},
        {"lineJoinToString", 0x2, "line_join_bevel"},
        {"offsetAsIsToString", 0x0, "offset_as_is_none"},
        {"offsetAsIsToString", 0x1, "offset_as_is_left"},
        {"offsetAsIsToString", 0x2, "offset_as_is_bottom"},
        {"offsetAsIsToString", 0x4, "offset_as_is_right"},
        {"offsetAsIsToString", 0x8, "offset_as_is_top"},
        {"pdfActionToString", 0x0, "pdf_action_none"},
        {"pdfActionToString", 0x1, "pdf_action_goto"},
        {"pdfActionToString", 0x2, "pdf_action_goto_remote"},
        {"pdfActionToString", 0x4, "pdf_action_goto_embedded"},
        {"pdfActionToString", 0x8, "pdf_action_goto_thread"},
        {"pdfActionToString", 0x10, "pdf_action_goto_URI"},
        {"pdfActionToString", 0x20, "pdf_action_launch"},
        {"pdfActionToString", 0x40, "pdf_action_play_sound"},
        {"pdfActionToString", 0x80, "pdf_action_play_movie"},
        {"pdfActionToString", 0x100, "pdf_action_hide_annot"},
        {"pdfActionToString", 0x200, "pdf_action_exec_named"},
        {"pdfActionToString", 0x400, "pdf_action_submit_form"},
        {"pdfActionToString", 0x800, "pdf_action_reset_form"},
        {"pdfActionToString", 0x1000, "pdf_action_import_form"},
        {"pdfActionToString", 0x2000, "pdf_action_exec_jscript"},
        {"pdfActionToString", 0x4000, "pdf_action_set_layer_state"},
        {"pdfActionToString", 0x8000, "pdf_action_rendition_comm"},
        {"pdfActionToString", 0x10000, "pdf_action_transition"},
        {"pdfActionToString", 0x20000, "pdf_action_goto_3D_view"},
        {"pdfActionToString", 0x40000, "pdf_action_richmedia_comm"},
        {"pdfActionToString", 0x80000, "pdf_action_goto_doc_part"},
        {"pdfEventToString", 0x0, "pdf_event_none"},
        {"pdfEventToString", 0x1, "pdf_event_doc_open"},
        {"pdfEventToString", 0x2, "pdf_event_doc_close"},
        {"pdfEventToString", 0x4, "pdf_event_doc_before_save"},
        {"pdfEventToString", 0x8, "pdf_event_doc_after_save"},
        {"pdfEventToString", 0x10, "pdf_event_doc_before_print"},
        {"pdfEventToString", 0x20, "pdf_event_doc_after_print"},
        {"pdfEventToString", 0x40, "pdf_event_page_open"},
        {"pdfEventToString", 0x80, "pdf_event_page_close"},
        {"pdfEventToString", 0x100, "pdf_event_field_keystroke"},
        {"pdfEventToString", 0x200, "pdf_event_field_format"},
        {"pdfEventToString", 0x400, "pdf_event_field_validate"},
        {"pdfEventToString", 0x800, "pdf_event_field_calculate"},
        {"pdfEventToString", 0x1000, "pdf_event_annot_mouse_up"},
        {"pdfEventToString", 0x2000, "pdf_event_annot_mouse_down"},
        {"pdfEventToString", 0x4000, "pdf_event_annot_mouse_enter"},
        {"pdfEventToString", 0x8000, "pdf_event_annot_mouse_exit"},
        {"pdfEventToString", 0x10000, "pdf_event_annot_get_focus"},
        {"pdfEventToString", 0x20000, "pdf_event_annot_lost_focus"},
        {"pdfEventToString", 0x40000, "pdf_event_annot_open_page"},
        {"pdfEventToString", 0x80000, "pdf_event_annot_close_page"},
        {"pdfEventToString", 0x100000, "pdf_event_annot_show_page"},
        {"pdfEventToString", 0x200000, "pdf_event_annot_hide_page"},
        {"richTypeToString", 0x0, "rich_type_blank"},
        {"richTypeToString", 0x1, "rich_type_group"},
        {"richTypeToString", 0x2, "rich_type_vector"},
        {"richTypeToString", 0x4, "rich_type_raster"},
        {"richTypeToString", 0x8, "rich_type_text"},
        {"richTypeToString", 0x10, "rich_type_composite"},
        {"segmentTypeToString", 0x1, "segment_type_line"},
        {"segmentTypeToString", 0x2, "segment_type_sline"},
        {"segmentTypeToString", 0x3, "segment_type_bezier"},
        {"segmentTypeToString", 0x4, "segment_type_qbezier"},
        {"segmentTypeToString", 0x5, "segment_type_arc"},
        {"shapeTypeToString", 0x0, "shape_type_unknown"},
        {"shapeTypeToString", 0x1, "shape_type_simple_line"},
        {"shapeTypeToString", 0x2, "shape_type_simple_curve"},
        {"shapeTypeToString", 0x3, "shape_type_arrow"},
        {"shapeTypeToString", 0x4, "shape_type_double_arrow"},
        {"shapeTypeToString", 0x5, "shape_type_helbow"},
        {"shapeTypeToString", 0x6, "shape_type_helbow_arrow"},
        {"shapeTypeToString", 0x33, "shape_type_circle"},
        {"shapeTypeToString", 0x34, "shape_type_simple_rect"},
        {"shapeTypeToString", 0x35, "shape_type_rounded_rect"},
        {"shapeTypeToString", 0x36, "shape_type_strunc_rect"},
        {"shapeTypeToString", 0x37, "shape_type_rtrunc_rect"},
        {"shapeTypeToString", 0x38, "shape_type_strunc_dblrect"},
        {"shapeTypeToString", 0x39, "shape_type_rtrunc_dblrect"},
        {"shapeTypeToString", 0x3a, "shape_type_strunc_diagrect"},
        {"shapeTypeToString", 0x3b, "shape_type_rtrunc_diagrect"},
        {"shapeTypeToString", 0x3c, "shape_type_mtrunc_rect"},
        {"shapeTypeToString", 0x3d, "shape_type_mtrunc_dblrect"},
        {"shapeTypeToString", 0x3e, "shape_type_mtrunc_diagrect"},
        {"shapeTypeToString", 0x3f, "shape_type_triangle"},
        {"shapeTypeToString", 0x40, "shape_type_rhombus"},
        {"shapeTypeToString", 0x41, "shape_type_trapezoid"},
        {"shapeTypeToString", 0x42, "shape_type_left_parallelogram"},
        {"shapeTypeToString", 0x43, "shape_type_right_parallelogram"},
        {"shapeTypeToString", 0x44, "shape_type_pentagon"},
        {"shapeTypeToString", 0x45, "shape_type_hexagon"},
        {"toolModeToString", 0x0, "tool_mode_none"},
        {"toolModeToString", 0x1, "tool_mode_custom"},
        {"toolModeToString", 0x2, "tool_mode_tracker"},
        {"toolModeToString", 0x3, "tool_mode_cropper"},
        {"toolModeToString", 0x4, "tool_mode_rect_mark"},
        {"toolModeToString", 0x5, "tool_mode_select_text"},
        {"toolModeToString", 0x6, "tool_mode_snapshot"},
        {"toolModeToString", 0x7, "tool_mode_lens"},
        {"toolModeToString", 0x8, "tool_mode_text_box"},
        {"toolModeToString", 0x9, "tool_mode_stylus"},
        {"toolModeToString", 0xa, "tool_mode_measure"},
        {"toolModeToString", 0xb, "tool_mode_page_content"},
        {"toolModeToString", 0x40, "tool_mode_annot"},
        {"toolModeToString", 0x41, "tool_mode_free_text"},
        {"toolModeToString", 0x42, "tool_mode_ink"},
        {"toolModeToString", 0x43, "tool_mode_eraser"},
        {"toolModeToString", 0x44, "tool_mode_shape"},
        {"hitTestToString", 0x0, "ht_none"},
        {"hitTestToString", 0x1, "ht_sel_page"},
        {"hitTestToString", 0x2, "ht_sel_objects"},
        {"hitTestToString", 0x4, "ht_sel_in_composite"},
        {"hitTestToString", 0x8, "ht_sel_in_group"},
        {"hitTestToString", 0x10, "ht_rect_select"},
        {"hitTestToString", 0x20, "ht_entire_rect"},
        {"toolPcModeToString", 0x1, "tool_pc_mode_select"},
        {"toolPcModeToString", 0x2, "tool_pc_mode_add"},
        {"toolPcModeToString", 0x3, "tool_pc_mode_add_rect"},
        {"toolPcModeToString", 0x4, "tool_pc_mode_add_line"},
        {"toolPcModeToString", 0x5, "tool_pc_mode_add_ellipse"},
        {"toolPcModeToString", 0x6, "tool_pc_mode_add_shape"},
        {"toolPcModeToString", 0x7, "tool_pc_mode_edit_text"},
        {"toolPcModeToString", 0x8, "tool_pc_mode_edit_vector"},
        {"toolPcModeToString", 0x9, "tool_pc_mode_edit_shape"},
        {"trackerZoneToString", 0x0, "tracker_zone_none"},
        {"trackerZoneToString", 0x1, "tracker_zone_body"},
        {"trackerZoneToString", 0x2, "tracker_zone_lt"},
        {"trackerZoneToString", 0x3, "tracker_zone_rt"},
        {"trackerZoneToString", 0x4, "tracker_zone_lb"},
        {"trackerZoneToString", 0x5, "tracker_zone_rb"},
        {"trackerZoneToString", 0x6, "tracker_zone_l"},
        {"trackerZoneToString", 0x7, "tracker_zone_t"},
        {"trackerZoneToString", 0x8, "tracker_zone_r"},
        {"trackerZoneToString", 0x9, "tracker_zone_b"},
        {"trackerZoneToString", 0xa, "tracker_zone_move"},
        {"trackerZoneToString", 0xb, "tracker_zone_rotate"},
        {"viewerEventToString", 0x1, "viewer_event_attach_doc"},
        {"viewerEventToString", 0x2, "viewer_event_detach_doc"},
        {"viewerEventToString", 0x3, "viewer_event_doc_activity"},
        {"viewerEventToString", 0x4, "viewer_event_invalidate"},
        {"viewerEventToString", 0x5, "viewer_event_change_act_page"},
        {"viewerEventToString", 0x6, "viewer_event_change_page_visibility"},
        {"viewerEventToString", 0x7, "viewer_event_change_layout"},
        {"viewerEventToString", 0x8, "viewer_event_change_scroll"},
        {"viewerEventToString", 0x9, "viewer_event_change_config"},
        {"viewerEventToString", 0xa, "viewer_event_change_marking"},
        {"viewerEventToString", 0xb, "viewer_event_change_thumb_marking"},
        {"viewerEventToString", 0xc, "viewer_event_pdf"},
        {"viewerEventToString", 0xd, "viewer_event_xps_link"},
        {"viewerEventToString", 0xe, "viewer_event_popup"},
        {"viewerEventToString", 0xf, "viewer_event_link"},
        {"viewerEventToString", 0x1001, "viewer_event_cancelable"},
        {"viewerEventToString", 0x1002, "viewer_event_set_page"},
        {"viewerEventToString", 0x1003, "viewer_event_scroll_canvas"},
        {"viewerEventToString", 0x1004, "viewer_event_mouse_activity"},
        {"viewerEventToString", 0x1005, "viewer_event_keyboard_activity"},
        {"viewerEventToString", 0x1006, "viewer_event_tool_activity"},
        {"viewerEventToString", 0x1007, "viewer_event_text_editor"},
        {"viewerEventToString", 0x1008, "viewer_event_media_player"},
        {"textEditorEventToString", 0x1, "viewer_text_editor_get_focus"},
        {"textEditorEventToString", 0x2, "viewer_text_editor_lost_focus"},
        {"textEditorEventToString", 0x3, "viewer_text_editor_insert"},
        {"textEditorEventToString", 0x4, "viewer_text_editor_remove"},
        {"textEditorEventToString", 0x5, "viewer_text_editor_remove_back"},
        {"textEditorEventToString", 0x6, "viewer_text_editor_caret"},
        {"pixelFormatToString", 0x0, "PixelFormat_Unknown(0x0000)"},
        {"pixelFormatToString", 0x111, "PixelFormat_BlackWhite(0x0111)"},
        {"pixelFormatToString", 0x112, "PixelFormat_Grayscale2(0x0112)"},
        {"pixelFormatToString", 0x114, "PixelFormat_Grayscale4(0x0114)"},
        {"pixelFormatToString", 0x118, "PixelFormat_Grayscale(0x0118)"},
        {"pixelFormatToString", 0x211, "PixelFormat_Monochrome(0x0211)"},
        {"pixelFormatToString", 0x212, "PixelFormat_Indexed2(0x0212)"},
        {"pixelFormatToString", 0x214, "PixelFormat_Indexed4(0x0214)"},
        {"pixelFormatToString", 0x218, "PixelFormat_Indexed(0x0218)"},
        {"pixelFormatToString", 0x438, "PixelFormat_RGB(0x0438)"},
        {"pixelFormatToString", 0x448, "PixelFormat_RGBA(0x0448)"},
        {"pixelFormatToString", 0x838, "PixelFormat_BGR(0x0838)"},
        {"pixelFormatToString", 0x848, "PixelFormat_BGRA(0x0848)"},
        {"pixelFormatToString", 0x8048, "PixelFormat_CMYK(0x8048)"},
};

// One value outside each table, and what makes it unlisted.
const Row unlistedNames[] = {
    {"toolActToString", 255, "sx_tool_act_invalid(255)"},
    {"toolActToString", 14, "sx_tool_act_invalid(14)"},
    {"destDisplayToString", 9, "DestDisplay_Invalid(9)"},
    {"fontFormatToString", 6, "FontFormatComposite(0x0006)"},
    {"fontFormatToString", 0x10000, "FontFormatComposite(0x10000)"},
    {"fontSynthStyleToString", 4, "FontSynthStyle(4)"},
    {"fontTypeToString", 0x3, "FontTypeInvalid(3)"},
    {"pixelFormatToString", 0x449, "PixelFormat_Invalid(0x0449)"},
    {"annotFlagToString", 0, "annot_flags_invalid(0)"},
    {"annotFlagToString", 0x400, "annot_flags_invalid(1024)"},
    {"annotTypeToString", 0, "annot_type_invalid(0)"},
    {"annotTypeToString", 0x3, "annot_type_invalid(3)"},
    {"brushTypeToString", 0, "brush_type_invalid(0)"},
    {"docEventToString", 16, "doc_event_invalid(16)"},
    {"docPermToString", 0x6, "doc_perm_invalid(6)"},
    {"docPermToString", 0x1, "doc_perm_invalid(1)"},
    {"docSecurityToString", 5, "doc_security_invalid(5)"},
    {"drawOptionToString", 0x8, "draw_opt_invalid(8)"},
    {"encryptionAlgorithmToString", 3, "encryption_algorithm_invalid(3)"},
    {"encryptionKeyLengthToString", 64, "encryption_key_length_invalid(64)"},
    {"figureTypeToString", 8, "figure_type_invalid(8)"},
    {"findOptionToString", 0x3, "find_opt_invalid(3)"},
    {"lineCapToString", -1, "line_cap_invalid(-1)"},
    {"lineCapToString", 3, "line_cap_invalid(3)"},
    {"lineJoinToString", 3, "line_join_invalid(3)"},
    {"offsetAsIsToString", 0x10, "offset_as_is_invalid(16)"},
    {"pdfActionToString", 0x3, "pdf_action_invalid(3)"},
    {"pdfEventToString", 0x400000, "pdf_event_invalid(4194304)"},
    {"richTypeToString", 0x20, "rich_type_invalid(32)"},
    {"segmentTypeToString", 0, "segment_type_invalid(0)"},
    {"segmentTypeToString", 6, "segment_type_invalid(6)"},
    {"shapeTypeToString", 7, "shape_type_invalid(7)"},
    {"shapeTypeToString", 50, "shape_type_invalid(50)"},
    {"toolModeToString", 12, "tool_mode_invalid(12)"},
    {"toolModeToString", -64, "tool_mode_invalid(-64)"},
    {"hitTestToString", 0x3, "ht_none_invalid(3)"},
    {"toolPcModeToString", 0, "tool_pc_mode_invalid(0)"},
    {"trackerZoneToString", 12, "tracker_zone_invalid(12)"},
    {"viewerEventToString", 0, "viewer_event_invalid(0)"},
    {"viewerEventToString", 16, "viewer_event_invalid(16)"},
    {"viewerEventToString", 0x1009, "viewer_event_invalid(4105)"},
    {"textEditorEventToString", 0, "viewer_text_editor_invalid(0)"},
};

// Feeds a half-open range of table rows, begin included and end excluded, into the data table of
// the test function being prepared. Both single-value tests go through here, so they have
// identical columns and can share one test body. An empty range would define the columns and no
// rows.
void addRows(const Row* begin, const Row* end)
{
    // Columns have to exist before the first row is added, and the order of these three calls
    // fixes the order in which values are streamed into a row. The names matter too, because the
    // test body fetches the values by these strings.
    QTest::addColumn<QString>("function");
    // Declared as int to agree with the type of the streamed field and with the type named in the
    // fetch; Qt Test checks the types when the program runs, not when it is compiled.
    QTest::addColumn<int>("value");
    // Although the row field is a const char pointer, the column is QString: Qt Test converts a
    // streamed C string to QString. Declaring the column as a character pointer would no longer
    // match the fetch in the test body.
    QTest::addColumn<QString>("text");
    // Each row gets a tag made of function and decimal value, so the listed value 0x32 of
    // shapeTypeToString would be tagged as 50. Combining both parts keeps tags apart where many
    // functions share a value such as 0 or 1, and a failure report names the exact call that went
    // wrong.
    for (const Row* row = begin; row != end; ++row)
        QTest::addRow("%s/%d", row->function, row->value) << row->function << row->value << row->text;
}

} // namespace

// The names the logs show for engine enumerations, option sets and rotations.
class TestSxNames : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot ending in _data with the slot of the same name without the suffix, and
    // runs it first to fill the table. Taking begin and end from the array itself means rows can
    // be added or removed without keeping a count in step.
    void listedValues_data() { addRows(std::begin(listedNames), std::end(listedNames)); }
    // Called once for each row of the current table, also by way of unlistedValues, so it must not
    // assume which of the two tables the row came from.
    void listedValues();
    // Separate from the listed data so that the report distinguishes a wrong name from a wrong
    // fallback text. Each function in the hash has at least one row here as well as rows in the
    // listed table.
    void unlistedValues_data() { addRows(std::begin(unlistedNames), std::end(unlistedNames)); }
    // Reuses the other body as an ordinary call. The fetches inside read the row that is current
    // at that moment, which here comes from unlistedValues_data, and a failure is reported under
    // unlistedValues. A failed check returns only from the inner function, so code added after the
    // call would still run.
    void unlistedValues() { listedValues(); }
    // Has no data slot, so it runs a single time with its inputs written out in the body.
    void toolActLooksAtTheLowByte();
    // Does more than list inputs: the converters under test are called while this table is being
    // built, so a crash in one of them would strike here and not in setTexts.
    void setTexts_data();
    void setTexts();
    // Has its own column layout, with an int input and the expected string. Data tables belong to
    // one test function, so reusing the column name text with a different role than in
    // setTexts_data causes no clash.
    void hexString_data();
    void hexString();
    // Also covers the pointer form of hexString, next to the rotation names.
    void rotation();
};

// Shared body of the listed and unlisted tests: finds the converter by name, calls it with the
// value of the row and compares the whole string. Nothing is kept between rows, so a failing row
// does not influence the following ones.
void TestSxNames::listedValues()
{
    // The fetch macro declares a local variable and looks up a column with the same name, so
    // renaming a variable here means renaming the column in addRows as well. A mismatch is noticed
    // only at run time.
    QFETCH(QString, function);
    QFETCH(int, value);
    QFETCH(QString, text);
    // value() gives a default-constructed result for an absent key, which for a function pointer
    // is null, and it leaves the hash unchanged.
    const NameFunction name = nameFunctions().value(function);
    // Must come before the call below, because calling through a null pointer would bring down the
    // whole test program. On failure the macro returns from the function and prints the name that
    // was not found, so a typing error in a table costs just its own row.
    QVERIFY2(name, qPrintable(function));
    // The match is exact, including case and punctuation. For example, the row with
    // docPermToString and 0x6 expects doc_perm_invalid(6): a single-value converter treats the
    // number as one value and does not split it into 0x2 and 0x4, which is the job of the set
    // converters.
    QCOMPARE(name(value), text);
}

// Pins down that toolActToString ignores everything above the lowest eight bits, both when it
// looks up a name and when it prints a fallback number. The tables cannot show this, since the
// values they hold for this function all fit in one byte.
void TestSxNames::toolActLooksAtTheLowByte()
{
    // 0x101 has the low byte 0x01, so the expected name is the one listed for 1. The expected side
    // is a QString literal because the comparison macro wants the same type on both sides.
    QCOMPARE(SX::Debug::toolActToString(0x101), QStringLiteral("sx_tool_change"));
    // 0x10F reduces to 0x0F, the value whose name covers two alternatives in brackets. That
    // bracketed text is one fixed name and not a set assembled from bits.
    QCOMPARE(SX::Debug::toolActToString(0x10F), QStringLiteral("sx_tool_change_(crop_area|snapshot)"));
    // 0x1FF reduces to 0xFF, which has no name. The fallback must show 255, the reduced number,
    // and not 511, the number passed in.
    QCOMPARE(SX::Debug::toolActToString(0x1FF), QStringLiteral("sx_tool_act_invalid(255)"));
    // In two's complement -1 has all bits set, so its low byte is 255 as well. The expected text
    // has no minus sign, unlike the line cap row, where -1 is printed as it stands.
    QCOMPARE(SX::Debug::toolActToString(-1), QStringLiteral("sx_tool_act_invalid(255)"));
}

// Collects the set converters, which turn a combination of bits into a prefix with the short names
// in brackets, separated by bars. The rows fix three things for these functions: how an empty set
// looks, that unknown bits are dropped without a trace, and in which order names appear. The order
// differs between functions, so it has to be checked for each one.
void TestSxNames::setTexts_data()
{
    // Here text is what the converter returned, not what is hoped for. Storing the result lets
    // converters with different names and arguments share a single table without a lookup by name.
    QTest::addColumn<QString>("text");
    // Kept as the second column, so each row is streamed as result first and expectation second;
    // swapping them would still compile, since both are strings, but would mislabel the two sides
    // in a failure report.
    QTest::addColumn<QString>("expected");
    using namespace SX;
    using namespace SX::Debug;

    // An empty set keeps its prefix and brackets. The single-value function answers the same 0
    // with annot_flags_invalid(0), so the two families must not be exchanged for one another.
    QTest::newRow("annot_flags empty") << annotFlagsToString(0) << "annot_flags()";
    QTest::newRow("annot_flags two") << annotFlagsToString(annot_flags_invisible | annot_flags_locked)
                                     << "annot_flags(invisible|locked)";
    // Bit 0x400 lies just above the highest listed flag, 0x200. It must vanish while the known
    // flag beside it is still reported.
    QTest::newRow("annot_flags outside bit") << annotFlagsToString(0x400 | annot_flags_print) << "annot_flags(print)";
    // With the unknown bit alone the result equals that of an empty set, so the text does not
    // reveal that a bit was present.
    QTest::newRow("annot_flags only outside") << annotFlagsToString(0x400) << "annot_flags()";
    // 0x3FF sets bits 0 to 9, exactly the ten listed flags. The expected order runs from the
    // lowest bit, invisible at 0x1, to the highest, locked_contents at 0x200.
    QTest::newRow("annot_flags all") << annotFlagsToString(0x3FF)
                                     << "annot_flags(invisible|hidden|print|nozoom|norotate|noview|readonly|locked|"
                                        "toggle_noview|locked_contents)";
    // The prefix annot_type_ is cut from each name and appears once in front of the brackets. The
    // names follow the bits upwards, sound at 0x20000 before screen at 0x80000.
    QTest::newRow("annot_type two") << annotTypesToString(PDF::annot_type_sound | PDF::annot_type_screen)
                                    << "annot_type(sound|screen)";
    // Covers a short name that begins with a digit, 3D, and the highest listed type bit,
    // 0x10000000.
    QTest::newRow("annot_type 3D and reply") << annotTypesToString(PDF::annot_type_3D | PDF::annot_type_reply_to)
                                             << "annot_type(3D|reply_to)";
    // Zero is not an annotation type of its own, so the brackets stay empty, as for the flags.
    QTest::newRow("annot_type empty") << annotTypesToString(0) << "annot_type()";
    // Both permissions are known bits, 0x2 and 0x10, giving 0x12, and here the order of the list
    // happens to agree with the order of the bits.
    QTest::newRow("doc_perm two") << docPermsToString(doc_perm_full_control | doc_perm_copy_content)
                                  << "doc_perm(full_control|copy_content)";
    // The list's own order, not the bit order.
    QTest::newRow("doc_perm order") << docPermsToString(doc_perm_normal_print | doc_perm_quality_print | 0x1)
                                    << "doc_perm(quality_print|normal_print)";
    // -1 sets every bit of the int, so this row shows the full order of the nine known permissions
    // and at the same time that the surrounding unknown bits, the sign bit among them, add
    // nothing.
    QTest::newRow("doc_perm all") << docPermsToString(-1)
                                  << "doc_perm(full_control|quality_print|normal_print|copy_content|assemble|"
                                     "modify_content|modify_annots|fill_form|accessibility)";
    // The values are 0x1, 0x8000 and 0x800000, so in bit order rasterize_blended would come first.
    // It is expected last, which shows that this converter sorts by name.
    QTest::newRow("draw_opt alphabetical")
        << drawOptionsToString(draw_opt_rasterize_blended | draw_opt_allow_smooth_lines | draw_opt_fail_if_err)
        << "draw_opt(allow_smooth_lines|fail_if_err|rasterize_blended)";
    // 0x18000 is 0x8000 plus 0x10000, that is allow_smooth_lines and force_unicode_text, given as
    // a raw number to tie the names to their actual bits.
    QTest::newRow("draw_opt initial") << drawOptionsToString(0x18000)
                                      << "draw_opt(allow_smooth_lines|force_unicode_text)";
    // 0x1 and 0x4 together make 5. The bit between them, 0x2 for underlay_comp, is clear and must
    // not show up.
    QTest::newRow("find_opt two") << findOptionsToString(find_opt_atomic_comp | find_opt_atomic_group)
                                  << "find_opt(atomic_comp|atomic_group)";
    // find_opt_def is the value 0 and so has no bit to detect. As a set it gives empty brackets,
    // while findOptionToString(0) gives find_opt_def.
    QTest::newRow("find_opt zero") << findOptionsToString(find_opt_def) << "find_opt()";
    // 0x1FF covers the nine option bits. The expected order is alphabetical, so reverse_find at
    // 0x10 comes after ignore_locked at 0x40.
    QTest::newRow("find_opt all") << findOptionsToString(0x1FF)
                                  << "find_opt(atomic_comp|atomic_group|entire_rect|ignore_locked|reverse_find|"
                                     "smart_line|smart_text|underlay_comp|underlay_group)";
    // This order is neither alphabetical nor by bit: left is 0x1, top 0x8, right 0x4 and bottom
    // 0x2. Only a row with all four bits set can fix it completely.
    QTest::newRow("offset_as_is all") << offsetsAsIsToString(0xF) << "offset_as_is(left|top|right|bottom)";
    // The zero enumerator is left out of the brackets here too, although the single-value function
    // has the name offset_as_is_none for it.
    QTest::newRow("offset_as_is none") << offsetsAsIsToString(offset_as_is_none) << "offset_as_is()";
    // An exception to the shortening seen above: the prefix in front is tool_pc_ht, and the names
    // inside keep their own ht_. The value is 0x1 plus 0x20, and the higher bit comes first
    // because the order is alphabetical.
    QTest::newRow("tool_pc_ht keeps ht_") << hitTestsToString(ht_sel_page | ht_entire_rect)
                                          << "tool_pc_ht(ht_entire_rect|ht_sel_page)";
    // 0x3F is the sum of the six bits from 0x1 to 0x20. Names that share a beginning are ordered
    // by what follows, so ht_sel_in_composite precedes ht_sel_in_group and ht_sel_page comes last.
    QTest::newRow("tool_pc_ht all") << hitTestsToString(0x3F)
                                    << "tool_pc_ht(ht_entire_rect|ht_rect_select|ht_sel_in_composite|"
                                       "ht_sel_in_group|ht_sel_objects|ht_sel_page)";
}

// Only compares two finished strings, since the converters already ran when the table was built.
// To step through a converter, set the breakpoint in setTexts_data or in the converter itself.
void TestSxNames::setTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Sets out the number format: a 0x prefix, lower-case digits and zeros added on the left up to
// four digits, with longer numbers left whole. The same format appears in the pixel format and
// composite font format texts, so a change to it would make rows in the other tables fail too.
void TestSxNames::hexString_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // Zero is padded like any other small number and does not shrink to a single digit.
    QTest::newRow("zero") << 0 << "0x0000";
    // 42 is 2a in hexadecimal, so two zeros are added to reach four digits.
    QTest::newRow("padded") << 42 << "0x002a";
    // Already four digits, so nothing is added. The input is written in capitals but the output
    // must be in lower case.
    QTest::newRow("four digits") << 0xBEEF << "0xbeef";
    // Five digits must all survive, which makes four a minimum width and not a limit.
    QTest::newRow("more digits") << 0x12345 << "0x12345";
    // A negative int is shown as its 32-bit two's complement pattern and not with a minus sign: 2
    // to the power 32 minus 42 ends in d6, with f in the six places before it.
    QTest::newRow("negative") << -42 << "0xffffffd6";
}

// Passing an int selects the integer form of the overloaded hexString; the pointer form is checked
// in rotation.
void TestSxNames::hexString()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(SX::Debug::hexString(value), text);
}

// Checks that a rotation is written as rot_ followed by the number of degrees, and then that
// addresses are formatted in the same way as integers but at full width.
void TestSxNames::rotation()
{
    QCOMPARE(SX::Debug::rotationToString(0), QStringLiteral("rot_0"));
    QCOMPARE(SX::Debug::rotationToString(270), QStringLiteral("rot_270"));
    // A negative angle keeps its sign. It is not turned into the equivalent 270, so the text shows
    // the number that was really passed.
    QCOMPARE(SX::Debug::rotationToString(-90), QStringLiteral("rot_-90"));
    // Addresses keep all their bits.
    const quintptr high = quintptr(0x7f12345678ab);
    // The address has twelve hexadecimal digits, so the expected text presumes pointers of 64
    // bits. Squeezed through a 32-bit int it would come out as 0x345678ab. The pointer is made up
    // and may only be printed, not read through.
    QCOMPARE(SX::Debug::hexString(reinterpret_cast<const void*>(high)), QStringLiteral("0x7f12345678ab"));
    // A null address is padded to four digits just like the integer 0. The cast gives the argument
    // the pointer type, so that it is clear which overload is meant.
    QCOMPARE(SX::Debug::hexString(static_cast<const void*>(nullptr)), QStringLiteral("0x0000"));
}

// Generates a main function that runs the slots without creating an application object, which is
// enough for functions that only build strings; a test needing an event loop would call for
// another macro. The moc output is included after it because the class with Q_OBJECT is defined in
// a source file, and the generated code needs the full class definition in view.
QTEST_APPLESS_MAIN(TestSxNames)
#include "tst_sxnames.moc"
