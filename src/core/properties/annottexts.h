#pragma once
// The author and the description (the note the user writes) of a markup annotation. Free texts
// have no description property: their text is rich text, edited through the character format.
// An empty text clears the entry.

#include "core/properties/abstractobjectproperty.h"

class AnnotAuthor : public AbstractObjectProperty {
public:
    explicit AnnotAuthor(DocWrapper* doc = nullptr);
    AnnotAuthor(SX::IRefObject* object, DocWrapper* doc);
    AnnotAuthor(const QString& author, DocWrapper* doc);
    AnnotAuthor(const AnnotAuthor& other) = default;
    AnnotAuthor& operator=(const AnnotAuthor& other) = default;

    bool isApplicableTo(SX::IRefObject* object) const override;
    bool readFrom(SX::IRefObject* object) override;
    bool applyTo(SX::IRefObject* object) const override;
    void reset() override;
    QVariant toVariant() const override { return author; }
    void fromVariant(const QVariant& value) override;
    QString toString() const override;
    bool equals(const AbstractObjectProperty& other) const override;

    QString author;
};

class AnnotDescription : public AbstractObjectProperty {
public:
    explicit AnnotDescription(DocWrapper* doc = nullptr);
    AnnotDescription(SX::IRefObject* object, DocWrapper* doc);
    AnnotDescription(const QString& description, DocWrapper* doc);
    AnnotDescription(const AnnotDescription& other) = default;
    AnnotDescription& operator=(const AnnotDescription& other) = default;

    bool isApplicableTo(SX::IRefObject* object) const override;
    bool readFrom(SX::IRefObject* object) override;
    bool applyTo(SX::IRefObject* object) const override;
    void reset() override;
    QVariant toVariant() const override { return description; }
    void fromVariant(const QVariant& value) override;
    QString toString() const override;
    bool equals(const AbstractObjectProperty& other) const override;

    QString description;
};
