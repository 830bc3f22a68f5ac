/*
 * Holds the working state of the properties page and pointers to its widgets, with the steps that
 * build, fill and show them. The page owns one instance and each points at the other, so neither
 * is meant to be used alone. The tool mode is only watched, not owned. The flags and the copied
 * character format and stroke sit beside the editors so that the separate update steps can share
 * them.
 */
#pragma once
// The properties page's state and editors; tests reach the editors through it.

#include "ui/mainwindow/sidebarpages/objectpropertieswidget.h"

#include "core/structures/charformatstruct.h"
#include "core/structures/objectstrokestruct.h"
#include "shared/enums.h"

#include <QPointer>

class AbstractToolMode;
class ArrangementToolBar;
class ColorPickerWidget;
class DefaultsProvider;
class DescriptionEdit;
class FontFamiliesComboBox;
class NumberEditor;
class ObjectPreviewWidget;
class PropertyRow;
class QLabel;
class WynButton;
class WynStyle;

// Declared in the public part of the page, so code outside the page can name this type and include
// this header to reach its members.
class ObjectPropertiesWidget::Private {
public:
    explicit Private(ObjectPropertiesWidget* owner);
    // May read the page's private pointer because a nested class has the access rights of a
    // member. The page keeps ownership, so the result must not outlive it.
    static Private* get(ObjectPropertiesWidget* page) { return page->d.get(); }

    void build();
    void buildTextColumn(const WynStyle& style, DefaultsProvider* defaults);
    void setUpEditors(const WynStyle& style);
    void connectEditors();
    void applyCharFormat();
    void updateEditorsValues();
    void updateHints();
    void updateRowsVisibility();
    void updateEnabledState();
    void updatePreview();
    void updateFillNoColor();
    void onAlignmentToggled(WynButton* button, bool checked);
    void onStrokeChanged();
    void onFillChanged();
    void onOpacityChanged();
    void onArrangementChanged();
    void onDescriptionEditingFinished();
    void onEraserDiameterChanged();
    // Null without a tool mode that serves the panel.
    AbstractToolMode* toolMode() const { return tool.data(); }

    ObjectPropertiesWidget* q;

    // Turns null by itself when the tool mode is destroyed, so test it on each use instead of
    // keeping a raw copy.
    QPointer<AbstractToolMode> tool;
    Enums::ToolType toolType = Enums::ToolType::Null;
    int selectedCount = 0;
    quint64 selectedTypes = 0;
    // These flags start false, so before the first refresh no permission is granted and no
    // property counts as present.
    bool canModifyContent = false;
    bool canModifyAnnots = false;
    bool canFillForms = false;
    bool hasCharFormat = false;
    bool hasStroke = false;
    bool hasFill = false;
    bool hasOpacity = false;
    bool hasArrangement = false;
    bool hasDescription = false;
    bool hasEraserDiameter = false;
    bool focusDescriptionRequested = false;
    CharFormatStruct_v2 shownCharFormat;
    ObjectStrokeStruct shownStroke;

    // The widget and row pointers stay null until they are assigned, and destroying this object
    // does not delete what they point to.
    QWidget* container = nullptr;
    QLabel* hintLabel = nullptr;
    ObjectPreviewWidget* preview = nullptr;

    QWidget* textWidget = nullptr;
    NumberEditor* fontSize = nullptr;
    WynButton* bold = nullptr;
    WynButton* italic = nullptr;
    WynButton* underline = nullptr;
    WynButton* alignLeft = nullptr;
    WynButton* alignCenter = nullptr;
    WynButton* alignRight = nullptr;
    FontFamiliesComboBox* fontFamily = nullptr;
    ColorPickerWidget* textColor = nullptr;

    QWidget* strokeWidget = nullptr;
    NumberEditor* strokeWidth = nullptr;
    ColorPickerWidget* strokeColor = nullptr;

    ColorPickerWidget* fill = nullptr;
    NumberEditor* opacity = nullptr;
    ArrangementToolBar* arrangement = nullptr;
    DescriptionEdit* description = nullptr;
    NumberEditor* eraserDiameter = nullptr;

    PropertyRow* textRow = nullptr;
    PropertyRow* strokeRow = nullptr;
    PropertyRow* fillRow = nullptr;
    PropertyRow* opacityRow = nullptr;
    PropertyRow* arrangementRow = nullptr;
    PropertyRow* descriptionRow = nullptr;
    PropertyRow* eraserRow = nullptr;
};
