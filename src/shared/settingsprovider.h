#pragma once
// The program's persistent settings, on top of the framework keys, in one INI file
// ("wynpdfeditor.ini" in the application-configuration folder).

#include "core/structures/charformatstruct.h"
#include "shared/enums.h"

#include <wyndesktopapp/wynsettings.h>

#include <QColor>
#include <QDataStream>
#include <QList>
#include <QPageLayout>

class SettingsProvider : public WynSettings {
    Q_OBJECT

public:
    // Reads every cached key without announcing it.
    SettingsProvider(const QString& fileName, QSettings::Format format, QObject* parent = nullptr);
    ~SettingsProvider() override;

    // The application's settings object; null when there is none.
    static SettingsProvider* instance();
    // "<application-configuration folder>/wynpdfeditor.ini"; the folder is created when missing.
    static QString settingsFilePath();

    Enums::ViewerZoom get_defViewerZoom() const { return defViewerZoom; }
    void set_defViewerZoom(const Enums::ViewerZoom& val);
    void read_defViewerZoom();
    void write_defViewerZoom();

    Enums::ViewerLayoutMode get_defViewerLayoutMode() const { return defViewerLayoutMode; }
    void set_defViewerLayoutMode(const Enums::ViewerLayoutMode& val);
    void read_defViewerLayoutMode();
    void write_defViewerLayoutMode();

    bool get_autoSave() const { return autoSave; }
    void set_autoSave(const bool& val);
    void read_autoSave();
    void write_autoSave();

    Enums::AutoSaveInterval get_autoSaveInterval() const { return autoSaveInterval; }
    void set_autoSaveInterval(const Enums::AutoSaveInterval& val);
    void read_autoSaveInterval();
    void write_autoSaveInterval();

    QPageLayout get_lastCreatePageLayout() const;
    void set_lastCreatePageLayout(const QPageLayout& val);
    QString get_userName() const;
    void set_userName(const QString& val);
    QList<QColor> get_recentColorsList() const;
    void set_recentColorsList(const QList<QColor>& val);
    CharFormatStruct_v2 get_contentCharFormat_v2() const;
    void set_contentCharFormat_v2(const CharFormatStruct_v2& val);
    CharFormatStruct_v2 get_typewriterCharFormat_v2() const;
    void set_typewriterCharFormat_v2(const CharFormatStruct_v2& val);
    int get_defEraserDiameter() const;
    void set_defEraserDiameter(const int& val);
    QString get_lastOpenImageFilePath() const;
    void set_lastOpenImageFilePath(const QString& val);
    bool get_highlightForms() const;
    bool get_highlightRequiredForms() const;
    bool get_fontsComboTimingsWasSent() const;
    void set_fontsComboTimingsWasSent(const bool& val);
    bool get_introOverlayWasShowed() const;
    void set_introOverlayWasShowed(const bool& val);
    // The word that switches the maintenance mode; read only, never logged.
    QString get_maintenanceModeCodeWord() const;
    // The user and owner passwords the service window's password prompts accept; read only, never logged.
    QString get_serviceTestUserPassword() const;
    QString get_serviceTestOwnerPassword() const;

public slots:
    void readSettings() override;
    void writeSettings() override;

signals:
    void defViewerZoomChanged(const Enums::ViewerZoom& val);
    void defViewerLayoutModeChanged(const Enums::ViewerLayoutMode& val);
    void autoSaveChanged(const bool& val);
    void autoSaveIntervalChanged(const Enums::AutoSaveInterval& val);
    void lastCreatePageLayoutChanged(const QPageLayout& val);
    void userNameChanged(const QString& val);
    void recentColorsListChanged(const QList<QColor>& val);
    void contentCharFormat_v2Changed(const CharFormatStruct_v2& val);
    void typewriterCharFormat_v2Changed(const CharFormatStruct_v2& val);
    void defEraserDiameterChanged(const int& val);
    void lastOpenImageFilePathChanged(const QString& val);
    void highlightFormsChanged(const bool& val);
    void highlightRequiredFormsChanged(const bool& val);
    void fontsComboTimingsWasSentChanged(const bool& val);
    void introOverlayWasShowedChanged(const bool& val);

private:
    Enums::ViewerZoom defViewerZoom = Enums::Fixed_100;
    Enums::ViewerLayoutMode defViewerLayoutMode = Enums::Continuous;
    bool autoSave = false;
    Enums::AutoSaveInterval autoSaveInterval = Enums::Every_10_mins;
};

// Registers the stored value types with their stream forms; call once before any settings object exists.
void registerSettingsTypes();

// The computed defaults, made anew on every use.
QString defaultUserName();
CharFormatStruct_v2 defaultContentCharFormat();
CharFormatStruct_v2 defaultTypewriterCharFormat();
QPageLayout defaultPageLayout();

// Stored form of a page layout: definition size, its units, orientation, margins, layout units,
// minimum margins.
QDataStream& operator<<(QDataStream& stream, const QPageLayout& layout);
QDataStream& operator>>(QDataStream& stream, QPageLayout& layout);
