#pragma once
// A read-only view of the program's windows for the acceptance tests, which drive the program with the
// X server's own mouse and keys and need to know where a control is and what it shows. Started only
// when WYN_UI_PROBE names a socket path; each connection gets one JSON description of every visible
// top-level window and its visible widgets, then the socket closes. It changes nothing in the program.

#include <QObject>
#include <QScopedPointer>

class WynUiProbe : public QObject {
    Q_OBJECT
public:
    // Listens on the path in WYN_UI_PROBE; without it, does nothing.
    explicit WynUiProbe(QObject* parent = nullptr);
    ~WynUiProbe() override;

    bool isListening() const;
    // The description sent to a client.
    static QByteArray describe();

private:
    struct Private;
    QScopedPointer<Private> d;
};
