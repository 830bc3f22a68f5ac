#pragma once
// The state of a DocWrapper. Only the document's own code and its tests include this.

#include "docwrapper.h"
#include "sx/sxptr.h"

#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QFileInfo>
#include <QFuture>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <functional>

class DocEvents;
class ProgressView;
class ViewerEvents;

class AnnotsPrefetch;

class DocWrapper::Private {
public:
    explicit Private(DocWrapper* owner) : q(owner) {}

    static Private* get(DocWrapper* doc) { return doc->d.get(); }

    // The engine's page collection filled with blank pages; failureCode names what went wrong.
    bool createBlankDocument(const QPageLayout& layout, int pageCount, QString& failureCode);
    // The loading task, on a pool thread: opens fileInfo, reads the protection and checks the pages;
    // progress may be null. Ends with the document on the GUI thread, true when it is to be completed
    // there (not failed, refused or cancelled).
    bool load();
    // The load's steps, in order. Stopped ends the load with what the step showed (or nothing:
    // a cancel, a refused password); EngineFailed with the open failure shown by load.
    enum class LoadStep { Done, Stopped, EngineFailed };
    LoadStep openAndUnlock(QString& failure);
    // The pages the engine reads, total; a file with none is refused here.
    LoadStep countPages(unsigned& total, QString& failure);
    // The check of every page's content, into badPages.
    LoadStep checkPages(QString& failure);
    // After a check that found damaged pages, the document read again from the file.
    LoadStep reopenAfterCheck(QString& failure);
    // What the document holds of its file, and the annotations read ahead.
    void recordWhatWasRead(unsigned total);
    // On the GUI thread: the checks before any reading, then the pool task; false when the file
    // cannot be read (shown unless ahead).
    bool startLoad(bool ahead);
    // On the GUI thread: waits for the task behind the progress view and completes the document.
    void finishLoad(QObject* parent);
    // A load started ahead of its turn shows nothing (prompt or progress) until the GUI thread
    // comes to its file and gives it the shared progress view, caughtUp with what the reading has
    // reached when it began earlier. waitForTurn blocks the task until then; false when the load
    // was cancelled first.
    void giveTurn(ProgressView* progress, bool caughtUp);
    bool waitForTurn();
    bool turnGivenNow();
    ProgressView* turnProgress() const { return loadProgress.load(); }
    // Whether the document's protection is read without a prompt or a notice.
    bool hasNoProtection() const;
    // Tests only: called on the pool thread as a load begins, and on the GUI thread as it is completed.
    static inline std::function<void(DocWrapper*)> loadStartedForTest;
    static inline std::function<void(DocWrapper*)> finishLoadForTest;
    // A new engine document over fileInfo; failure names what went wrong.
    bool openInEngine(QString& failure);
    bool loadCancelRequested() const { return loadCanceled.load(); }
    // Between two stages of init: an opened file's companions are made on the GUI thread, which
    // serves its other events (not the user's) between them; then as loadCancelRequested.
    bool initStageDone();
    void makeConnections();

    // ExtractPages: the file holds the chosen pages only, and no bookmark into another one.
    enum WriteFlag { NoWriteFlag = 0, ResetModified = 1, ClearSecurity = 2, ExtractPages = 4 };
    using WriteFlags = QFlags<WriteFlag>;

