#pragma once
// Names and one-line texts of engine values for the logs. Every function is pure: it reads the
// value (or the object's getters) and returns a new text. Getters that throw are not caught here;
// the caller's guard logs them.

#include <sx/sxbase.h>
#include <sx/sxenums.h>

#include <QString>

namespace SX {

namespace PDF {
struct IDocument;
struct IFont;
} // namespace PDF
namespace Content {
struct IBrush;
struct IDashStyle;
struct IPen;
struct IPath;
struct IFigure;
struct ISegment;
struct ITextStyle;
} // namespace Content
namespace Graphics {
struct IBitmapData;
struct IRegion;
struct IPointsArray;
} // namespace Graphics

namespace Debug {

// The name of the exception's error code; "SxNullException" for null.
QString exceptionToString(SX::IException* exception);

// "0x" and at least four lower-case hexadecimal digits. A negative value shows its 32-bit pattern.
QString hexString(int value);
// An object's address, never cut to 32 bits.
QString hexString(const void* address);

// Names of single enumeration values; a value not in the table gives the enumeration's
// "..._invalid(value)" form. Bit combinations are not in the tables: use the set texts below.
QString toolActToString(int value); // looks at the low byte only
QString destDisplayToString(int value);
QString fontFormatToString(int value);
QString fontSynthStyleToString(int value);
QString fontTypeToString(int value);
QString pixelFormatToString(int value); // every name carries the value in hexadecimal
QString annotFlagToString(int value);
QString annotTypeToString(int value);
QString brushTypeToString(int value);
QString docEventToString(int value);
QString docPermToString(int value);
QString docSecurityToString(int value);
QString drawOptionToString(int value);
QString encryptionAlgorithmToString(int value);
QString encryptionKeyLengthToString(int value);
QString figureTypeToString(int value);
QString findOptionToString(int value);
QString lineCapToString(int value);
QString lineJoinToString(int value);
QString offsetAsIsToString(int value);
QString pdfActionToString(int value);
QString pdfEventToString(int value);
QString richTypeToString(int value);
QString segmentTypeToString(int value);
QString shapeTypeToString(int value);
QString toolModeToString(int value);
QString hitTestToString(int value);
QString toolPcModeToString(int value);
QString trackerZoneToString(int value);
QString viewerEventToString(int value);
QString textEditorEventToString(int value);

// Texts of option sets, e.g. "annot_flags(invisible|locked)"; bits outside the set are ignored.
QString annotFlagsToString(int flags);
QString annotTypesToString(int flags);
QString docPermsToString(int flags);
QString drawOptionsToString(int flags);
QString findOptionsToString(int flags);
QString offsetsAsIsToString(int flags);
QString hitTestsToString(int flags);

// "rot_" and the page rotation in degrees.
QString rotationToString(int rotation);

// Texts of engine values.
QString colorToString(const sx_color& color);
QString colorToString(const sx_color* color); // "sx_color(null)" for null
QString pointToString(const sx_point& point);
QString rectToString(const sx_rect& rect);
QString sizeToString(const sx_size& size);
QString quadToString(const sx_quad& quad);
QString matrixToString(const sx_matrix& matrix);

// Texts of engine objects, read through their getters; a null object gives a fixed null text.
QString documentToString(PDF::IDocument* document);
QString bitmapToString(Graphics::IBitmapData* bitmap);
QString brushToString(Content::IBrush* brush);
QString dashStyleToString(Content::IDashStyle* dashStyle);
QString penToString(Content::IPen* pen);
QString fontToString(PDF::IFont* font);
QString textStyleToString(Content::ITextStyle* style);
QString pathToString(Content::IPath* path);
QString figureToString(Content::IFigure* figure);
QString segmentToString(Content::ISegment* segment);
QString regionToString(Graphics::IRegion* region);
QString pointsArrayToString(Graphics::IPointsArray* points);

} // namespace Debug
} // namespace SX
