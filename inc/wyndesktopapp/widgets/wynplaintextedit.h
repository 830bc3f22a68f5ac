#pragma once
// The framework's multi-line text field: QPlainTextEdit without Qt's frame; the frame painter draws
// frame and background for the interaction state, padding is a style-sheet padding, and the
// scroll bars sit just inside the painted border.

#include "painting/wynframepainter.h"

#include <QMargins>
#include <QPlainTextEdit>

class QScrollBar;

class WynPlainTextEdit : public QPlainTextEdit, public WynFramePainter {
    Q_OBJECT
public:
    explicit WynPlainTextEdit(QWidget* parent = nullptr);
    ~WynPlainTextEdit() override;

    // Leaves cursor and undo history alone when the text is already there.
    virtual void setText(const QString& text);
    virtual void setTextSilently(const QString& text);

    void setPadding(const QMargins& padding);
    QMargins padding() const { return m_padding; }
    void setTextColor(const QColor& color);
    QColor textColor() const;
    // The new bars get the same menu style and placement as the built-in ones.
    void setHorizontalScrollBar(QScrollBar* scrollBar);
    void setVerticalScrollBar(QScrollBar* scrollBar);

signals:
    void plainTextChanged(const QString& plainText);
    void focusLost();

protected:
    bool event(QEvent* event) override;

private:
    void watchScrollBar(QScrollBar* scrollBar);
    void placeScrollBars();

    QMargins m_padding;
};
