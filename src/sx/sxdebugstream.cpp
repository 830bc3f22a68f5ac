/*
 * Lets engine values be written straight into a QDebug stream. Each operator wraps a call to its
 * printer in a lambda and hands it to writeText, which sets up the stream, writes the text and
 * puts the settings back. Two macros generate most operators: one converts a value to int for the
 * name and flag-set printers, the other passes an object pointer on. They are expanded inside the
 * namespace of the type they serve and undefined at the end.
 */
#include "sx/sxdebugstream.h"

#include "sx/sxconvert.h"
#include "sx/sxdebug.h"

namespace SX {

namespace Internal {

// Writes one printer text whatever the stream's format; the saver restores it, also on a throw.
template <class MakeText>
QDebug writeText(QDebug dbg, MakeText&& makeText)
{
    // Copies of a QDebug share one stream, so changes made through this parameter would otherwise
    // stay in force for the caller's next output.
    QDebugStateSaver saver(dbg);
    // The order matters: resetFormat() turns automatic spaces and quotes back on, so nospace() and
    // noquote() must follow it. The reset also drops a field width that would pad the text.
    dbg.resetFormat().nospace().noquote() << makeText();
    return dbg;
}

} // namespace Internal

using Internal::writeText;

QDebug operator<<(QDebug dbg, const sx_color& color)
{
    // Capturing by reference is enough, as the lambda runs before writeText returns.
    return writeText(dbg, [&color] { return Debug::colorToString(color); });
}

// Without this overload a colour pointer would match QDebug's const void* operator and print as an
// address.
QDebug operator<<(QDebug dbg, const sx_color* color)
{
    return writeText(dbg, [color] { return Debug::colorToString(color); });
}

QDebug operator<<(QDebug dbg, const sx_matrix& matrix)
{
    return writeText(dbg, [&matrix] { return Debug::matrixToString(matrix); });
}

QDebug operator<<(QDebug dbg, const sx_point& point)
{
    return writeText(dbg, [&point] { return Debug::pointToString(point); });
}

QDebug operator<<(QDebug dbg, const sx_quad& quad)
{
    return writeText(dbg, [&quad] { return Debug::quadToString(quad); });
}

QDebug operator<<(QDebug dbg, const sx_rect& rect)
{
    return writeText(dbg, [&rect] { return Debug::rectToString(rect); });
}

QDebug operator<<(QDebug dbg, const sx_size& size)
{
    return writeText(dbg, [&size] { return Debug::sizeToString(size); });
}

// The conversion to int lets one macro serve both single enumerators and flag sets; the printer
// chosen decides how the number is read.
#define SX_NAME_OPERATOR(Type, function)                                                                     \
    QDebug operator<<(QDebug dbg, Type value)                                                                \
    {                                                                                                        \
        return writeText(dbg, [value] { return Debug::function(int(value)); });                             \
    }

// Single values use the singular printers, the sets further down the plural ones. The value 0x3
// prints as "annot_flags_invalid(3)" for annot_flags but as "annot_flags(invisible|hidden)" for
// AnnotFlags.
SX_NAME_OPERATOR(sx_tool_act, toolActToString)
SX_NAME_OPERATOR(DestDisplay, destDisplayToString)
SX_NAME_OPERATOR(FontSynthStyle, fontSynthStyleToString)
SX_NAME_OPERATOR(PixelFormat, pixelFormatToString)
SX_NAME_OPERATOR(annot_flags, annotFlagToString)
SX_NAME_OPERATOR(brush_type, brushTypeToString)
SX_NAME_OPERATOR(doc_event, docEventToString)
SX_NAME_OPERATOR(doc_perm, docPermToString)
SX_NAME_OPERATOR(doc_security, docSecurityToString)
SX_NAME_OPERATOR(draw_opt, drawOptionToString)
SX_NAME_OPERATOR(encryption_algorithm, encryptionAlgorithmToString)
SX_NAME_OPERATOR(encryption_key_length, encryptionKeyLengthToString)
SX_NAME_OPERATOR(figure_type, figureTypeToString)
SX_NAME_OPERATOR(find_opt, findOptionToString)
SX_NAME_OPERATOR(line_cap, lineCapToString)
SX_NAME_OPERATOR(line_join, lineJoinToString)
SX_NAME_OPERATOR(offset_as_is, offsetAsIsToString)
SX_NAME_OPERATOR(pdf_action, pdfActionToString)
SX_NAME_OPERATOR(pdf_event, pdfEventToString)
SX_NAME_OPERATOR(rich_type, richTypeToString)
SX_NAME_OPERATOR(segment_type, segmentTypeToString)
SX_NAME_OPERATOR(shape_type, shapeTypeToString)
SX_NAME_OPERATOR(tool_pc_ht, hitTestToString)
SX_NAME_OPERATOR(tracker_zone, trackerZoneToString)
SX_NAME_OPERATOR(viewer_event, viewerEventToString)
SX_NAME_OPERATOR(viewer_text_editor, textEditorEventToString)

SX_NAME_OPERATOR(AnnotFlags, annotFlagsToString)
SX_NAME_OPERATOR(DocPerms, docPermsToString)
SX_NAME_OPERATOR(DrawOptions, drawOptionsToString)
SX_NAME_OPERATOR(FindOptions, findOptionsToString)
SX_NAME_OPERATOR(OffsetsAsIs, offsetsAsIsToString)
SX_NAME_OPERATOR(HitTests, hitTestsToString)

QDebug operator<<(QDebug dbg, PageRotation rotation)
{
    // The struct is what selects this operator; a bare int would go to QDebug's own and print as a
    // plain number.
    return writeText(dbg, [rotation] { return Debug::rotationToString(rotation.degrees); });
}

QDebug operator<<(QDebug dbg, IException* exception)
{
    return writeText(dbg, [exception] { return Debug::exceptionToString(exception); });
}

QDebug operator<<(QDebug dbg, ObjPtr<IString> str)
{
    // toQString releases the reference it is given, so it gets one of its own.
    return writeText(dbg, [&str] {
        // A null pointer has no count to raise and goes to toQString as it is.
        if (!str.isNull())
            str->AddRef();
        return toQString(str.get());
    });
}

// Passes the pointer on unchecked, so the printer named here has to handle null itself.
#define SX_OBJECT_OPERATOR(Type, function)                                                                   \
    QDebug operator<<(QDebug dbg, Type* object)                                                              \
    {                                                                                                        \
        return writeText(dbg, [object] { return Debug::function(object); });                                \
    }

namespace PDF {
// Both macros are used here: the annotation types are numbers, the document and font are objects.
SX_NAME_OPERATOR(annot_type, annotTypeToString)
SX_NAME_OPERATOR(AnnotTypes, annotTypesToString)
SX_OBJECT_OPERATOR(IDocument, documentToString)
SX_OBJECT_OPERATOR(IFont, fontToString)
} // namespace PDF

namespace Content {
SX_OBJECT_OPERATOR(IBrush, brushToString)
SX_OBJECT_OPERATOR(IDashStyle, dashStyleToString)
SX_OBJECT_OPERATOR(IPen, penToString)
SX_OBJECT_OPERATOR(IPath, pathToString)
SX_OBJECT_OPERATOR(IFigure, figureToString)
SX_OBJECT_OPERATOR(ISegment, segmentToString)
SX_OBJECT_OPERATOR(ITextStyle, textStyleToString)
} // namespace Content

namespace Graphics {
SX_OBJECT_OPERATOR(IBitmapData, bitmapToString)
SX_OBJECT_OPERATOR(IRegion, regionToString)
SX_OBJECT_OPERATOR(IPointsArray, pointsArrayToString)
} // namespace Graphics

namespace Viewer {
// These are plain enumerations, so they take the name macro although they sit beside the object
// namespaces.
SX_NAME_OPERATOR(tool_mode, toolModeToString)
SX_NAME_OPERATOR(tool_pc_mode, toolPcModeToString)
} // namespace Viewer

#undef SX_NAME_OPERATOR
#undef SX_OBJECT_OPERATOR

} // namespace SX

QDebug operator<<(QDebug dbg, const wchar_t* text)
{
    // Needs the full name, since the using-declaration above holds only inside SX.
    return SX::Internal::writeText(dbg, [text] { return SX::fromWChars(text); });
}
