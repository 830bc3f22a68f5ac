/*
 * Installs a Qt message handler for the lifetime of an object and appends what arrives to a
 * mutex-guarded list, which the readers copy and filter. Captured messages are not passed on to
 * the previous handler.
 */
#pragma once
// Collects the messages logged while it lives (category and text), for tests.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture()
    {
        // Set before the handler goes in, so that the first message already finds its target.
        s_active = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }

    QList<Message> messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    // Texts of one category, in order.
    QStringList texts(const QString& category) const
    {
        QStringList out;
        // Walks a copy, so the mutex is not held while filtering.
        for (const Message& m : messages())
            if (m.category == category)
                out << m.text;
        return out;
    }
    // Texts of the warnings, whatever their category, in order.
    QStringList warnings() const
    {
        QStringList out;
        for (const Message& m : messages())
            if (m.type == QtWarningMsg)
                out << m.text;
        return out;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (!s_active)
            return;
        QMutexLocker lock(&s_active->m_mutex);
        s_active->m_messages.append({type, QString::fromLatin1(context.category ? context.category : ""), text});
    }

    // Qt takes a plain function pointer without user data, so the static handler reaches the
    // object through this pointer.
    static inline LogCapture* s_active = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QList<Message> m_messages;
};
