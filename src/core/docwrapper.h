#pragma once
// One open PDF document: its file, identity and state, and the companions that belong to it.
// For now the document does not load or create anything in the engine: an open request checks the
// path and counts as loaded when it names a regular file with the suffix "pdf"; a blank document
// always succeeds. There is no engine document, viewer, security, model or undo stack yet; the
// tool-mode provider is the only companion.

#include <QFileInfo>
#include <QObject>
#include <QPageLayout>
#include <QSet>
#include <QString>

#include <memory>

class DocSecurity;
class QDebug;
class ToolModesProvider;

class DocWrapper : public QObject {
    Q_OBJECT
public:
    // A blank document; isValid tells whether it was made. An invalid one has scheduled its deletion.
    DocWrapper(const QPageLayout& layout, int pageCount, QObject* parent);
    // Opens the file; returns when the load has ended. The caller tests isValid and isCanceled.
    DocWrapper(const QString& path, QObject* parent);
    ~DocWrapper() override;

    void markInitialized();
    bool isInitialized() const;
    // Re-announces language-dependent texts after the interface language changed.
    void translateUi();

    bool isValid() const;
    bool isNew() const;
    bool isCanceled() const;
    const QFileInfo& fileInfo() const;
    QString uuid() const;
    // "New Document N" for a blank document, else the file name without its folder.
    QString tabTitle() const;
    QSet<uint> badPages() const;

    DocSecurity* docSecurity() const;
    ToolModesProvider* toolModesProvider() const;

signals:
    void lockStateChanged();
    void tabTitleChanged();
    void isModifiedChanged();

private:
    void init();

    class Private;
    std::unique_ptr<Private> d;
};

// "DocWrapper(<tab title>)", or "DocWrapper(null)".
QDebug operator<<(QDebug debug, const DocWrapper* doc);
