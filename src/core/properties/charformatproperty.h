#pragma once
// The character format of a page text, over a range of its characters, or of a free-text
// annotation as a whole. Reading a page text covers the whole text and keeps only what all its
// runs share; applying writes the set fields into the styles of the range, an empty range meaning
// the word around it.

#include "core/properties/abstractobjectproperty.h"
#include "core/structures/charformatstruct.h"

#include <QPair>

class ObjectCharFormat : public AbstractObjectProperty {
public:
    explicit ObjectCharFormat(DocWrapper* doc = nullptr);
    ObjectCharFormat(SX::IRefObject* object, DocWrapper* doc);
    ObjectCharFormat(const ObjectCharFormat& other) = default;
    ObjectCharFormat& operator=(const ObjectCharFormat& other) = default;

    bool isApplicableTo(SX::IRefObject* object) const override;
    bool readFrom(SX::IRefObject* object) override;
    bool applyTo(SX::IRefObject* object) const override;
    // Clears the format; the range stays.
    void reset() override;
    QVariant toVariant() const override;
    void fromVariant(const QVariant& value) override;
    QString toString() const override;
    bool equals(const AbstractObjectProperty& other) const override;

    QPair<int, int> range() const { return {start, end}; }
    void setRange(int first, int last)
    {
        start = first;
        end = last;
    }
    // Widens an empty range to the word around it: letters up to white space or punctuation.
    static void expandToWord(const QString& text, int& first, int& last);

    CharFormatStruct_v2 format;
    int start = -1;
    int end = -1;
};
