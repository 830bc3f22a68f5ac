// Font lists, embedding before a write, and the read-only views of the engine's font data.

#include "sx/sxconvert.h"
#include "sx/sxexceptions.h"
#include "sx/sxfontlists.h"
#include "sx/sxfontshelper.h"
#include "sx/sxglobal.h"

#include <QDebug>

namespace SX {

namespace Utils {

namespace {

const QString listContext()
{
    return QStringLiteral("No available memory while saving page");
}

// Makes an engine font list and has addFonts fill it, all under one guard. The two throws inside
// land in that same guard, so their texts become the failure code just as an engine error's name
// does.
template <class AddFonts>
ObjPtr<PDF::IFontList> collectFonts(AddFonts&& addFonts, QString* failureCode)
{
    ObjPtr<PDF::IFontList> result;
    QString code;
    const bool ok = guardedWithCode(listContext(), [&] {
        IFactory* factory = sdkFactory();
        if (!factory)
            throw std::runtime_error("the engine is not loaded");
        ObjPtr<PDF::IFontList> list(factory->CreateFontList());
        if (!list)
            throw std::runtime_error("no font list");
        addFonts(list.get());
        // Handed over only after addFonts returned, so a throw halfway cannot give the caller a
        // partly filled list.
        result = std::move(list);
    }, code);
    if (!ok) {
        result = nullptr;
        if (failureCode)
            *failureCode = code;
    }
    return result;
}

} // namespace

// A null page gives null without touching failureCode, so a caller has to tell that case from an
// engine failure itself.
ObjPtr<PDF::IFontList> getPageFonts(PDF::IPage* page, bool withAnnots, QString* failureCode)
{
    if (!page)
        return {};
    return collectFonts(
        [&](PDF::IFontList* list) {
            // Has to come before AddPageFonts, or fonts used only by pending edits would be
            // missing from the list.
            page->PrepareFonts();
            list->AddPageFonts(page, allFontTypes, withAnnots);
        },
        failureCode);
}

ObjPtr<PDF::IFontList> getDocFonts(PDF::IDocument* document, bool withAnnots, QString* failureCode)
{
    if (!document)
        return {};
    return collectFonts([&](PDF::IFontList* list) { list->AddDocumentFonts(document, allFontTypes, withAnnots); },
                        failureCode);
}

} // namespace Utils

// A null page counts as success, there being nothing to embed. The whole loop shares one guard, so
// the first Embed that throws ends it: with five fonts and a failure at the third, two have been
// handled and the last two are not tried.
bool FontsHelper::embedFonts(PDF::IPage* page, bool withAnnots, int argument, QString* failureCode)
{
    if (!page)
        return true;
    QString code;
    ObjPtr<PDF::IFontList> list = Utils::getPageFonts(page, withAnnots, &code);
    if (!list) {
        // A list that could not be made leaves the page's fonts unembedded: not a success.
        if (failureCode)
            *failureCode = code;
        return false;
    }
    const bool ok = guardedWithCode(QStringLiteral("Embed fonts failed!"), [&] {
        for (unsigned i = 0; i < list->get_Count(); ++i) {
            ObjPtr<PDF::IFont> font(list->Item(i));
            if (font)
                font->Embed(0, argument);
        }
    }, code);
    if (!ok && failureCode)
        *failureCode = code;
    return ok;
}

// Type 3 fonts carry no BaseFont in PDF, so their Name entry is read instead. The result is empty
// for a null font, a missing entry or an engine failure.
QString FontsHelper::raw_PsName(PDF::IFont* font)
{
    if (!font)
        return QString();
    QString name;
    guarded(QStringLiteral("SX::FontsHelper::raw_PsName()"), [&] {
        const char* key = font->get_FontType() == FontType3 ? "Name" : "BaseFont";
        if (IString* entry = font->GetNameEntry(key))
            name = toQString(entry);
    });
    return name;
}

QVector<FontsHelper::SysFontSubst> FontsHelper::sysFontSubstitutions() const
{
    QVector<SysFontSubst> table;
    IAppSettings* settings = appSettings();
    if (!settings)
        return table;
    const bool ok = guarded(QStringLiteral("IAppSettings::GetSubstitution()"), [&] {
        const unsigned count = settings->get_SubstitutionCount();
        for (unsigned i = 0; i < count; ++i) {
            // Fresh for every row, so a row cannot inherit the values of the one before it.
            IString* name = nullptr;
            IString* family = nullptr;
            unsigned flags = 0;
            settings->GetSubstitution(i, &name, &family, &flags);
            SysFontSubst entry;
            entry.name = toQString(name);
            entry.family = toQString(family);
            entry.flags = flags;
            table.append(entry);
        }
    });
    // Rows read before a throw are dropped, so a caller cannot take part of the table for the
    // whole.
    if (!ok)
        table.clear();
    return table;
}

} // namespace SX
