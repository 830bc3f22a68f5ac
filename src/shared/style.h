#pragma once
// The program's theme: the framework's roles with the program's accent, window and dialog colours,
// margins and scroll-bar width, plus the program's own roles from 1000 on, which the document area,
// tool bars, panels, stamps and dialogs read. It also restyles the title-bar buttons, adds button,
// label and line-edit types from 1000 on and supplies the program's scroll-bar, slider and
// progress-bar style sheets.

#include <wyndesktopapp/style/wynstyle.h>

class Style : public WynStyle {
    Q_OBJECT
public:
    // baseStyle: the style that is current when the program makes its own.
    explicit Style(QStyle* baseStyle = nullptr);
    ~Style() override;

    // The application style when it is a Style, else null.
    static Style* instance();

    int metric(MetricRole role) const override;
    qreal fontPointSize(FontSizeRole role) const override;
    QSize size(SizeRole role) const override;
    QMargins margins(MarginsRole role) const override;
    QColor color(ColorRole role) const override;
    WynPainting::StateColors stateColors(StateColorsRole role) const override;
    WynAnimationParams animation(AnimationRole role) const override;
    void polishButton(WynButton* button, int type, const QString& iconName = QString()) const override;
    void polishLabel(WynLabel* label, int type) const override;
    void polishLineEdit(WynLineEdit* edit, int type, int maxLength) const override;
    QString sliderStyleSheet(int type) const override;

    QString scrollBarStyleSheet() const;
    static QString progressBarStyleSheet();

private:
    void polishActionButton(WynButton* button, const QString& iconName, int textSet, QSizePolicy::Policy horizontal) const;
    void polishTitleBarButton(WynButton* button, int type) const;
    bool polishToolButton(WynButton* button, int type, const QString& iconName) const;
    bool polishPanelButton(WynButton* button, int type, const QString& iconName) const;
    void polishTabBarButton(WynButton* button, int type) const;
};
