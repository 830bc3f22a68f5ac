// Name tables of the engine enumerations. The texts are the engine's own value names, which the
// logs and the dumps show; several differ from the enumerator names in sxenums.h on purpose.

#include "sx/sxdebug.h"

#include <QStringList>

#include <initializer_list>

namespace SX {
namespace Debug {

namespace {

// One table row. The text is a string literal, so a pointer to it stays valid after the table
// itself is gone.
struct Name {
    int value;
    const char* text;
};

// Scans from the front and compares whole values, not bits. If a value were listed twice, the
// first row would win; a value that isn't listed gives nullptr, which callers use to choose their
// fallback text.
const char* lookUp(std::initializer_list<Name> table, int value)
{
    for (const Name& name : table)
        if (name.value == value)
            return name.text;
    return nullptr;
}

// The listed name, or the unlisted form with the value in decimal.
QString nameOf(std::initializer_list<Name> table, int value, const char* unlisted)
{
    // A listed name is returned as it is, without arg(), so a "%1" in it would stay in the output.
    // That is why pixelFormatToString does its own lookup.
    if (const char* text = lookUp(table, value))
        return QLatin1String(text);
    // The unlisted form must hold one "%1" for the number. For example, lineCapToString(-1) gives
    // "line_cap_invalid(-1)".
    return QString::fromLatin1(unlisted).arg(value);
}

using NameFunction = QString (*)(int);

// Member names of a set in the list's order, joined by "|", with the prefix taken out.
QString setText(int flags, std::initializer_list<int> members, NameFunction name, const char* head,
                const char* prefix)
{
    QStringList names;
    // Bits of flags that no member covers are dropped without a trace. A member of 0 could never
    // match, so names for 0 don't belong in these lists.
    for (int member : members)
        if (flags & member)
            names << name(member);
    QString text = names.join(QLatin1Char('|'));
    // Runs on the joined text and removes every occurrence, so one call strips all the names:
    // "annot_flags_print|annot_flags_locked" becomes "print|locked".
    text.remove(QLatin1String(prefix), Qt::CaseSensitive);
    // The parentheses are written even when no member is set, so flags of 0 give, for example,
    // "annot_flags()".
    return QLatin1String(head) + QLatin1Char('(') + text + QLatin1Char(')');
}

} // namespace

// Pads to at least four lowercase digits and never cuts longer values: 0x111 gives "0x0111" and
// 0x10000 gives "0x10000". The cast to quint32 prints a negative number by its bits, so -1 gives
// "0xffffffff".
QString hexString(int value)
{
    return QStringLiteral("0x%1").arg(quint32(value), 4, 16, QLatin1Char('0'));
}

// Pads in the same way as the int form, so a null address gives "0x0000". Real addresses show all
// their significant digits but aren't filled up to the pointer size.
QString hexString(const void* address)
{
    return QStringLiteral("0x%1").arg(quintptr(address), 4, 16, QLatin1Char('0'));
}

QString toolActToString(int value)
{
    // Only the low byte selects the name, and higher bits are ignored: 0x102 is cut to 2 and gives
    // "sx_tool_start". The fallback shows the cut value too, so 0x10E gives
    // "sx_tool_act_invalid(14)".
    const int code = value & 0xFF;
    // The codes have gaps, such as 6 to 9 and 14, so rows are found by value and never by
    // position. Code 15 has one text that covers two names.
    return nameOf({{1, "sx_tool_change"},
                   {2, "sx_tool_start"},
                   {3, "sx_tool_apply"},
                   {4, "sx_tool_cancel"},
                   {5, "sx_tool_change_page"},
                   {10, "sx_tool_change_tracker"},
                   {11, "sx_tool_tracker_new_point"},
                   {12, "sx_tool_move_lens"},
                   {13, "sx_tool_change_lens"},
                   {15, "sx_tool_change_(crop_area|snapshot)"},
                   {20, "sx_tool_change_text_selection"},
                   {21, "sx_tool_continue_text_selection"},
                   {22, "sx_tool_before_text_selection"},
                   {30, "sx_tool_change_annot_set"},
                   {31, "sx_tool_annot_move"},
                   {32, "sx_tool_annot_resize"},
                   {40, "sx_tool_free_text_change_shape"},
                   {41, "sx_tool_free_text_change_text"},
                   {42, "sx_tool_free_text_create"},
                   {48, "sx_tool_text_box_create"},
                   {49, "sx_tool_text_box_change"},
                   {50, "sx_tool_shape_change"},
                   {51, "sx_tool_shape_create"},
                   {52, "sx_tool_shape_discard"},
                   {53, "sx_tool_rectmark_change_primary"},
                   {54, "sx_tool_rectmark_add"},
                   {55, "sx_tool_rectmark_transform"},
                   {60, "sx_tool_start_segment"},
                   {61, "sx_tool_complete_segment"},
                   {63, "sx_tool_pc_dbl_click"},
                   {64, "sx_tool_pc_change_selection"},
                   {65, "sx_tool_pc_transform"},
                   {66, "sx_tool_pc_act_text"},
                   {67, "sx_tool_pc_deact_text"},
                   {68, "sx_tool_pc_out_of_text"},
                   {69, "sx_tool_pc_out_of_vector"},
                   {70, "sx_tool_pc_create_shape"},
                   {71, "sx_tool_pc_change_vector"},
                   {75, "sx_tool_ink_segment"},
                   {80, "sx_tool_stylus_erase"}},
                  code, "sx_tool_act_invalid(%1)");
}

// The listed values run from 0 to 8 without a gap; 9 gives "DestDisplay_Invalid(9)".
QString destDisplayToString(int value)
{
    return nameOf({{0, "DestDisplay_Undefined"},
                   {1, "DestDisplay_XYZ"},
                   {2, "DestDisplay_FitP"},
                   {3, "DestDisplay_FitH"},
                   {4, "DestDisplay_FitV"},
                   {5, "DestDisplay_FitR"},
                   {6, "DestDisplay_FitB"},
                   {7, "DestDisplay_FitBH"},
                   {8, "DestDisplay_FitBV"}},
                  value, "DestDisplay_Invalid(%1)");
}

// Calls lookUp directly because its fallback differs from nameOf: an unlisted value is reported as
// a composite format, in hex instead of decimal. The value 0x12 gives
// "FontFormatComposite(0x0012)".
QString fontFormatToString(int value)
{
    if (const char* text = lookUp({{0, "FontFormatUndefined"},
                                   {1, "FontFormatType1"},
                                   {2, "FontFormatType1Compact"},
                                   {3, "FontFormatType3"},
                                   {4, "FontFormatTrueType"},
                                   {5, "FontFormatOpenType"}},
                                  value))
        return QLatin1String(text);
    return QStringLiteral("FontFormatComposite(%1)").arg(hexString(value));
}

// The value 3 has a row of its own, so bold and italic together are named in one text instead of
// being split into bits. The fallback has no "invalid" in it: 4 gives "FontSynthStyle(4)".
QString fontSynthStyleToString(int value)
{
    return nameOf({{0, "FontSynthStyleNone"},
                   {1, "FontSynthStyleBold"},
                   {2, "FontSynthStyleItalic"},
                   {3, "FontSynthStyleBoldItalic"}},
                  value, "FontSynthStyle(%1)");
}

// The values are single bits, but the lookup takes them whole. A combination such as 0x3 is
// therefore unlisted and gives "FontTypeInvalid(3)".
QString fontTypeToString(int value)
{
    return nameOf({{0, "FontTypeUndefined"},
                   {0x1, "FontType1"},
                   {0x2, "FontTypeTrueType"},
                   {0x4, "FontType3"},
                   {0x8, "FontType0_Type1"},
                   {0x10, "FontType0_TrueType"}},
                  value, "FontTypeInvalid(%1)");
}

// Shows the number beside the name even for listed formats: 0x118 gives
// "PixelFormat_Grayscale(0x0118)", and 5 gives "PixelFormat_Invalid(0x0005)".
QString pixelFormatToString(int value)
{
    // Every text in this table needs its "%1", since the value is filled in below whichever row
    // matched. The table ends with this statement, but the text found is a literal and can still
    // be used.
    const char* text = lookUp({{0, "PixelFormat_Unknown(%1)"},
                               {0x111, "PixelFormat_BlackWhite(%1)"},
                               {0x112, "PixelFormat_Grayscale2(%1)"},
                               {0x114, "PixelFormat_Grayscale4(%1)"},
                               {0x118, "PixelFormat_Grayscale(%1)"},
                               {0x211, "PixelFormat_Monochrome(%1)"},
                               {0x212, "PixelFormat_Indexed2(%1)"},
                               {0x214, "PixelFormat_Indexed4(%1)"},
                               {0x218, "PixelFormat_Indexed(%1)"},
                               {0x438, "PixelFormat_RGB(%1)"},
                               {0x448, "PixelFormat_RGBA(%1)"},
                               {0x838, "PixelFormat_BGR(%1)"},
                               {0x848, "PixelFormat_BGRA(%1)"},
                               {0x8048, "PixelFormat_CMYK(%1)"}},
                              value);
    // The hex text replaces "%1" in the listed and the fallback form alike.
    return QString::fromLatin1(text ? text : "PixelFormat_Invalid(%1)").arg(hexString(value));
}

// Names one flag. A combination or 0 isn't listed: 0x6 gives "annot_flags_invalid(6)". For a whole
// set use annotFlagsToString, which calls this once for each bit that is set.
QString annotFlagToString(int value)
{
    return nameOf({{0x1, "annot_flags_invisible"},
                   {0x2, "annot_flags_hidden"},
                   {0x4, "annot_flags_print"},
                   {0x8, "annot_flags_nozoom"},
                   {0x10, "annot_flags_norotate"},
                   {0x20, "annot_flags_noview"},
                   {0x40, "annot_flags_readonly"},
                   {0x80, "annot_flags_locked"},
                   {0x100, "annot_flags_toggle_noview"},
                   {0x200, "annot_flags_locked_contents"}},
                  value, "annot_flags_invalid(%1)");
}

// One bit for each type, from 0x1 to 0x10000000, with no row for 0. A mask of two types is
// unlisted here: 0x300 gives "annot_type_invalid(768)", with the number in decimal.
// annotTypesToString splits such masks.
QString annotTypeToString(int value)
{
    return nameOf({{0x1, "annot_type_text"},
                   {0x2, "annot_type_link"},
                   {0x4, "annot_type_freetext"},
                   {0x8, "annot_type_line"},
                   {0x10, "annot_type_square"},
                   {0x20, "annot_type_circle"},
                   {0x40, "annot_type_polygon"},
                   {0x80, "annot_type_polyline"},
                   {0x100, "annot_type_highlight"},
                   {0x200, "annot_type_underline"},
                   {0x400, "annot_type_squiggly"},
                   {0x800, "annot_type_strikeout"},
                   {0x1000, "annot_type_caret"},
                   {0x2000, "annot_type_stamp"},
                   {0x4000, "annot_type_ink"},
                   {0x8000, "annot_type_popup"},
                   {0x10000, "annot_type_attachment"},
                   {0x20000, "annot_type_sound"},
                   {0x40000, "annot_type_movie"},
                   {0x80000, "annot_type_screen"},
                   {0x100000, "annot_type_widget"},
                   {0x200000, "annot_type_printermark"},
                   {0x400000, "annot_type_trapnet"},
                   {0x800000, "annot_type_watermark"},
                   {0x1000000, "annot_type_3D"},
                   {0x2000000, "annot_type_redact"},
                   {0x4000000, "annot_type_projection"},
                   {0x8000000, "annot_type_richmedia"},
                   {0x10000000, "annot_type_reply_to"}},
                  value, "annot_type_invalid(%1)");
}

// The values start at 1, so 0 gives "brush_type_invalid(0)". brushToString puts this text first in
// its output.
QString brushTypeToString(int value)
{
    return nameOf({{1, "brush_type_solid"},
                   {2, "brush_type_lgradient"},
                   {3, "brush_type_rgradient"},
                   {4, "brush_type_image"},
                   {5, "brush_type_pattern"}},
                  value, "brush_type_invalid(%1)");
}

// The values form three runs, 1 to 15, 50 to 53 and 70 to 71. Anything between them is unlisted,
// so 16 gives "doc_event_invalid(16)".
QString docEventToString(int value)
{
    return nameOf({{1, "doc_event_dest_doc"},
                   {2, "doc_event_clear_doc"},
                   {3, "doc_event_mod_doc"},
                   {4, "doc_event_pre_load"},
                   {5, "doc_event_post_load"},
                   {6, "doc_event_pre_save"},
                   {7, "doc_event_post_save"},
                   {8, "doc_event_pre_print"},
                   {9, "doc_event_post_print"},
                   {10, "doc_event_new_page"},
                   {11, "doc_event_del_page"},
                   {12, "doc_event_move_page"},
                   {13, "doc_event_resize_page"},
                   {14, "doc_event_req_rc_page"},
                   {15, "doc_event_upd_rc_page"},
                   {50, "doc_event_req_rc_img"},
                   {51, "doc_event_upd_rc_img"},
                   {52, "doc_event_form_field"},
                   {53, "doc_event_cjk_font"},
                   {70, "doc_event_new_doc"},
                   {71, "doc_event_del_doc"}},
                  value, "doc_event_invalid(%1)");
}

// Takes a single permission bit. The bits 0x1, 0x40 and 0x80 have no name, so 0x40 gives
// "doc_perm_invalid(64)".
QString docPermToString(int value)
{
    return nameOf({{0x2, "doc_perm_full_control"},
                   {0x4, "doc_perm_normal_print"},
                   {0x8, "doc_perm_modify_content"},
                   {0x10, "doc_perm_copy_content"},
                   {0x20, "doc_perm_modify_annots"},
                   {0x100, "doc_perm_fill_form"},
                   {0x200, "doc_perm_accessibility"},
                   {0x400, "doc_perm_assemble"},
                   {0x800, "doc_perm_quality_print"}},
                  value, "doc_perm_invalid(%1)");
}

// The value 1 is a listed state named "undefined" and isn't the same as an unlisted value: 5 gives
// "doc_security_invalid(5)".
QString docSecurityToString(int value)
{
    return nameOf({{0, "doc_security_none"},
                   {1, "doc_security_undefined"},
                   {2, "doc_security_password"},
                   {3, "doc_security_pki"},
                   {4, "doc_security_custom"}},
                  value, "doc_security_invalid(%1)");
}

// Takes a single option bit. The bit 0x8 has no row and gives "draw_opt_invalid(8)", and after
// 0x10000 the next listed bit is 0x800000. drawOptionsToString must list the same bits.
QString drawOptionToString(int value)
{
    return nameOf({{0x1, "draw_opt_rasterize_blended"},
                   {0x2, "draw_opt_skip_blended"},
                   {0x4, "draw_opt_recover_annot_appearance"},
                   {0x10, "draw_opt_highlight_fields"},
                   {0x20, "draw_opt_highlight_req_fields"},
                   {0x40, "draw_opt_empty_sign_icon"},
                   {0x80, "draw_opt_sign_status_icon"},
                   {0x100, "draw_opt_field_name"},
                   {0x200, "draw_opt_highlight_outline_fields"},
                   {0x400, "draw_opt_force_blend"},
                   {0x800, "draw_opt_flatten_image_mask"},
                   {0x1000, "draw_opt_ignore_text_color"},
                   {0x2000, "draw_opt_ignore_text_background"},
                   {0x4000, "draw_opt_stroke_text_background"},
                   {0x8000, "draw_opt_allow_smooth_lines"},
                   {0x10000, "draw_opt_force_unicode_text"},
                   {0x800000, "draw_opt_fail_if_err"}},
                  value, "draw_opt_invalid(%1)");
}

// 0 is a listed value here, so no encryption has a name of its own; 3 gives
// "encryption_algorithm_invalid(3)".
QString encryptionAlgorithmToString(int value)
{
    return nameOf({{0, "encryption_algorithm_none"}, {1, "encryption_algorithm_rc4"}, {2, "encryption_algorithm_aes"}},
                  value, "encryption_algorithm_invalid(%1)");
}

// Apart from 0, each value is the same number as in its name. Only the listed lengths are known,
// so 192 gives "encryption_key_length_invalid(192)".
QString encryptionKeyLengthToString(int value)
{
    return nameOf({{0, "encryption_key_length_unknown"},
                   {40, "encryption_key_length_40"},
                   {128, "encryption_key_length_128"},
                   {256, "encryption_key_length_256"},
                   {384, "encryption_key_length_384"},
                   {512, "encryption_key_length_512"}},
                  value, "encryption_key_length_invalid(%1)");
}

// Listed names start with "fig_", but the fallback starts with "figure_type_": 3 gives "fig_rect"
// and 8 gives "figure_type_invalid(8)". A log search for one prefix misses the other.
// figureToString opens its text with this name.
QString figureTypeToString(int value)
{
    return nameOf({{0, "fig_empty"},
                   {1, "fig_line"},
                   {2, "fig_arc"},
                   {3, "fig_rect"},
                   {4, "fig_ellipse"},
                   {5, "fig_simple_polyline"},
                   {6, "fig_simple_polygone"},
                   {7, "fig_complex"}},
                  value, "figure_type_invalid(%1)");
}

// Here 0 has a name, "find_opt_def". It appears only for a single value; findOptionsToString tests
// bits, so an empty set gives "find_opt()" instead.
QString findOptionToString(int value)
{
    return nameOf({{0, "find_opt_def"},
                   {0x1, "find_opt_atomic_comp"},
                   {0x2, "find_opt_underlay_comp"},
                   {0x4, "find_opt_atomic_group"},
                   {0x8, "find_opt_underlay_group"},
                   {0x10, "find_opt_reverse_find"},
                   {0x20, "find_opt_entire_rect"},
                   {0x40, "find_opt_ignore_locked"},
                   {0x80, "find_opt_smart_text"},
                   {0x100, "find_opt_smart_line"}},
                  value, "find_opt_invalid(%1)");
}

// Written into each pen line by penToString. The values 0 to 2 are listed; 3 gives
// "line_cap_invalid(3)".
QString lineCapToString(int value)
{
    return nameOf({{0, "line_cap_butt"}, {1, "line_cap_round"}, {2, "line_cap_square"}}, value,
                  "line_cap_invalid(%1)");
}

// Also used by penToString, right after the cap; 3 gives "line_join_invalid(3)".
QString lineJoinToString(int value)
{
    return nameOf({{0, "line_join_miter"}, {1, "line_join_round"}, {2, "line_join_bevel"}}, value,
                  "line_join_invalid(%1)");
}

// Names one side or 0. Two sides together, such as 0x5, give "offset_as_is_invalid(5)";
// offsetsAsIsToString prints the same number as "offset_as_is(left|right)".
QString offsetAsIsToString(int value)
{
    return nameOf({{0, "offset_as_is_none"},
                   {0x1, "offset_as_is_left"},
                   {0x2, "offset_as_is_bottom"},
                   {0x4, "offset_as_is_right"},
                   {0x8, "offset_as_is_top"}},
                  value, "offset_as_is_invalid(%1)");
}

// Each action has its own bit, and 0 stands for none. The number is matched whole, so 0x10 gives
// "pdf_action_goto_URI", while 0x3 gives "pdf_action_invalid(3)" and not the two actions it
// combines.
QString pdfActionToString(int value)
{
    return nameOf({{0, "pdf_action_none"},
                   {0x1, "pdf_action_goto"},
                   {0x2, "pdf_action_goto_remote"},
                   {0x4, "pdf_action_goto_embedded"},
                   {0x8, "pdf_action_goto_thread"},
                   {0x10, "pdf_action_goto_URI"},
                   {0x20, "pdf_action_launch"},
                   {0x40, "pdf_action_play_sound"},
                   {0x80, "pdf_action_play_movie"},
                   {0x100, "pdf_action_hide_annot"},
                   {0x200, "pdf_action_exec_named"},
                   {0x400, "pdf_action_submit_form"},
                   {0x800, "pdf_action_reset_form"},
                   {0x1000, "pdf_action_import_form"},
                   {0x2000, "pdf_action_exec_jscript"},
                   {0x4000, "pdf_action_set_layer_state"},
                   {0x8000, "pdf_action_rendition_comm"},
                   {0x10000, "pdf_action_transition"},
                   {0x20000, "pdf_action_goto_3D_view"},
                   {0x40000, "pdf_action_richmedia_comm"},
                   {0x80000, "pdf_action_goto_doc_part"}},
                  value, "pdf_action_invalid(%1)");
}

// Each event has its own bit, from 0x1 to 0x200000, and 0 is named too. As with the actions, a
// mask of several events isn't split: 0xC0 gives "pdf_event_invalid(192)".
QString pdfEventToString(int value)
{
    return nameOf({{0, "pdf_event_none"},
                   {0x1, "pdf_event_doc_open"},
                   {0x2, "pdf_event_doc_close"},
                   {0x4, "pdf_event_doc_before_save"},
                   {0x8, "pdf_event_doc_after_save"},
                   {0x10, "pdf_event_doc_before_print"},
                   {0x20, "pdf_event_doc_after_print"},
                   {0x40, "pdf_event_page_open"},
                   {0x80, "pdf_event_page_close"},
                   {0x100, "pdf_event_field_keystroke"},
                   {0x200, "pdf_event_field_format"},
                   {0x400, "pdf_event_field_validate"},
                   {0x800, "pdf_event_field_calculate"},
                   {0x1000, "pdf_event_annot_mouse_up"},
                   {0x2000, "pdf_event_annot_mouse_down"},
                   {0x4000, "pdf_event_annot_mouse_enter"},
                   {0x8000, "pdf_event_annot_mouse_exit"},
                   {0x10000, "pdf_event_annot_get_focus"},
                   {0x20000, "pdf_event_annot_lost_focus"},
                   {0x40000, "pdf_event_annot_open_page"},
                   {0x80000, "pdf_event_annot_close_page"},
                   {0x100000, "pdf_event_annot_show_page"},
                   {0x200000, "pdf_event_annot_hide_page"}},
                  value, "pdf_event_invalid(%1)");
}

// 0 is a listed type, "rich_type_blank". The others are single bits, so a mask such as 0x6 is
// unlisted and gives "rich_type_invalid(6)".
QString richTypeToString(int value)
{
    return nameOf({{0, "rich_type_blank"},
                   {0x1, "rich_type_group"},
                   {0x2, "rich_type_vector"},
                   {0x4, "rich_type_raster"},
                   {0x8, "rich_type_text"},
                   {0x10, "rich_type_composite"}},
                  value, "rich_type_invalid(%1)");
}

// Gives the name of the type alone. segmentToString doesn't call it but writes shorter words with
// the points, and returns an empty string for an unknown type where this gives, for example,
// "segment_type_invalid(6)".
QString segmentTypeToString(int value)
{
    return nameOf({{1, "segment_type_line"},
                   {2, "segment_type_sline"},
                   {3, "segment_type_bezier"},
                   {4, "segment_type_qbezier"},
                   {5, "segment_type_arc"}},
                  value, "segment_type_invalid(%1)");
}

// The values fall into two runs, 0 to 6 and 51 to 69. A number between them, such as 7, gives
// "shape_type_invalid(7)".
QString shapeTypeToString(int value)
{
    return nameOf({{0, "shape_type_unknown"},
                   {1, "shape_type_simple_line"},
                   {2, "shape_type_simple_curve"},
                   {3, "shape_type_arrow"},
                   {4, "shape_type_double_arrow"},
                   {5, "shape_type_helbow"},
                   {6, "shape_type_helbow_arrow"},
                   {51, "shape_type_circle"},
                   {52, "shape_type_simple_rect"},
                   {53, "shape_type_rounded_rect"},
                   {54, "shape_type_strunc_rect"},
                   {55, "shape_type_rtrunc_rect"},
                   {56, "shape_type_strunc_dblrect"},
                   {57, "shape_type_rtrunc_dblrect"},
                   {58, "shape_type_strunc_diagrect"},
                   {59, "shape_type_rtrunc_diagrect"},
                   {60, "shape_type_mtrunc_rect"},
                   {61, "shape_type_mtrunc_dblrect"},
                   {62, "shape_type_mtrunc_diagrect"},
                   {63, "shape_type_triangle"},
                   {64, "shape_type_rhombus"},
                   {65, "shape_type_trapezoid"},
                   {66, "shape_type_left_parallelogram"},
                   {67, "shape_type_right_parallelogram"},
                   {68, "shape_type_pentagon"},
                   {69, "shape_type_hexagon"}},
                  value, "shape_type_invalid(%1)");
}

// The values run from 0 to 11 and again from 64 to 68, so 12 gives "tool_mode_invalid(12)".
QString toolModeToString(int value)
{
    return nameOf({{0, "tool_mode_none"},
                   {1, "tool_mode_custom"},
                   {2, "tool_mode_tracker"},
                   {3, "tool_mode_cropper"},
                   {4, "tool_mode_rect_mark"},
                   {5, "tool_mode_select_text"},
                   {6, "tool_mode_snapshot"},
                   {7, "tool_mode_lens"},
                   {8, "tool_mode_text_box"},
                   {9, "tool_mode_stylus"},
                   {10, "tool_mode_measure"},
                   {11, "tool_mode_page_content"},
                   {64, "tool_mode_annot"},
                   {65, "tool_mode_free_text"},
                   {66, "tool_mode_ink"},
                   {67, "tool_mode_eraser"},
                   {68, "tool_mode_shape"}},
                  value, "tool_mode_invalid(%1)");
}

// The names begin with "ht_" and not with the type's name, which hitTestsToString has to allow
// for. The fallback reads "ht_none_invalid", so 0x40 gives "ht_none_invalid(64)", while a plain
// "ht_none" means 0.
QString hitTestToString(int value)
{
    return nameOf({{0, "ht_none"},
                   {0x1, "ht_sel_page"},
                   {0x2, "ht_sel_objects"},
                   {0x4, "ht_sel_in_composite"},
                   {0x8, "ht_sel_in_group"},
                   {0x10, "ht_rect_select"},
                   {0x20, "ht_entire_rect"}},
                  value, "ht_none_invalid(%1)");
}

// The values start at 1; unlike in toolModeToString, 0 isn't listed and gives
// "tool_pc_mode_invalid(0)".
QString toolPcModeToString(int value)
{
    return nameOf({{1, "tool_pc_mode_select"},
                   {2, "tool_pc_mode_add"},
                   {3, "tool_pc_mode_add_rect"},
                   {4, "tool_pc_mode_add_line"},
                   {5, "tool_pc_mode_add_ellipse"},
                   {6, "tool_pc_mode_add_shape"},
                   {7, "tool_pc_mode_edit_text"},
                   {8, "tool_pc_mode_edit_vector"},
                   {9, "tool_pc_mode_edit_shape"}},
                  value, "tool_pc_mode_invalid(%1)");
}

// The values 0 to 11 are listed without a gap, and 0 has the name "tracker_zone_none"; 12 gives
// "tracker_zone_invalid(12)".
QString trackerZoneToString(int value)
{
    return nameOf({{0, "tracker_zone_none"},
                   {1, "tracker_zone_body"},
                   {2, "tracker_zone_lt"},
                   {3, "tracker_zone_rt"},
                   {4, "tracker_zone_lb"},
                   {5, "tracker_zone_rb"},
                   {6, "tracker_zone_l"},
                   {7, "tracker_zone_t"},
                   {8, "tracker_zone_r"},
                   {9, "tracker_zone_b"},
                   {10, "tracker_zone_move"},
                   {11, "tracker_zone_rotate"}},
                  value, "tracker_zone_invalid(%1)");
}

// The values form two runs, 1 to 15 and 0x1001 to 0x1008. The second is written in hex here, but
// the fallback prints decimal: 0x1009 shows as "viewer_event_invalid(4105)".
QString viewerEventToString(int value)
{
    return nameOf({{1, "viewer_event_attach_doc"},
                   {2, "viewer_event_detach_doc"},
                   {3, "viewer_event_doc_activity"},
                   {4, "viewer_event_invalidate"},
                   {5, "viewer_event_change_act_page"},
                   {6, "viewer_event_change_page_visibility"},
                   {7, "viewer_event_change_layout"},
                   {8, "viewer_event_change_scroll"},
                   {9, "viewer_event_change_config"},
                   {10, "viewer_event_change_marking"},
                   {11, "viewer_event_change_thumb_marking"},
                   {12, "viewer_event_pdf"},
                   {13, "viewer_event_xps_link"},
                   {14, "viewer_event_popup"},
                   {15, "viewer_event_link"},
                   {0x1001, "viewer_event_cancelable"},
                   {0x1002, "viewer_event_set_page"},
                   {0x1003, "viewer_event_scroll_canvas"},
                   {0x1004, "viewer_event_mouse_activity"},
                   {0x1005, "viewer_event_keyboard_activity"},
                   {0x1006, "viewer_event_tool_activity"},
                   {0x1007, "viewer_event_text_editor"},
                   {0x1008, "viewer_event_media_player"}},
                  value, "viewer_event_invalid(%1)");
}

// The values run from 1 to 6, so 0 gives "viewer_text_editor_invalid(0)".
QString textEditorEventToString(int value)
{
    return nameOf({{1, "viewer_text_editor_get_focus"},
                   {2, "viewer_text_editor_lost_focus"},
                   {3, "viewer_text_editor_insert"},
                   {4, "viewer_text_editor_remove"},
                   {5, "viewer_text_editor_remove_back"},
                   {6, "viewer_text_editor_caret"}},
                  value, "viewer_text_editor_invalid(%1)");
}

// Lists the flags from the lowest bit up: 0x84 gives "annot_flags(print|locked)". A bit that isn't
// in the list is left out, so 0x404 gives only "annot_flags(print)".
QString annotFlagsToString(int flags)
{
    return setText(flags, {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200}, annotFlagToString,
                   "annot_flags", "annot_flags_");
}

// A new type needs an entry both here and in annotTypeToString. Missing here, its bit vanishes
// from the text; missing there, it shows as "invalid(n)", since the prefix is stripped from the
// fallback too. With both in place, 0x104 gives "annot_type(freetext|highlight)".
QString annotTypesToString(int flags)
{
    return setText(flags,
                   {0x1,     0x2,     0x4,      0x8,      0x10,     0x20,      0x40,      0x80,
                    0x100,   0x200,   0x400,    0x800,    0x1000,   0x2000,    0x4000,    0x8000,
                    0x10000, 0x20000, 0x40000,  0x80000,  0x100000, 0x200000,  0x400000,  0x800000,
                    0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x10000000},
                   annotTypeToString, "annot_type", "annot_type_");
}

// The order is this list's own, neither by bit nor by name: 0x804 gives
// "doc_perm(quality_print|normal_print)". Reordering the list changes the texts in the logs.
QString docPermsToString(int flags)
{
    return setText(flags, {0x2, 0x800, 0x4, 0x10, 0x400, 0x8, 0x20, 0x100, 0x200}, docPermToString, "doc_perm",
                   "doc_perm_");
}

// The list order, not the bit order, sets the order of the output: 0x8001 gives
// "draw_opt(allow_smooth_lines|rasterize_blended)". A new option has to be put in at its place by
// name.
QString drawOptionsToString(int flags)
{
    // Alphabetical order of the names.
    return setText(flags,
                   {0x8000, 0x40, 0x800000, 0x100, 0x800, 0x400, 0x10000, 0x10, 0x200, 0x20, 0x2000, 0x1000, 0x1,
                    0x4, 0x80, 0x2, 0x4000},
                   drawOptionToString, "draw_opt", "draw_opt_");
}

// Also sorted by name, so 0x180 gives "find_opt(smart_line|smart_text)" although 0x80 is the lower
// bit.
QString findOptionsToString(int flags)
{
    return setText(flags, {0x1, 0x4, 0x20, 0x40, 0x10, 0x100, 0x80, 0x2, 0x8}, findOptionToString, "find_opt",
                   "find_opt_");
}

// The sides go round from the left, so all four bits, 0xF, give
// "offset_as_is(left|top|right|bottom)".
QString offsetsAsIsToString(int flags)
{
    return setText(flags, {0x1, 0x8, 0x4, 0x2}, offsetAsIsToString, "offset_as_is", "offset_as_is_");
}

// Sorted by name as well: 0x3 gives "tool_pc_ht(ht_sel_objects|ht_sel_page)". An empty set gives
// "tool_pc_ht()", not "ht_none".
QString hitTestsToString(int flags)
{
    // The names start with "ht_", not with the prefix, so they stay whole.
    return setText(flags, {0x20, 0x10, 0x4, 0x8, 0x2, 0x1}, hitTestToString, "tool_pc_ht", "tool_pc_ht_");
}

// Prints the number as given, without bringing it into a range or checking for quarter turns: 90
// gives "rot_90", and -90 gives "rot_-90".
QString rotationToString(int rotation)
{
    return QStringLiteral("rot_%1").arg(rotation);
}

} // namespace Debug
} // namespace SX
