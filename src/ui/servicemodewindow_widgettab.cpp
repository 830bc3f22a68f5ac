// The widget inspector of the "Stats&Buttons" tab: focus, active windows, the widget under the
// mouse and the mouse position in every coordinate system down to the page's PDF space.

#include "ui/servicemodewindow_p.h"

#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/viewerhostwidget.h"

#include <QApplication>
#include <QCursor>
#include <QFormLayout>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

// Gives a one-line identity for the inspector. An unnamed object reads "Class(address)", a named
// one "name(Class, address)", and a widget adds its geometry before the closing bracket. Null is a
// normal input here, since there is often no popup or modal window.
QString describeObject(const QObject* object)
{
    if (!object)
        return QStringLiteral("QObject(0x0)");
    const QString name = object->objectName();
    const QString className = QString::fromLatin1(object->metaObject()->className());
    QString text = name.isEmpty() ? className + QLatin1Char('(') : name + QLatin1Char('(') + className + QStringLiteral(", ");
    text += toHexString(quint64(quintptr(object)));
    if (object->isWidgetType()) {
        // isWidgetType() has just confirmed the type, which makes the static cast valid. The
        // geometry is relative to the parent widget, or to the screen for a top-level window.
        const QRect g = static_cast<const QWidget*>(object)->geometry();
        text += QStringLiteral(", x:%1, y:%2, w:%3, h: %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    return text + QLatin1Char(')');
}

// The result is markup, so the label showing it must use rich text: (12.5, 3) becomes
// "[<b>12.5</b>; <b>3</b>]".
QString pointToString(const QPointF& point)
{
    return QStringLiteral("[<b>%1</b>; <b>%2</b>]").arg(point.x()).arg(point.y());
}

QString pointToString(const QPoint& point)
{
    return pointToString(QPointF(point));
}

QWidget* ServiceModeWindow::Private::createStatsTab()
{
    // The titles are matched to InspectorRow by position only. A new row needs its title at the
    // same place here; a title left out at the end would be a null pointer and give an empty
    // caption.
    static const char* const titles[InspectorRowCount] = {
        "Focus object:",       "Focus window:",     "Active window:", "Active modal:", "Active popup:",
        "Focus widget:",       "Widget under mouse:", "Global mouse pos:", "Host pos:",   "Viewport pos:",
        "Canvas pos:",         "Page pos:",         "Pdf pos:",
    };
    auto* tab = new QWidget(window);
    auto* form = new QFormLayout(tab);
    for (int row = 0; row < InspectorRowCount; ++row) {
        auto* label = new QLabel;
        // Set explicitly because pointToString() and the coordinate rows carry bold tags.
        label->setTextFormat(Qt::RichText);
        form->addRow(QString::fromLatin1(titles[row]), label);
        inspectorLabels[row] = label;
    }
    addCommandRows(form);
    return tab;
}

// The single way the inspector's texts are written; a row without a label is passed over.
void ServiceModeWindow::Private::setRow(InspectorRow row, const QString& text)
{
    if (QLabel* label = inspectorLabels[row])
        label->setText(text);
}

// With no such window, Qt returns null and the row reads "QObject(0x0)", so an old entry does not
// linger.
void ServiceModeWindow::Private::updateActiveWindows()
{
    setRow(ActiveWindowRow, describeObject(QApplication::activeWindow()));
    setRow(ActiveModalRow, describeObject(QApplication::activeModalWidget()));
    setRow(ActivePopupRow, describeObject(QApplication::activePopupWidget()));
}

// The cursor is read once and that point serves all the rows, so the widget, the global position
// and the derived coordinates describe the same moment.
void ServiceModeWindow::Private::updateUnderMouse()
{
    const QPoint global = QCursor::pos();
    setRow(WidgetUnderMouseRow, describeObject(QApplication::widgetAt(global)));
    setRow(GlobalMousePosRow, pointToString(global));
    updateCoordinates(global);
}

// Follows one point through the coordinate systems, each step taking the result of the one before:
// global, host, viewport, canvas, page, PDF. The order of the steps therefore matters.
void ServiceModeWindow::Private::updateCoordinates(const QPoint& global)
{
    DocWrapper* doc = window->hasValidDocWrapper() ? window->docWrapper() : nullptr;
    Mapper* mapper = doc ? doc->mapper() : nullptr;
    ViewerHostWidget* host = doc ? doc->viewerHostWidget() : nullptr;
    if (!mapper || !host) {
        // Relies on the enum keeping the rows from HostPosRow to PdfPosRow together and in this
        // order. All of them are reset, so no position of a closed document remains.
        for (int row = HostPosRow; row <= PdfPosRow; ++row)
            setRow(InspectorRow(row), QStringLiteral("-"));
        return;
    }
    const QPoint hostPos = mapper->mapFromGlobal(global);
    setRow(HostPosRow, pointToString(hostPos) + QStringLiteral(" (Qt top-left of viewerHostWidget. Hidpi-aware pixels)"));

    const QPoint viewport = mapper->mapToSxViewer(hostPos);
    // The offset, like the scroll position further down, is fetched only to be printed in the
    // explanation; the mapper does the actual conversion.
    const QPoint offset = host->sxViewerOffset();
    setRow(ViewportPosRow,
           pointToString(viewport)
               + QStringLiteral(" (HostPos * pixelRatioF(%1) + sxViewportOffset(%2; %3). This is coordinates of native "
                                "sxViewer window from window's top-left. Raw pixels.)")
                     .arg(host->devicePixelRatioF(), 0, 'g')
                     .arg(offset.x())
                     .arg(offset.y()));

    const QPoint canvas = mapper->mapViewportToCanvas(viewport);
    const QPoint scroll = mapper->canvasScrollPos();
    setRow(CanvasPosRow, pointToString(canvas)
                             + QStringLiteral(" (ViewportPos + canvasScrollPos(%1; %2). Starts from sxCanvas topLeft. Pixels.)")
                                   .arg(scroll.x())
                                   .arg(scroll.y()));

    // A negative index means that the point is on no page. Returning here also keeps it from the
    // unsigned casts below, where -1 would become 4294967295.
    const int page = mapper->pageIndexAtViewPos(canvas.x(), canvas.y());
    if (page < 0) {
        setRow(PagePosRow, QStringLiteral("No page under cursor"));
        setRow(PdfPosRow, QStringLiteral("No page under cursor"));
        return;
    }
    const QPointF pagePos = mapper->mapViewToPage(unsigned(page), canvas);
    // The one arg() call fills both places marked %1 with the page index.
    setRow(PagePosRow, pointToString(pagePos)
                           + QStringLiteral(" (CanvasPos * sxCanvas->GetPageMatrix(%1). This is coordinate system of "
                                            "document page <b>%1</b> placed on the canvas. Points.)")
                                 .arg(page));
    const QPointF pdfPos = mapper->mapPageToPdf(unsigned(page), pagePos);
    setRow(PdfPosRow, pointToString(pdfPos) + QStringLiteral(" (PagePos * sxPage(%1)->getRichContent()->get_Matrix()").arg(page));
}
