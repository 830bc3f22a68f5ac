#pragma once
// Toast notifications: small frameless windows in the bottom-right corner of the primary screen's
// available area, each new one stacked above those still visible. A toast slides up and fades in,
// stays for its duration (paused while the mouse is over it), and fades out; its link opens through
// the UI services and closes it, a click on its body runs the caller's handler and closes it. A toast
// that has faded out is closed and so deleted. GUI thread only.

#include <QObject>

#include <functional>
#include <memory>

class WynNotificationManager : public QObject {
    Q_OBJECT
public:
    explicit WynNotificationManager(QObject* parent = nullptr);
    // Closes the toasts still listed.
    ~WynNotificationManager() override;

    // Creates and shows a toast; returns its id. seconds <= 0: the system message duration. The
    // message is label text, links allowed.
    int showNotification(const QString& title, const QString& message, int seconds = 0);
    // Runs on a click on the toast's body, which then closes. Unknown ids are ignored.
    void setClickHandler(int id, std::function<void()> handler);

    // The user's message duration in ms, read once per run; 5000 where the system keeps none.
    static int systemMessageDuration();
    // Answers systemMessageDuration (in ms) in place of the system. For tests; null restores it.
    static void setSystemMessageDurationProvider(std::function<int()> provider);

    // The manager of the application's UI services object; null before that exists.
    static WynNotificationManager* instance();

    // Hover pauses a toast, a click on its body runs its handler. Consumes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;

    struct Notification;
    class Private;

private:
    std::unique_ptr<Private> d;
};
