// Dumps of documents: properties, security, save options, raw properties, destinations, actions.

#include "sx/sxdebugdump.h"

#include "sx/sxconvert.h"
#include "sx/sxdebug.h"
#include "sx/sxdebugdump_p.h"

#include <sx/sxpdf.h>

namespace SX {
namespace Debug {

using namespace DumpPrivate;

// Four spaces per level, so depth 2 gives eight; a negative depth counts as 0. The line break at
// the end belongs to the result, which lets the dump functions join their texts without adding
// separators.
QString indentLine(int depth, const QString& text)
{
    return QString(4 * qMax(depth, 0), QLatin1Char(' ')) + text + QLatin1Char('\n');
}

QString indentLine(int depth, const char* text)
{
    // Lets the dump functions pass plain literals; the bytes are read as UTF-8.
    return indentLine(depth, QString::fromUtf8(text));
}

// Makes line breaks visible and keeps the text in one piece: a space becomes an underscore, a line
// feed a backslash and an n. The result is for reading only, since a real underscore looks the
// same as a replaced space. Other characters, tabs included, pass unchanged.
QString singleLineText(const QString& text)
{
    QString out;
    // Only a starting size: each escaped line break adds one character, and the text then grows as
    // needed.
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char(' '))
            out += QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

namespace DumpPrivate {

// Finds the key by index and then reads type and value by that key. The type picks the getter, so
// a value is only asked for in the form it has.
QString rawPropLine(PDF::IRawProps* props, unsigned index)
{
    ObjPtr<IString> key(props->GetKey(index));
    const QString name = key ? fromWChars(key->get_Buffer()) : QString();
    // Kept in a variable because the pointer from c_str() is handed to several calls below and is
    // valid only as long as this string lives.
    const std::wstring wideName = name.toStdWString();
    const int type = props->GetType(wideName.c_str());
    QString typeName;
    QString value;
    switch (type) {
    // No value is read for this type, so the line ends in empty brackets.
    case 0: typeName = QStringLiteral("unknown"); break;
    case 1:
        typeName = QStringLiteral("Name");
        value = toQString(props->GetString(wideName.c_str()));
        break;
    case 2:
        typeName = QStringLiteral("Str");
        value = toQString(props->GetString(wideName.c_str()));
        break;
    case 3:
        typeName = QStringLiteral("Num");
        // Six significant digits, so large or very precise numbers are shortened in the dump.
        value = QString::number(props->GetNumber(wideName.c_str()), 'g', 6);
        break;
    case 4:
        typeName = QStringLiteral("Bool");
        value = props->GetBool(wideName.c_str()) ? QStringLiteral("true") : QStringLiteral("false");
        break;
    // Dictionaries, arrays and streams are named but not entered, which keeps the dump to one line
    // per property and free of recursion.
    case 5: typeName = QStringLiteral("Dict"); break;
    case 6: typeName = QStringLiteral("Arr"); break;
    case 7: typeName = QStringLiteral("Stream"); break;
    // A type number without a case leaves both texts empty; the line still shows index and key.
    default: break;
    }
    // All four texts go in with one arg call, so a key or value that itself contains "%1" is not
    // taken for a marker. Chained calls would replace it.
    return QStringLiteral("%1. %2: %3 (%4)").arg(QString::number(index), name, typeName, value);
}

} // namespace DumpPrivate

// Writes the general handler data for every kind of security, and the password block only for the
// password kind. Null gives a single line, so callers may pass a getter's result on unchecked.
QString dumpDocSecurity(PDF::IDocSecurity* security, int depth)
{
    if (!security)
        return indentLine(depth, "IDocSecurity: { null }");
    Lines out;
    const int d = depth;
    out.line(d, "IDocSecurity: {");
    const int type = security->get_Type();
    out.line(d + 1, QStringLiteral("Type: %1").arg(docSecurityToString(type)));
    out.line(d + 1, QStringLiteral("HandlerName: %1").arg(toQString(security->get_HandlerName())));
    out.line(d + 1, QStringLiteral("HandlerFormat: %1").arg(toQString(security->get_HandlerFormat())));
    if (type == doc_security_password) {
        out.line(d + 1, "IPasswordSecurity: {");
        if (PDF::IPasswordSecurity* password = security->get_PasswordSecurity()) {
            // The holder gives the checker back at the end of the block. Without a checker both
            // password answers below are false, because the tests stop at the null check.
            ObjPtr<PDF::IPasswordChecker> checker(password->CreatePasswordChecker());
            out.line(d + 2, QStringLiteral("FullControl: %1").arg(boolText(password->get_FullControl())));
            // A password is set exactly when the empty one fails.
            const bool user = checker && !checker->Check(L"", password_user);
            const bool owner = checker && !checker->Check(L"", password_owner);
            out.line(d + 2, QStringLiteral("HasUserPassword:  %1").arg(boolText(user)));
            out.line(d + 2, QStringLiteral("HasOwnerPassword: %1").arg(boolText(owner)));
            out.line(d + 2,
                     QStringLiteral("Algorythm: %1").arg(encryptionAlgorithmToString(password->get_Algorithm())));
            out.line(d + 2,
                     QStringLiteral("KeyLength: %1").arg(encryptionKeyLengthToString(password->get_KeyLength())));
            // Taken as unsigned, so the bit tests below work on the plain pattern without a sign.
            const unsigned permissions = password->get_Permissions();
            out.line(d + 2, "Permissions: {");
            // Each listed bit gets a line whether it is set or not, which makes two dumps easy to
            // compare. With permissions 0x14 the lines for 0x4 and 0x10 say true and the other
            // seven false. Bits outside the list are not shown.
            for (int bit : {0x2, 0x4, 0x8, 0x10, 0x20, 0x100, 0x200, 0x400, 0x800})
                out.line(d + 3, QStringLiteral("%1:\t%2").arg(docPermToString(bit),
                                                             (permissions & unsigned(bit)) ? QStringLiteral("true")
                                                                                           : QStringLiteral("false")));
            out.line(d + 2, "}");
        }
        // Stands outside the inner test, so the block opened above is closed even when there is no
        // password object.
        out.line(d + 1, "}");
    }
    out.line(d, "}");
    return out.text();
}

// Reads the options through their getters and changes none of them. A new option appears in the
// dump only when a line is added here.
QString dumpSaveOptions(PDF::ISaveOptions* options, int depth)
{
    if (!options)
        return indentLine(depth, "ISaveOptions: { null }");
    Lines out;
    out.line(depth, "ISaveOptions: {");
    out.line(depth + 1, QStringLiteral("AutoUpdateID: %1").arg(boolText(options->get_AutoUpdateID())));
    out.line(depth + 1, QStringLiteral("AutoUpdateMDate: %1").arg(boolText(options->get_AutoUpdateMDate())));
    out.line(depth + 1, QStringLiteral("AutoUpdateMetadata: %1").arg(boolText(options->get_AutoUpdateMetadata())));
    out.line(depth + 1,
             QStringLiteral("AutoDowngradeSecurity: %1").arg(boolText(options->get_AutoDowngradeSecurity())));
    out.line(depth + 1, QStringLiteral("AutoResetModified: %1").arg(boolText(options->get_AutoResetModified())));
    out.line(depth + 1, QStringLiteral("Linearized: %1").arg(boolText(options->get_Linearized())));
    out.line(depth, "}");
    return out.text();
}

QString dumpRawProps(PDF::IRawProps* props, int depth)
{
    if (!props)
        return indentLine(depth, "IRawProps: { null }");
    Lines out;
    out.line(depth, "IRawProps: {");
    // Read once, so the printed count and the number of lines below agree.
    const unsigned count = props->get_Count();
    out.line(depth + 1, QStringLiteral("Count: %1").arg(count));
    for (unsigned i = 0; i < count; ++i)
        out.line(depth + 1, rawPropLine(props, i));
    out.line(depth, "}");
    return out.text();
}

// Writes the target of a destination: page, structure item, zoom and offsets. The page and the
// structure item appear as addresses only, so the dump does not follow them into other objects.
QString dumpDest(PDF::IDest* dest, int depth)
{
    if (!dest)
        return indentLine(depth, "IDest: { null }");
    Lines out;
    const int d = depth + 1;
    out.line(depth, "IDest: {");
    {
        // The inner block ends the holder's life right after the address is printed, so the page
        // is not held while the remaining getters run. The structure item below is handled the
        // same way.
        ObjPtr<PDF::IPage> page(dest->get_Page());
        out.line(d, QStringLiteral("IPage: %1").arg(decimalAddress(page.get())));
    }
    out.line(d, QStringLiteral("PageIndex: %1").arg(dest->get_PageIndex()));
    {
        ObjPtr<IRefObject> item(dest->get_LogStructItem());
        out.line(d, QStringLiteral("LogStructItem: ILogObject{%1}").arg(decimalAddress(item.get())));
    }
    out.line(d, QStringLiteral("LogStructIdent: %1").arg(toQString(dest->get_LogStructIdent())));
    // Printed as the raw number; destDisplayToString has the names.
    out.line(d, QStringLiteral("DestDisplay: %1").arg(dest->get_DisplayType()));
    out.line(d, QStringLiteral("Zoom: %1").arg(dest->get_Zoom()));
    // The zeros give the output variables a defined value before the call that fills them.
    double left = 0, top = 0, right = 0, bottom = 0;
    unsigned asIs = 0;
    dest->GetOffsets(&left, &top, &right, &bottom, &asIs);
    out.line(d, QStringLiteral("Offsets: left %1, top %2, right %3, bottom %4, asis: %5")
                    .arg(QString::number(left), QString::number(top), QString::number(right), QString::number(bottom),
                         offsetsAsIsToString(static_cast<int>(asIs))));
    out.line(depth, "}");
    return out.text();
}

// Takes the holder by value, so the action stays held until its text is finished, also when the
// caller passes a temporary.
QString dumpAction(ObjPtr<PDF::IPDFAction> action, int depth)
{
    if (!action)
        return indentLine(depth, "IPDFAction() { null }");
    Lines out;
    const unsigned kind = action->get_Kind();
    out.line(depth, QStringLiteral("IPDFAction(%1) {").arg(pdfActionToString(static_cast<int>(kind))));
    // Only URI actions have their details read; other kinds get their name in the heading and a
    // fixed line, so no getter is called that may not fit the kind.
    if (kind == pdf_action_goto_URI) {
        out.line(depth + 1, QStringLiteral("URI: %1").arg(toQString(action->get_URI())));
        // arg replaces the lowest-numbered marker present, which here is %2, so the single value
        // lands in the right place.
        out.line(depth + 1, QStringLiteral("IsMap: %2").arg(boolText(action->get_IsMap())));
    } else {
        out.line(depth + 1, "No extra info debug implemented");
    }
    out.line(depth, "}");
    return out.text();
}

// Lists the actions of one event. The event only supplies the name in the heading; choosing the
// matching list is up to the caller.
QString dumpActions(ObjPtr<PDF::IPDFActions> actions, pdf_event event, int depth)
{
    const QString eventName = pdfEventToString(event);
    if (!actions)
        return indentLine(depth, QStringLiteral("IPDFActions(%1) { null }").arg(eventName));
    // An empty list gets a one-line form, which keeps it apart from a missing list, shown as null.
    if (actions->get_Count() == 0)
        return indentLine(depth, QStringLiteral("IPDFActions(%1) { 0 items }").arg(eventName));
    Lines out;
    out.line(depth, QStringLiteral("IPDFActions(%1) {").arg(eventName));
    // Item's result goes straight into a holder that lasts for the one call. Each action is
    // indented one level below the list.
    for (unsigned i = 0; i < actions->get_Count(); ++i)
        out.append(dumpAction(ObjPtr<PDF::IPDFAction>(actions->Item(i)), depth + 1));
    out.line(depth, "}");
    return out.text();
}

// Puts the dump of a whole document together by calling the other dump functions one level deeper.
// Some parts are left out entirely when the document has none, such as the open destination;
// others, such as security, raw properties and save options, then show a null line.
QString dumpDocProperties(PDF::IDocProperties* properties, int depth)
{
    if (!properties)
        return indentLine(depth, "IDocProperties: { null }");
    Lines out;
    const int d = depth + 1;
    out.line(depth, "IDocProperties: {");
    out.line(d, QStringLiteral("ID1: %1").arg(toQString(properties->get_ID1())));
    out.line(d, QStringLiteral("ID2: %1").arg(toQString(properties->get_ID2())));
    // No null test is needed here, as dumpDocSecurity writes its own line for null.
    out.append(dumpDocSecurity(properties->get_Security(), d));
    out.line(d, QStringLiteral("FormatVersion: %1").arg(toQString(properties->get_FormatVersion())));
    out.line(d, QStringLiteral("Linearized: %1").arg(boolText(properties->get_Linearized())));
    out.line(d, QStringLiteral("GetExtFormatVersion: %1").arg(toQString(properties->GetExtensionVersion(L""))));
    out.line(d, QStringLiteral("GetExtFormatLevel: %1").arg(properties->GetExtensionLevel(L"")));
    out.line(d, QStringLiteral("RevisionsCount: %1").arg(properties->get_RevisionsCount()));
    out.line(d, QStringLiteral("Revision: %1").arg(properties->get_CurrentRevision()));
    {
        ObjPtr<PDF::IDest> openDest(properties->get_OpenDest());
        // The outer block is written only when there is a destination, so dumpDest's null text
        // does not appear under this heading.
        if (openDest) {
            out.line(d, "OpenDest: {");
            out.append(dumpDest(openDest, d + 1));
            out.line(d, "}");
        }
    }
    {
        ObjPtr<PDF::IPDFAction> openAction(properties->get_OpenAction());
        // Same rule as for the destination above: without an open action the heading is missing
        // too.
        if (openAction) {
            out.line(d, "OpenAction: {");
            out.append(dumpAction(openAction, d + 1));
            out.line(d, "}");
        }
    }
    out.append(actionLists(properties,
                           {pdf_event_doc_open, pdf_event_doc_close, pdf_event_doc_before_save,
                            pdf_event_doc_after_save, pdf_event_doc_before_print, pdf_event_doc_after_print},
                           d));
    out.line(d, QStringLiteral("Metadata: %1").arg(toQString(properties->get_Metadata())));
    out.line(d, QStringLiteral("URIBase: %1").arg(toQString(properties->get_BaseURI())));
    out.line(d, "NamedProps: {");
    const unsigned namedCount = properties->get_NamedPropertyCount();
    for (unsigned i = 0; i < namedCount; ++i) {
        // Properties are numbered only by name: the index gives the name, and the name then gives
        // the value.
        const QString name = toQString(properties->GetNamedPropertyName(i));
        // The temporary wide string lives until the whole statement ends, so its pointer stays
        // valid during the call. Keeping the pointer for later use would not work.
        const QString value = toQString(properties->GetNamedProperty(name.toStdWString().c_str()));
        out.line(d + 1, QStringLiteral("%1: %2").arg(name, value));
    }
    out.line(d, "}");
    {
        ObjPtr<PDF::IRawProps> raw(properties->GetRawProperties(L"", 0));
        out.append(dumpRawProps(raw, d));
    }
    {
        ObjPtr<PDF::IViewerOptions> viewerOptions(properties->get_ViewerOptions());
        if (viewerOptions) {
            out.line(d, "IViewerOptions: {");
            out.line(d + 1, QStringLiteral("PageLayout: %1").arg(hexString(viewerOptions->get_PageLayout())));
            // Padded with zeros to four hexadecimal digits, so the value 26 shows as 0x001a;
            // larger values are not cut.
            out.line(d + 1,
                     QStringLiteral("UIOptions: 0x%1").arg(viewerOptions->get_UIFlags(), 4, 16, QLatin1Char('0')));
            out.line(d, "}");
        }
    }
    {
        ObjPtr<PDF::IRequirements> requirements(properties->get_Requirements());
        // Only the count and the address are written, not the single requirements; the scripts
        // below are treated alike.
        if (requirements)
            out.line(d, QStringLiteral("DocReqs: count: %1, IDocReqs{%2} ")
                            .arg(QString::number(requirements->get_Count()),
                                 hexString(static_cast<const void*>(requirements.get()))));
    }
    {
        ObjPtr<PDF::IScripts> scripts(properties->get_Scripts());
        if (scripts)
            out.line(d, QStringLiteral("Scripts: count: %1, IDocScripts{%2} ")
                            .arg(QString::number(scripts->get_Count()),
                                 hexString(static_cast<const void*>(scripts.get()))));
    }
    out.line(d, QStringLiteral("Modified: %1").arg(boolText(properties->get_Modified())));
    // Like the security part, this needs no test here: dumpSaveOptions handles null itself.
    out.append(dumpSaveOptions(properties->get_SaveOptions(), d));
    out.line(depth, "}");
    return out.text();
}

} // namespace Debug
} // namespace SX
