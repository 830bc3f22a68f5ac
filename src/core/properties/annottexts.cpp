/*
 * Wraps two plain strings of an annotation, its author and its description, as properties with the
 * same life cycle. An applicability test built on asMarkup gates both readFrom and applyTo, so the
 * later casts in those methods rely on it having passed. A read fills the text and marks the
 * property as set; a write compares with the engine's text first and reports true only after a
 * setter call. Text that arrives by constructor or variant is held but not marked as set, and
 * applyTo does not look at that mark.
 */
#include "core/properties/annottexts.h"

#include "core/properties/propertyobjects.h"
#include "shared/enums.h"
#include "sx/sxexceptions.h"

#include <string>

using namespace PropertyObjects;

namespace {

// The markup flag has to be tested before the cast, since static_cast checks nothing at run time.
// Page content and annotations without the flag give null.
SX::PDF::IMarkupAnnot* asMarkup(SX::IRefObject* object)
{
    SX::PDF::IAnnot* annot = asAnnot(object);
    return annot && annot->get_IsMarkup() ? static_cast<SX::PDF::IMarkupAnnot*>(annot) : nullptr;
}

// Narrower than asMarkup: a free text passes there and so has an author, but fails here, so its
// description is neither read nor written.
bool hasDescription(SX::IRefObject* object)
{
    SX::PDF::IMarkupAnnot* markup = asMarkup(object);
    return markup && markup->get_Type() != SX::PDF::annot_type_freetext;
}

} // namespace

AnnotAuthor::AnnotAuthor(DocWrapper* doc) : AbstractObjectProperty(Enums::AnnotAuthor, doc)
{
    reset();
}

AnnotAuthor::AnnotAuthor(SX::IRefObject* object, DocWrapper* doc) : AbstractObjectProperty(Enums::AnnotAuthor, doc)
{
    // A virtual call in a constructor runs this class's own version. isSet afterwards tells
    // whether the read succeeded.
    readFrom(object);
}

AnnotAuthor::AnnotAuthor(const QString& text, DocWrapper* doc) : AbstractObjectProperty(Enums::AnnotAuthor, doc), author(text)
{
}

void AnnotAuthor::reset()
{
    author.clear();
    setIsSet(false);
}

bool AnnotAuthor::isApplicableTo(SX::IRefObject* object) const
{
    return SX::guarded(QStringLiteral("AnnotAuthor::isApplicableTo"), [object] { return asMarkup(object) != nullptr; },
                       false);
}

bool AnnotAuthor::readFrom(SX::IRefObject* object)
{
    reset();
    if (!isApplicableTo(object))
        return false;
    // The mark is set last inside the guarded block, so a failing get_Author leaves isSet false,
    // as reset() put it.
    SX::guarded(QStringLiteral("AnnotAuthor::readFrom"), [&] {
        author = SX::toQString(asMarkup(object)->get_Author());
        setIsSet(true);
    });
    return isSet();
}

bool AnnotAuthor::applyTo(SX::IRefObject* object) const
{
    if (!isApplicableTo(object))
        return false;
    return SX::guarded(
        QStringLiteral("AnnotAuthor::applyTo"),
        [&] {
            SX::PDF::IMarkupAnnot* markup = asMarkup(object);
            // Equal text counts as no change: writing "Ann" over "Ann" returns false and leaves
            // the annotation untouched.
            if (SX::toQString(markup->get_Author()) == author)
                return false;
            // The temporary wide string lives until the end of this statement, so its pointer is
            // valid for the length of the call.
            markup->set_Author(author.toStdWString().c_str());
            return true;
        },
        false);
}

void AnnotAuthor::fromVariant(const QVariant& value)
{
    // Conversion follows QVariant's rules: the number 12 is taken as "12", while an invalid
    // variant empties the text and drops the set mark.
    if (!value.canConvert<QString>()) {
        reset();
        return;
    }
    author = value.toString();
}

QString AnnotAuthor::toString() const
{
    return QStringLiteral("Author{%1}").arg(author);
}

bool AnnotAuthor::equals(const AbstractObjectProperty& other) const
{
    // The type test must come first, because it is what makes the cast valid. The set mark and the
    // document are left out of the comparison.
    return other.type() == type() && static_cast<const AnnotAuthor&>(other).author == author;
}

AnnotDescription::AnnotDescription(DocWrapper* doc) : AbstractObjectProperty(Enums::AnnotDescription, doc)
{
    reset();
}

AnnotDescription::AnnotDescription(SX::IRefObject* object, DocWrapper* doc)
    : AbstractObjectProperty(Enums::AnnotDescription, doc)
{
    readFrom(object);
}

AnnotDescription::AnnotDescription(const QString& text, DocWrapper* doc)
    : AbstractObjectProperty(Enums::AnnotDescription, doc), description(text)
{
}

void AnnotDescription::reset()
{
    description.clear();
    setIsSet(false);
}

bool AnnotDescription::isApplicableTo(SX::IRefObject* object) const
{
    return SX::guarded(QStringLiteral("AnnotDescription::isApplicableTo"), [object] { return hasDescription(object); },
                       false);
}

bool AnnotDescription::readFrom(SX::IRefObject* object)
{
    reset();
    if (!isApplicableTo(object))
        return false;
    SX::guarded(QStringLiteral("AnnotDescription::readFrom"), [&] {
        description = SX::toQString(asAnnot(object)->get_Description());
        setIsSet(true);
    });
    return isSet();
}

bool AnnotDescription::applyTo(SX::IRefObject* object) const
{
    // Keeps free texts out before asAnnot is used below, which on its own would let them through.
    if (!isApplicableTo(object))
        return false;
    return SX::guarded(
        QStringLiteral("AnnotDescription::applyTo"),
        [&] {
            SX::PDF::IAnnot* annot = asAnnot(object);
            if (SX::toQString(annot->get_Description()) == description)
                return false;
            annot->set_Description(description.toStdWString().c_str());
            return true;
        },
        false);
}

void AnnotDescription::fromVariant(const QVariant& value)
{
    if (!value.canConvert<QString>()) {
        reset();
        return;
    }
    description = value.toString();
}

QString AnnotDescription::toString() const
{
    return QStringLiteral("Description{%1}").arg(description);
}

bool AnnotDescription::equals(const AbstractObjectProperty& other) const
{
    return other.type() == type() && static_cast<const AnnotDescription&>(other).description == description;
}
