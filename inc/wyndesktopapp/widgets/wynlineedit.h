#pragma once
// The framework's single-line text field: QLineEdit's editing plus a painted frame in four animated
// states, an optional icon area, a button row at the right edge (the clear button is one of them),
// a message line under the field and validity tracking against a regular expression.

#include "painting/wynframepainter.h"

#include <QColor>
#include <QLineEdit>
#include <QMargins>

#include <memory>

class WynButton;
class WynLabel;
class WynWidget;

class WynLineEdit : public QLineEdit, public WynFramePainter {
    Q_OBJECT
public:
    explicit WynLineEdit(QWidget* parent = nullptr);
    ~WynLineEdit() override;

    void setIconName(const QString& name);
    QString iconName() const;
    void setIconAreaWidth(int width);
    int iconAreaWidth() const;
    void setIconSeparatorColor(const QColor& color);
    void setContentPadding(const QMargins& padding);
    QMargins contentPadding() const;
    void setButtonsSpacing(int spacing);
    int buttonsSpacing() const;
    void setTextColor(const QColor& color);
    // The colour in the palette's Text role, so the placeholder colour while the field is empty.
    QColor textColor() const;
    void setFixedWidthHint(bool fixed);
    bool fixedWidthHint() const;
    void setMaskedWhenUnfocused(bool masked);
    bool isMaskedWhenUnfocused() const;

    WynButton* addButton(const QString& iconName);
    WynWidget* addWidget(WynWidget* widget);
    WynButton* button(int index) const;
    WynWidget* widget(int index) const;
    WynButton* clearButton() const;
    void addClearButton(bool escapeClears = false,
                        const QString& iconPath = QStringLiteral(":/wynui/subcontrols/close-10.svg"));

    // Changes the text without emitting any signal of the line edit; clear button and text colour
    // follow the new text all the same.
    void setTextSilently(const QString& text);
    // Tracks validity only: any text can still be typed. An empty pattern removes the check.
    void setValidatorRegexp(const QString& pattern);
    bool isValid() const;
    void setFocusDelayed();

    void showMessage(const QString& text, const QColor& color = QColor());
    void hideMessage();
    bool isMessageShown() const;
    int messageHeight() const;
    WynLabel* messageLabel() const;
    void setMessageStyle(int style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void isValidChanged(bool valid);
    void focusLost();
    void cancelPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
