#pragma once
// The one dialog through which long operations show their progress and offer a cancel button. Every
// operation may be called from any thread: off the GUI thread it re-invokes itself there, queued
// when it answers nothing, blocking when it answers a value. It has no texts of its own.

#include "core/progressview.h"

#include <wyndesktopapp/widgets/wyndialog.h>

#include <functional>
#include <memory>

class ProgressDialog : public WynDialog, public ProgressView {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);
    ~ProgressDialog() override;

    // The shared dialog, made on first use over the main window.
    static ProgressDialog* instance();

    Q_INVOKABLE void reset() override;
    Q_INVOKABLE int minimum();
    Q_INVOKABLE void setMinimum(int min);
    Q_INVOKABLE int maximum() override;
    Q_INVOKABLE void setMaximum(int max) override;
    Q_INVOKABLE void setRange(int min, int max) override;
    Q_INVOKABLE void setMessage(const QString& value) override;
    Q_INVOKABLE void setCancelButtonEnabled(bool canCancel) override;
    Q_INVOKABLE void setCancelButtonText(const QString& value) override;
    Q_INVOKABLE void startProgress() override;
    Q_INVOKABLE int visibilityTime();
    Q_INVOKABLE int value() override;
    Q_INVOKABLE void setValue(int val) override;
    Q_INVOKABLE void finishProgress(int minVisibilityTime) override;
    Q_INVOKABLE void finishProgress() { finishProgress(0); }
    Q_INVOKABLE bool wasCanceled() override;
    Q_INVOKABLE bool threadSafeIsVisible() override;
    Q_INVOKABLE void threadSafeSetWindowTitle(const QString& value) override;
    // Runs functor on the pool and waits, showing the dialog only when it is expected to last.
    Q_INVOKABLE bool runWithProgress(std::function<bool()> functor);

    void done(int result) override;

signals:
    void cancelClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void translateUi() override;

private:
    void cancel();
    class Private;
    struct Folded;
    // Off the GUI thread: change the last folded call when it is the last one posted, else post
    // a new one.
    void fold(const std::function<void(Folded&)>& change);
    Q_INVOKABLE void applyFolded();
    void showMessage(const QString& value);

    std::unique_ptr<Private> d;
};
