#include "ui/mainwindow/sidebarpages/objectpropertieswidget.h"

#include "application.h"

#include <QCoreApplication>

namespace {

// The title with nothing selected, by the tool that makes new objects.
const char* toolTitle(Enums::ToolType type)
{
    using T = Enums::ToolType;
    switch (type) {
    case T::ContentSelectTool:
    case T::AnnotsSelectTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Select tool");
    case T::ContentEditTextTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Edit text");
    case T::ContentAddImageTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Add image");
    case T::ContentDrawRectTool:
    case T::AnnotsDrawRectTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New rectangle");
    case T::ContentDrawCircleTool:
    case T::AnnotsDrawCircleTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New circle");
    case T::ContentDrawLineTool:
    case T::AnnotsDrawLineTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New line");
    case T::ContentDrawArrowTool:
    case T::AnnotsDrawArrowTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New Arrow");
    case T::AnnotsTypewriterTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New typewriter");
    case T::AnnotsStickyNoteTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New sticky note");
    case T::AnnotsAreaHighlightTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New area highlight");
    case T::AnnotsTextHighlightTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New text highlight");
    case T::AnnotsTextUnderlineTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New underline");
    case T::AnnotsTextStrikeoutTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New strikeout");
    case T::AnnotsTextWavyUnderlineTool:
        return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "New wavy underline");
    case T::AnnotsPencilTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Pencil tool");
    case T::AnnotsEraserTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Eraser tool");
    case T::ContentHandTool:
    case T::AnnotsHandTool: return QT_TRANSLATE_NOOP("MainWindow_ObjectProperties", "Hand tool");
    default: return nullptr;
    }
}

} // namespace

ObjectPropertiesWidget::ObjectPropertiesWidget(QWidget* parent)
    : AbstractSideWidget(true, parent)
{
    setObjectName(QStringLiteral("ObjectPropertiesWidget"));
}

ObjectPropertiesWidget::~ObjectPropertiesWidget() = default;

QString ObjectPropertiesWidget::title() const
{
    Application* app = Application::instance();
    const char* text = toolTitle(app ? app->currentToolType() : Enums::ToolType::Null);
    return text ? QCoreApplication::translate("MainWindow_ObjectProperties", text) : QString();
}

void ObjectPropertiesWidget::onCurrentToolChanged(Enums::ToolType type)
{
    Q_UNUSED(type)
    updateTitle();
}
