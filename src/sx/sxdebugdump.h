#pragma once
// Dumps: multi-line, indented texts of what the engine reports about one object and the objects it
// holds, for developers. Every line ends in "\n"; depth d indents by 4 x d blanks. A null object
// gives the dump's one-line null text. Dumps only read; engine exceptions leave the dump and reach
// the caller, except a getter this engine does not offer yet, which counts as absent.

#include "sx/sxptr.h"

#include <sx/sxenums.h>

#include <QString>

namespace SX {

namespace PDF {
struct IDocProperties;
struct IDocSecurity;
struct ISaveOptions;
struct IRawProps;
struct IDest;
struct IPDFAction;
struct IPDFActions;
struct IAnnot;
struct IStamp;
struct ICompositeImage;
} // namespace PDF
namespace Content {
struct IRichContent;
struct IRichObjectCollection;
struct IRichGroup;
struct IRichObject;
} // namespace Content

namespace Debug {

QString indentLine(int depth, const QString& text);
QString indentLine(int depth, const char* text);
// Line breaks as the two characters "\r" and "\n", blanks as underscores.
QString singleLineText(const QString& text);

QString dumpDocProperties(PDF::IDocProperties* properties, int depth);
QString dumpDocSecurity(PDF::IDocSecurity* security, int depth);
QString dumpSaveOptions(PDF::ISaveOptions* options, int depth);
QString dumpRawProps(PDF::IRawProps* props, int depth);
QString dumpDest(PDF::IDest* dest, int depth);
// Both take over the holder's reference and release it before returning.
QString dumpAction(ObjPtr<PDF::IPDFAction> action, int depth);
QString dumpActions(ObjPtr<PDF::IPDFActions> actions, pdf_event event, int depth);

QString dumpAnnot(PDF::IAnnot* annot, int depth);
QString dumpStamp(PDF::IStamp* stamp, int depth);
QString dumpCompositeImage(PDF::ICompositeImage* image, int depth);

QString dumpRichContent(Content::IRichContent* content, int depth);
// The root objects of a content or the children of a group.
QString dumpRichCollection(Content::IRichObjectCollection* collection, int depth);
// A group without a shape dumps only its children, at depth.
QString dumpRichGroup(Content::IRichGroup* group, int depth);
QString dumpRichObject(Content::IRichObject* object, int depth);

} // namespace Debug
} // namespace SX
