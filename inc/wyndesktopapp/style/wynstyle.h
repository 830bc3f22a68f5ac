#pragma once
// The framework's theme: every framework widget asks it for metrics, colours, state colours,
// margins, sizes, fonts, arrows and animation parameters by numeric role. Roles below 1000 belong to
// the framework; an unlisted role gives the neutral value of its kind. It also paints flat scroll
// bars for scroll bars that ask for it and drops focus rectangles and line-edit panels.

#include "style/wynanimationparams.h"
#include "style/wynstylevalues.h"

#include <QFont>
#include <QMargins>
#include <QProxyStyle>
#include <QSize>

#include <functional>

class QAbstractScrollArea;
class QMenu;
class QScrollBar;
class WynAnimatedSlider;
class WynButton;
class WynDateTimeEdit;
class WynDoubleSlider;
class WynDoubleSpinBox;
class WynLabel;
class WynLineEdit;
class WynMenu;
class WynPlainTextEdit;
class WynSlider;
class WynSpinBox;

class WynStyle : public QProxyStyle {
    Q_OBJECT
public:
    typedef int MetricRole;
    typedef int FontSizeRole;
    typedef int SizeRole;
    typedef int MarginsRole;
    typedef int ColorRole;
    typedef int StateColorsRole;
    typedef int ArrowRole;
    typedef int AnimationRole;

    enum FontWeight {
        Regular = 0,
        Light = 1,
        Semibold = 2,
    };

    // Proxies baseStyle (taking ownership of it, as QProxyStyle does); holds no state of its own.
    explicit WynStyle(QStyle* baseStyle = nullptr);
    ~WynStyle() override;

    // The program's one style. Until the application registers how to reach it, this is the
    // application style when that is a WynStyle, else null.
    static WynStyle* instance();
    static void setInstanceProvider(std::function<WynStyle*()> provider);

    virtual int metric(MetricRole role) const;
    virtual qreal fontPointSize(FontSizeRole role) const;
    virtual QSize size(SizeRole role) const;
    virtual QMargins margins(MarginsRole role) const;
    virtual bool isDark() const;
    virtual QColor textColor() const;
    virtual QColor color(ColorRole role) const;
    virtual WynPainting::StateColors stateColors(StateColorsRole role) const;
    virtual WynPainting::ArrowParams arrow(ArrowRole role) const;
    virtual WynAnimationParams animation(AnimationRole role) const;
    virtual qreal fontScale() const;

    // Widget looks by type, defined beside the widgets (widgets/wynstylepolish.cpp). Every button
    // is first reset, then configured for its type (types above 16 keep the reset look); a null or
    // empty icon name gives no icon. Labels and line edits change only for the types they know;
    // edit fields and spin boxes ignore the type.
    virtual void polishButton(WynButton* button, int type, const QString& iconName = QString()) const;
    virtual void polishLabel(WynLabel* label, int type) const;
    virtual void polishLineEdit(WynLineEdit* edit, int type, int maxLength) const;
    virtual void polishPlainTextEdit(WynPlainTextEdit* edit, int type) const;
    virtual void polishDateTimeEdit(WynDateTimeEdit* edit, int type) const;
    virtual void polishDoubleSpinBox(WynDoubleSpinBox* spinBox, int type) const;
    virtual void polishSpinBox(WynSpinBox* spinBox, int type) const;
    virtual void polishAnimatedSlider(WynAnimatedSlider* slider, int type) const;
    virtual void polishSlider(QWidget* slider, int type) const;
    virtual void applySliderStyleSheet(QWidget* slider, int type) const;
    virtual QString sliderStyleSheet(int type) const;
    // An unknown type clears the widget's sheet.
    virtual void polishMenu(QWidget* menu, int type) const;
    virtual QString menuStyleSheet(int type) const;

    // Pixel size from the size role, family from the weight; on Linux the weight is set as well,
    // because the installed stand-in family cannot carry it in its name.
    QFont font(int weight, FontSizeRole sizeRole, bool italic = false) const;
    static int pointsToPixels(qreal points);
    QColor textColorFor(const QColor& background) const;
    WynPainting::StateColors textColorsFor(const WynPainting::StateColors& backgroundSet) const;

    void applyFont(QWidget* widget, int weight, FontSizeRole sizeRole, bool italic = false) const;
    // A button's own painter font, any other widget's font; only a real change is applied.
    void applyFontSize(QWidget* widget, FontSizeRole sizeRole) const;
    static void setBold(QWidget* widget, bool bold);
    static void setUnderline(QWidget* widget, bool underline);

    // Each creates the widget with the parent, then polishes it with the type.
    WynButton* createButton(int type, const QString& iconName = QString(), QWidget* parent = nullptr) const;
    WynLabel* createLabel(int type, QWidget* parent = nullptr) const;
    // maxLength 32767 means no limit.
    WynLineEdit* createLineEdit(int type, int maxLength = 32767, QWidget* parent = nullptr) const;
    WynPlainTextEdit* createPlainTextEdit(int type, QWidget* parent = nullptr) const;
    WynMenu* createMenu(int type, QWidget* parent = nullptr) const;
    // Vertical only for type 32; the double slider only for type 34.
    WynSlider* createSlider(int type, QWidget* parent = nullptr) const;
    WynDoubleSlider* createDoubleSlider(int type, QWidget* parent = nullptr) const;
    WynSpinBox* createSpinBox(int type, QWidget* parent = nullptr) const;
    WynDoubleSpinBox* createDoubleSpinBox(int type, QWidget* parent = nullptr) const;
    WynDateTimeEdit* createDateTimeEdit(int type, QWidget* parent = nullptr) const;
    WynAnimatedSlider* createAnimatedSlider(int type, QWidget* parent = nullptr,
                                            Qt::Orientation orientation = Qt::Horizontal) const;

    static void setScrollBarPaintFlags(QScrollBar* scrollBar, bool customPaint, bool outerMargin);
    static void setupScrollArea(QAbstractScrollArea* area, bool customPaint, bool outerMargin,
                                const QColor& background);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
