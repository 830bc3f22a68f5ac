#pragma once
// One open PDF document: the engine document, its viewer and every per-document companion. A blank
// document is complete when its constructor returns; isValid tells whether that succeeded.

#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QAbstractItemModel;
class QDebug;
class QItemSelectionModel;
class QPageLayout;
class QRectF;
class QThread;
class QUndoStack;

namespace SX {
struct ILinkItem;
namespace PDF {
struct IDocument;
struct IAnnots;
struct IAnnot;
struct IOutlineItem;
} // namespace PDF
namespace Content {
struct IRichContent;
struct IObjectTrunk;
} // namespace Content
namespace Graphics {
struct IRegion;
} // namespace Graphics
namespace Viewer {
struct IViewer;
struct IViewableDocument;
} // namespace Viewer
} // namespace SX

class AnnotsModel;
class BookmarksModel;
class DocProperties;
class DocSecurity;
class Mapper;
class PagesModel;
class PrintHandler;
class PagesProxyModel;
class SearchModel;
class ToolModesProvider;
class UndoStack;
class ViewerConfig;
class ViewerHostWidget;
class ViewerNavigator;

class DocWrapper : public QObject {
    Q_OBJECT
public:
    // A cancelled save is no success: a close waiting on it must stop. OtherName: nothing was written,
    // the user chose to save under another name instead.
    enum class SaveResult { Saved, Failed, Cancelled, OtherName };

    // A blank document of pageCount pages of the layout's size in whole points, titled
    // "New Document N" with N never reused in the run. An invalid one has scheduled its deletion.
    DocWrapper(const QPageLayout& layout, int pageCount, QObject* parent);
    // Opens the file; afterwards isValid and isCanceled tell the outcome.
    DocWrapper(const QString& path, QObject* parent);
    // Begins reading path on a pool thread as the constructor does, but shows nothing (no prompt,
    // no progress) before finishOpen: the files of one request then read side by side while their
    // prompts and tabs keep the request's order. Null for a path that is no PDF file: the
    // constructor opens that one, with its error.
    static DocWrapper* openAhead(const QString& path);
    // On the GUI thread: completes an openAhead as the constructor ends, prompts included.
    void finishOpen(QObject* parent);
    // On the GUI thread: stops an openAhead that is not to be finished and waits for its reading;
    // the document is then to be deleted.
    void cancelOpen();
    ~DocWrapper() override;

    // Creates the engine viewer binding and the companions; stops early once the load is cancelled.
    void init();
    // Logs "Global init done" and remembers it.
    void markInitialized();
    bool isInitialized() const;
    void translateUi();

    bool isValid() const;
    bool isNew() const;
    // The modified mark, or an undo stack that is not clean.
    bool isModified() const;
    bool isCanceled() const;
    // Sets the modified mark; announces only the first change.
    void setModified();
    // The engine changed the document outside an undo command: the mark, unless the change is
    // claimed in the same turn of the GUI thread's event loop, before or after it.
    void engineChanged();
    // The engine changes of this turn, and the held ones, are accounted for: the undo stack recorded
    // them (the viewer's own edits are recorded around the change they make), they follow from what
    // it recorded, or they were taken back. A mark they set is withdrawn.
    void claimEngineChanges();
    // The engine changes of this turn belong to an object the viewer has not finished (a new
    // typewriter, recorded by its first key or removed untouched): the mark they set stays open
    // past the turn, until a claim or any other setting of the mark.
    void holdEngineChanges();

    const QFileInfo& fileInfo() const;
    QString uuid() const;
    QString tabTitle() const;
    QSet<uint> badPages() const;
    // The pages the file's page tree counted when it was read: more than pageCount when some did
    // not read; -1 when unknown.
    int filePageCount() const;
    // The file was damaged and mended as it was read, with nothing of it lost.
    bool wasRepaired() const;
    bool isBadPage(unsigned page) const;
    unsigned pageCount() const;
    unsigned currentPage() const;

