#pragma once
// A concrete UI services object for tests, and a scope that answers every box and file dialog
// through the UI seams instead of a real click. Each hook runs on the GUI thread.

#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynmessagebox.h>
#include <wyndesktopapp/wynui.h>

#include <QLabel>
#include <QTextDocument>
#include <QThread>

#include <functional>

class TestUi : public WynUi {
    Q_OBJECT
public:
    using WynUi::WynUi;

    WynWindow::ShadowRendererType defaultShadowRendererType() const override { return defaultRenderer; }
    void showUpdateAvailable(const QString&, const QString&, const QString&) override {}
    WynWindow* createMainWindow() override
    {
        ++createCalls;
        return makeWindow ? new WynWindow : nullptr;
    }

    bool makeWindow = true;
    int createCalls = 0;
    WynWindow::ShadowRendererType defaultRenderer = WynWindow::DWM_API;
};

// What one box showed when it was answered.
struct ShownBox {
    QString title;
    QString text;      // as the label shows it
    QString richText;  // the label's own text
    QString icon;
    QThread* thread = nullptr;
};

// The characters a label shows for its text.
inline QString shownText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

class BoxAnswers {
public:
    // answer(box) returns the button number; null answers 0 (closed without a button).
    explicit BoxAnswers(std::function<int(WynMessageBox*)> answer = nullptr)
    {
        WynUi::setDialogExecHook([this, answer](WynMessageBox* box) {
            ShownBox shown;
            shown.title = box->windowTitle();
            shown.text = shownText(box->label());
            shown.richText = box->label()->text();
            shown.thread = QThread::currentThread();
            if (auto* icon = dynamic_cast<WynIconLabel*>(box->findChild<WynWidget*>(QStringLiteral("IconLabel"))))
                shown.icon = icon->icon().path();
            boxes.append(shown);
            return answer ? answer(box) : 0;
        });
    }
    ~BoxAnswers() { WynUi::setDialogExecHook(nullptr); }

    QList<ShownBox> boxes;
};
