#pragma once
// QDebug stream operators for engine values. Each writes exactly the text of its printer in
// sxdebug.h, never quoted and without inserted spaces, and leaves the stream's settings as they were.

#include "sx/sxdebug.h"
#include "sx/sxflags.h"
#include "sx/sxptr.h"

#include <sx/sxbase.h>
#include <sx/sxenums.h>

#include <QDebug>

namespace SX {

// A page rotation in degrees, streamed as "rot_<degrees>".
struct PageRotation {
    int degrees;
};

QDebug operator<<(QDebug dbg, const sx_color& color);
QDebug operator<<(QDebug dbg, const sx_color* color);
QDebug operator<<(QDebug dbg, const sx_matrix& matrix);
QDebug operator<<(QDebug dbg, const sx_point& point);
QDebug operator<<(QDebug dbg, const sx_quad& quad);
QDebug operator<<(QDebug dbg, const sx_rect& rect);
QDebug operator<<(QDebug dbg, const sx_size& size);

QDebug operator<<(QDebug dbg, sx_tool_act value);
QDebug operator<<(QDebug dbg, DestDisplay value);
QDebug operator<<(QDebug dbg, FontSynthStyle value);
QDebug operator<<(QDebug dbg, PixelFormat value);
QDebug operator<<(QDebug dbg, annot_flags value);
QDebug operator<<(QDebug dbg, brush_type value);
QDebug operator<<(QDebug dbg, doc_event value);
QDebug operator<<(QDebug dbg, doc_perm value);
QDebug operator<<(QDebug dbg, doc_security value);
QDebug operator<<(QDebug dbg, draw_opt value);
QDebug operator<<(QDebug dbg, encryption_algorithm value);
QDebug operator<<(QDebug dbg, encryption_key_length value);
QDebug operator<<(QDebug dbg, figure_type value);
QDebug operator<<(QDebug dbg, find_opt value);
QDebug operator<<(QDebug dbg, line_cap value);
QDebug operator<<(QDebug dbg, line_join value);
QDebug operator<<(QDebug dbg, offset_as_is value);
QDebug operator<<(QDebug dbg, pdf_action value);
QDebug operator<<(QDebug dbg, pdf_event value);
QDebug operator<<(QDebug dbg, rich_type value);
QDebug operator<<(QDebug dbg, segment_type value);
QDebug operator<<(QDebug dbg, shape_type value);
QDebug operator<<(QDebug dbg, tool_pc_ht value);
QDebug operator<<(QDebug dbg, tracker_zone value);
QDebug operator<<(QDebug dbg, viewer_event value);
QDebug operator<<(QDebug dbg, viewer_text_editor value);
QDebug operator<<(QDebug dbg, PageRotation rotation);

QDebug operator<<(QDebug dbg, AnnotFlags flags);
QDebug operator<<(QDebug dbg, DocPerms flags);
QDebug operator<<(QDebug dbg, DrawOptions flags);
QDebug operator<<(QDebug dbg, FindOptions flags);
QDebug operator<<(QDebug dbg, OffsetsAsIs flags);
QDebug operator<<(QDebug dbg, HitTests flags);

// "SxNullException" for null.
QDebug operator<<(QDebug dbg, IException* exception);
// The text; the caller's reference stays as it was.
QDebug operator<<(QDebug dbg, ObjPtr<IString> str);

// Engine objects, by pointer; null writes the printer's null text. Each sits in the namespace of
// its interface, where argument-dependent lookup finds it.
namespace PDF {
QDebug operator<<(QDebug dbg, annot_type value);
QDebug operator<<(QDebug dbg, AnnotTypes flags);
QDebug operator<<(QDebug dbg, IDocument* document);
QDebug operator<<(QDebug dbg, IFont* font);
} // namespace PDF

namespace Content {
QDebug operator<<(QDebug dbg, IBrush* brush);
QDebug operator<<(QDebug dbg, IDashStyle* dashStyle);
QDebug operator<<(QDebug dbg, IPen* pen);
QDebug operator<<(QDebug dbg, IPath* path);
QDebug operator<<(QDebug dbg, IFigure* figure);
QDebug operator<<(QDebug dbg, ISegment* segment);
QDebug operator<<(QDebug dbg, ITextStyle* style);
} // namespace Content

namespace Graphics {
QDebug operator<<(QDebug dbg, IBitmapData* bitmap);
QDebug operator<<(QDebug dbg, IRegion* region);
QDebug operator<<(QDebug dbg, IPointsArray* points);
} // namespace Graphics

namespace Viewer {
QDebug operator<<(QDebug dbg, tool_mode value);
QDebug operator<<(QDebug dbg, tool_pc_mode value);
} // namespace Viewer

} // namespace SX

// A zero-terminated engine text; null writes nothing. Global, since a wchar_t pointer brings no
// namespace of its own to the lookup.
QDebug operator<<(QDebug dbg, const wchar_t* text);