    // Borrowed engine objects: no reference is added.
    SX::PDF::IDocument* sxPdfDocument() const;
    SX::Viewer::IViewableDocument* sxViewableDoc() const;
    SX::Viewer::IViewer* sxViewer() const;
    // Null for page -1 or beyond the last page; the collection as the engine hands it out.
    SX::PDF::IAnnots* sxAnnots(unsigned page) const;
    // One reference for the caller; null for a page whose content cannot be read. caller names the
    // asker in the log.
    SX::Content::IRichContent* sxRichContent(unsigned page, const char* caller) const;

    QAbstractItemModel* annotsModel() const;
    BookmarksModel* bookmarksModel() const;
    PagesModel* pagesModel() const;
    PagesProxyModel* pagesProxyModel() const;
    QItemSelectionModel* pagesSelectionModel() const;
    SearchModel* searchModel() const;
    DocProperties* docProperties() const;
    DocSecurity* docSecurity() const;
    Mapper* mapper() const;
    ToolModesProvider* toolModesProvider() const;
    UndoStack* undoStack() const;
    QUndoStack* qUndoStack() const;
    ViewerConfig* viewerConfig() const;
    ViewerHostWidget* viewerHostWidget() const;
    ViewerNavigator* viewerNavigator() const;

    // Forwarders to the companions; nothing happens without them.
    void gotoPage(unsigned page);
    void gotoRect(unsigned page, const QRectF& rect);
    void gotoRegion(unsigned page, SX::Graphics::IRegion* region);
    void clearMarkedRegion();
    void gotoPdfOutline(SX::PDF::IOutlineItem* item);
    void gotoLink(SX::ILinkItem* link);
    void switchToSelectAnnotsMode(int page, SX::PDF::IAnnot* annot);
    void switchToSelectContentMode(unsigned page, SX::Content::IObjectTrunk* object);
    void print();

    // Writes the document over its own file, or to path; on success the document counts as saved
    // (and after saveAs belongs to path). A failure has been shown with its error id.
    SaveResult save();
    SaveResult saveAs(const QString& path);
    // Writes the given pages (0-based, any order; empty: all) in document order to a new file; the
    // open document is left as it was. Refused onto the document's own file.
    SaveResult extractPages(const QString& path, QList<uint> pages);
    // Writes a copy to path, without passwords and permissions when removeSecurity is set; the document's
    // file, modified mark and undo stack stay as they were. Shows nothing; false also when cancelled.
    bool saveTemporaryFile(const QString& path, bool removeSecurity);

    // This document was opened from a copy of source with other pages appended: it takes over
    // source's file, title and thumbnails, moves the appended pages to insertIndex (at most the
    // end), shows and selects them and counts as modified. False when nothing was appended.
    bool initAfterAppend(const DocWrapper* source, unsigned insertIndex);

    // Moves the document (and its children) to thread, performed by the thread that owns it now.
    void moveToThreadSafely(QThread* thread);

    // Callable from any thread. Requests of one event-loop pass become one engine repaint with the
    // flags OR-ed; the immediate form repaints at once with whatever is pending.
    Q_INVOKABLE void invalidateViewer(bool pages, bool annots);
    Q_INVOKABLE void invalidateViewerImmediately(bool pages, bool annots);

    class Private;

signals:
    void currentPageChanged(unsigned page);
    void pageCountChanged(unsigned pageCount);
    void lockStateChanged();
    void tabTitleChanged();
    void isModifiedChanged();

private:
    struct AheadTag {};
    DocWrapper(const QString& path, AheadTag);
    Q_INVOKABLE void moveToThreadInvokableHelper(QThread* newThread);
    Q_INVOKABLE void createViewerHostWidget();

    std::unique_ptr<Private> d;
};

// "DocWrapper(<tab title>)", or "DocWrapper(null)".
QDebug operator<<(QDebug debug, const DocWrapper* doc);
