#pragma once
// WynLabel: a QLabel that lays out and paints its own text, plain or rich, with word wrap, an
// adjustable line height and eliding of the last line that fits; its height always fits the text
// at its current width. A line feed becomes "<br>", which makes the text rich: callers escape
// outside text (file names, document titles) with QString::toHtmlEscaped before building it.
// WynIconLabel: one framework icon with an alignment, an optional size and an optional tint.

#include "painting/wynicon.h"
#include "widgets/wynwidget.h"

#include <QLabel>

#include <memory>

class WynLabel : public QLabel {
public:
    explicit WynLabel(QWidget* parent = nullptr);
    ~WynLabel() override;

    void setText(const QString& text);
    QString text() const;
    void clear();

    // Active text colour; the disabled one is derived from it.
    void setColor(const QColor& color);
    QColor color() const;
    QColor disabledColor() const;

    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const;
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const;
    void setWordWrap(bool on);
    bool wordWrap() const;
    // Percent of the font's line spacing; 100 is the font's own.
    void setLineHeight(int percent);
    int lineHeight() const;
    // Lower bounds of the size hint.
    void setMinimumHintWidth(int width);
    void setMinimumHintHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

class WynIconLabel : public WynWidget {
public:
    explicit WynIconLabel(QWidget* parent = nullptr);
    WynIconLabel(const QString& iconName, QWidget* parent = nullptr);
    WynIconLabel(const char* iconName, QWidget* parent = nullptr);
    ~WynIconLabel() override;

    void setIcon(const QString& iconName);
    void setIcon(const char* iconName);
    void setIcon(const WynIcon& icon);
    WynIcon icon() const { return m_icon; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    // Invalid: the icon's natural size.
    void setIconSize(const QSize& size);
    QSize iconSize() const { return m_iconSize; }
    // Invalid: the icon's own colours.
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WynIcon m_icon;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QColor m_color;
    QSize m_iconSize;
};