    // On the GUI thread: runs writeToFile as one pool task behind the progress view. pages lists the
    // pages to keep (empty: all). error receives the failure's id and stays empty for a cancel.
    bool writeToFileWithProgress(const QString& path, WriteFlags flags, QString& error, QList<uint> pages);
    // On the pool thread: "<path>.tmp" is written and finished, then renamed over path, so that the
    // file at path is either the old one or the complete new one. progress may be null.
    // The user may write target, and chose to part its hard links; false (error empty when the
    // user cancelled) otherwise.
    bool mayReplace(const QString& target, QString& error) const;
    // The engine's write into writePath, in object streams again when the file came in them.
    bool engineWrite(const QString& writePath, const QVector<int>& pageFlags, bool* objectStreams, QString& error);
    // Pages the write found damaged: the user goes on, saves under another name (target), or cancels.
    bool acceptNewBadPages(QString* target);
    bool writeToFile(const QString& path, WriteFlags flags, QString& error, ProgressView* progress,
                     const QVector<int>& pageFlags);
    // What the pass over a written file works from. pageFlags are the open document's (PagesModel
    // flags, one per page); badPages, if set, receives the pages whose content could not be read.
    struct PostSaveRequest {
        QString path;
        WriteFlags flags;
        QString userPassword;
        QString ownerPassword;
        QVector<int> pageFlags;
        ProgressView* progress = nullptr;
        QSet<uint>* badPages = nullptr;
        // The form of the open document's file, for the pass's write.
        bool objectStreams = false;
    };
    // A step's answer: ok to go on, or stopped with the failure's id (empty for a cancel).
    struct PostSaveResult {
        bool ok = true;
        QString error;
        static PostSaveResult failed(const QString& id) { return {false, id}; }
        static PostSaveResult cancelled() { return {false, QString()}; }
    };
    // Reopens the written file, authenticates with the open document's passwords, drops what is
    // only marked deleted and writes it again in place.
    PostSaveResult doPostSaveActions(const PostSaveRequest& request);
    // Tests only: called on the pool thread with the engine's freshly written file, before the pass.
    static inline std::function<void(const QString& writtenPath)> afterEngineWriteForTest;
    bool saveCancelRequested(ProgressView* progress) const { return progress && saveCanceled.load(); }
    // The steps of the pass, in order; each stops it with a failed or cancelled result.
    struct PostSavePass;
    PostSaveResult openWrittenCopy(PostSavePass& pass);
    PostSaveResult unlockCopy(PostSavePass& pass);
    PostSaveResult readCopyPages(PostSavePass& pass);
    PostSaveResult collectRemovedItems(PostSavePass& pass);
    void collectRemovedObjects(PostSavePass& pass, int page);
    PostSaveResult removeMarkedObjects(PostSavePass& pass);
    PostSaveResult removeHiddenPages(PostSavePass& pass);
    PostSaveResult writeCopy(PostSavePass& pass);
    bool passCancelled(const PostSavePass& pass) const;
    // Engine page indexes where the last pass found removed objects; filled on the pool thread.
    QSet<uint> hiddenObjectPages;
    // The other name the user chose for a write whose pages could not all be processed; empty if none.
    QString redirectedTarget;
    // What the last write failed with, for the log and the tests.
    QString lastSaveError;
    // The file as the document last read or wrote it: a save over a file another program replaced or
    // changed since then asks first.
    struct DiskState {
        bool known = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const DiskState& o) const
        {
            return known == o.known && device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
        }
    };
    DiskState diskState;
    static DiskState diskStateOf(const QString& path);
    // Before a save over path: Saved to go on, Cancelled or OtherName as the user answered.
    SaveResult confirmOverwrite(const QString& path) const;
    // Off the GUI thread: posts the named repaint request there and answers true.
    bool postedToGuiThread(const char* method, bool pages, bool annots);
    void addPendingInvalidate(bool pages, bool annots);
    void onInvalidateViewerTimerTimeout();

    DocWrapper* q;
    QFileInfo fileInfo;
    QFileInfo tempFileInfo;
    bool valid = false;
    std::atomic_bool modified{false}; // engine events may set it from a worker thread
    // A mark set by engine changes that a claim may still withdraw (see claimEngineChanges).
    std::atomic_bool engineMarkOpen{false};
    bool engineMarkHeld = false;
    bool turnClaimed = false;
    bool turnEndPosted = false;
    void postTurnEnd();
    bool isNew = true;
    bool initialized = false;
    quint32 newDocNumber = 0;
    QString uuid;
    std::atomic_bool loadCanceled{false};
    QFuture<bool> loadTask;
    std::mutex turnMutex;
    std::condition_variable turnChanged;
    bool turnGiven = false;       // under turnMutex
    int checkTotal = 0;           // under turnMutex: the pages of the check, once known
    std::atomic<int> checkedPage{-1};
    std::atomic<ProgressView*> loadProgress{nullptr};
    std::atomic_bool saveCanceled{false};
    QSet<uint> badPages;
    // What the load read of the file: the pages its page tree counts (-1 unknown), and whether the
    // document holds less than the file (pages of the tree, or objects a repair lost). A save over
    // the file it was read from would lose the rest; readsOwnFile until it belongs to another file.
    int filePageCount = -1;
    int readPageCount = 0;
    bool fileIncomplete = false;
    // The engine mended the damaged file as it read it (a document that holds less is fileIncomplete).
    bool repaired = false;
    bool readsOwnFile = false;
    bool holdsLessThan(const QString& target) const;
    // Before a save over target: Saved to go on; when the document holds less than that file, the
    // user's answer, OtherName or Cancelled.
    SaveResult refuseIncompleteTarget(const QString& target) const;
    // After a save under another name (previous: the file before).
    void nowHoldsFile(const QFileInfo& previous);
    std::shared_ptr<AnnotsPrefetch> annotsPrefetch; // read by the load's task for the annotations model
    int checkTime = 0; // ms from the page check to the end of the second opening
    QSet<uint> saveBadPages;
    SX::ObjPtr<SX::PDF::IDocument> sxDocument;
    SX::ObjPtr<SX::Viewer::IViewableDocument> sxViewableDoc;
    SX::ObjPtr<SX::Viewer::IViewer> sxViewer;

    QPointer<AnnotsModel> annotsModel;
    QPointer<BookmarksModel> bookmarksModel;
    QPointer<PagesModel> pagesModel;
    QPointer<PagesProxyModel> pagesProxyModel;
    QPointer<QItemSelectionModel> pagesSelectionModel;
    QPointer<SearchModel> searchModel;
    QPointer<DocProperties> docProperties;
    QPointer<DocSecurity> docSecurity;
    QPointer<DocEvents> docEvents;
    QPointer<Mapper> mapper;
    QPointer<PrintHandler> printHandler;
    QPointer<ToolModesProvider> toolModesProvider;
    QPointer<UndoStack> undoStack;
    QPointer<ViewerConfig> viewerConfig;
    QPointer<ViewerEvents> viewerEvents;
    QPointer<ViewerHostWidget> viewerHostWidget;
    QPointer<ViewerNavigator> viewerNavigator;

    // The count last announced by pageCountChanged.
    unsigned announcedPageCount = 0;
    unsigned viewablePageCount() const;
    void announcePageCount();

    bool pendingInvalidatePages = false;
    bool pendingInvalidateAnnots = false;
    QTimer* invalidateTimer = nullptr;
    QTimer* clipboardTimer = nullptr;
};
