#pragma once
// Cut, Copy and Paste follow the keyboard focus: the provider points at the focused object's
// clipboard interface, relays its three abilities to the action enabling and forwards the three
// commands to it. Objects that take part implement AbstractClipboardAwareObject; plain Qt text
// fields are served by a wrapper the provider makes on the fly. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class AbstractClipboardAwareObject {
public:
    virtual ~AbstractClipboardAwareObject();

    virtual void cut() = 0;
    virtual void copy() const = 0;
    virtual void paste() = 0;
    // Recomputes the three abilities from the object's own state and stores them.
    virtual void updateClipboardActions() = 0;
    // Names the object in diagnostics.
    virtual QString clipboardContextText() const = 0;

    // Stores the abilities; any change is announced through the application's provider.
    void setClipboardState(bool canCut, bool canCopy, bool canPaste);
    bool canCut() const { return m_canCut; }
    bool canCopy() const { return m_canCopy; }
    bool canPaste() const { return m_canPaste; }

private:
    bool m_canCut = false;
    bool m_canCopy = false;
    bool m_canPaste = false;
};

class ClipboardProvider : public QObject {
    Q_OBJECT
public:
    explicit ClipboardProvider(QObject* parent = nullptr);
    ~ClipboardProvider() override;

    // The provider the application made (the first one alive); null before.
    static ClipboardProvider* instance();

    bool canCut() const;
    bool canCopy() const;
    bool canPaste() const;
    // Ignored without a focused object or when its ability is off.
    void cut();
    void copy();
    void paste();

    // Null when the focus widget takes no part.
    AbstractClipboardAwareObject* currentObject() const { return m_current; }

signals:
    void stateChanged();

private:
    friend class AbstractClipboardAwareObject;
    void onFocusChanged(QWidget* old, QWidget* now);
    void onClipboardDataChanged();
    // A dying object stops being current before Qt moves the focus away from it.
    void forget(AbstractClipboardAwareObject* object);

    AbstractClipboardAwareObject* m_current = nullptr;
};

// Serves a QLineEdit, the editor of a QAbstractSpinBox, a QPlainTextEdit or a QTextEdit.
class ClipboardAwareQWidgetWrapper : public QObject, public AbstractClipboardAwareObject {
    Q_OBJECT
public:
    ClipboardAwareQWidgetWrapper(QWidget* widget, QObject* parent);

    // Whether the wrapper can serve the widget.
    static bool serves(QWidget* widget);

    void cut() override;
    void copy() const override;
    void paste() override;
    QString clipboardContextText() const override;

public slots:
    void updateClipboardActions() override;

private:
    friend class ClipboardProvider;
    // A wrapper on its way out stops listening, so that its field no longer announces anything.
    void detach();

    QPointer<QWidget> m_widget;
};
