#pragma once
// Enumerations shared across the program. Values and key names are fixed: key names appear in
// settings keys, in stored variant types ("Enums::ViewerZoom") and in the log.

#include <QMetaEnum>
#include <QObject>

struct Enums {
    Q_GADGET

public:
    enum AutoSaveInterval : int {
        Every_1_mins = 0,
        Every_2_mins = 1,
        Every_3_mins = 2,
        Every_5_mins = 3,
        Every_10_mins = 4,
        Every_15_mins = 5,
        Every_20_mins = 6,
    };
    Q_ENUM(AutoSaveInterval)

    enum ViewerLayoutMode : int {
        Continuous = 0,
        FacingContinuous = 1,
    };
    Q_ENUM(ViewerLayoutMode)

    // Negative: a fit mode; positive: a fixed zoom in percent.
    enum ViewerZoom : int {
        FitWidth = -3,
        FitHeight = -2,
        FitPage = -1,
        Fixed_10 = 10,
        Fixed_25 = 25,
        Fixed_50 = 50,
        Fixed_75 = 75,
        Fixed_100 = 100,
        Fixed_125 = 125,
        Fixed_150 = 150,
        Fixed_200 = 200,
        Fixed_400 = 400,
        Fixed_600 = 600,
        Fixed_800 = 800,
        Fixed_1000 = 1000,
    };
    Q_ENUM(ViewerZoom)

    enum class ToolMode : int {
        Null = 0,
        ContentMode = 1,
        AnnotsMode = 2,
        FormsMode = 3,
        ManagePagesMode = 4,
    };
    Q_ENUM(ToolMode)

    // The tools of one mode form one range: 1-8 content, 9-24 annotations, 25-26 forms, 27 pages.
    enum class ToolType : int {
        Null = 0,
        ContentHandTool = 1,
        ContentSelectTool = 2,
        ContentEditTextTool = 3,
        ContentAddImageTool = 4,
        ContentDrawRectTool = 5,
        ContentDrawCircleTool = 6,
        ContentDrawLineTool = 7,
        ContentDrawArrowTool = 8,
        AnnotsHandTool = 9,
        AnnotsSelectTool = 10,
        AnnotsTypewriterTool = 11,
        AnnotsStickyNoteTool = 12,
        AnnotsAreaHighlightTool = 13,
        AnnotsTextHighlightTool = 14,
        AnnotsTextUnderlineTool = 15,
        AnnotsTextStrikeoutTool = 16,
        AnnotsTextWavyUnderlineTool = 17,
        AnnotsDrawRectTool = 18,
        AnnotsDrawCircleTool = 19,
        AnnotsDrawLineTool = 20,
        AnnotsDrawArrowTool = 21,
        AnnotsPencilTool = 22,
        AnnotsEraserTool = 23,
        AnnotsManageStampsTool = 24,
        FormsHandTool = 25,
        FormsSelectTool = 26,
        ManagePagesDummyTool = 27,
    };
    Q_ENUM(ToolType)

    enum NavBarTab : int {
        TabsClosed = 0,
        Thumbnails = 1,
        Bookmarks = 2,
        AnnotsList = 3,
        Search = 4,
    };
    Q_ENUM(NavBarTab)

    // User commands; the comment names the user data a command carries.
    enum ActionType : int {
        Empty_Action = 0,
        File_Create = 1,
        File_Open = 2,
        File_Save = 3,
        File_SaveAs = 4,
        File_Print = 5,
        File_Quit = 6,
        Edit_Undo = 7,
        Edit_Redo = 8,
        Edit_Cut = 9,
        Edit_Copy = 10,
        Edit_Paste = 11,
        Edit_Find = 12,
        Pages_ShowInsertPageDialog = 13,
        Pages_SelectAll = 14,
        Pages_RemoveSelected = 15,
        Pages_RotateSelectedCW = 16,
        Pages_RotateSelectedCCW = 17,
        Pages_AppendPdfFile = 18,
        Pages_ExtractSelected = 19,
        Settings_Show = 20,
        Help_ShowHelp = 23,
        Help_Intro = 24,
        Help_About = 25,
        Tools_BeginToolMode = 26, // Enums::ToolMode
        Tools_BeginTool = 27,     // Enums::ToolType
        Tools_EscapeKey = 28,
        NavBar_ShowTab = 29,   // Enums::NavBarTab
        Viewer_ZoomValue = 30, // int: zoom in percent
        Viewer_ZoomIn = 31,
        Viewer_ZoomOut = 32,
        Viewer_ZoomFitPage = 33,
        Viewer_ZoomFitWidth = 34,
        Viewer_ZoomFitHeight = 35,
        Viewer_LayoutMode = 36, // Enums::ViewerLayoutMode
        Viewer_Fullscreen = 37,
        FormattingPopup_FastAnnot = 38,
        DocProperties_Show = 39,
        DocSecurity_Show = 40,
        Settings_ShowServiceWindow = 41,
    };
    Q_ENUM(ActionType)

    // The zone of the selection frame that a point hits.
    enum TrackerZone : int {
        None = 0,
        Move = 1,
        Body = 2,
        SizeTopLeft = 3,
        SizeTopRight = 4,
        SizeBottomLeft = 5,
        SizeBottomRight = 6,
        SizeTop = 7,
        SizeLeft = 8,
        SizeBottom = 9,
        SizeRight = 10,
        Rotate = 11,
        ShapeHandle = 12,
    };
    Q_ENUM(TrackerZone)

    // 0-7 are also the type numbers of the object property classes; EraserDiameter is the eraser's size.
    enum ObjectPropertyType : int {
        Geometry = 0,
        CharFormat = 1,
        Stroke = 2,
        Fill = 3,
        Opacity = 4,
        Arrangement = 5,
        AnnotAuthor = 6,
        AnnotDescription = 7,
        EraserDiameter = 8,
    };
    Q_ENUM(ObjectPropertyType)

    // Key name of a value, such as "Fixed_100"; empty for a value the enumeration lacks.
    template <class E>
    static QString keyName(E value)
    {
        return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
    }
};
