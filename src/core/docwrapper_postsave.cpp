// The pass over a freshly written file: the open document keeps removed pages for undo, the file
// must not.

#include "docwrapper.h"
#include "docwrapper_p.h"

#include "docproperties.h"
#include "models/pagesmodel.h"
#include "undocommands/contentcommands.h"
#include "shared/defaultsprovider.h"
#include "shared/logging.h"
#include "sx/sxexceptions.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"
#include "sx/sxutils.h"

#include <sx/sxcontent.h>

#include <sx/sxenums.h>

#include <wyndesktopapp/wynlogger.h>

#include <QDir>
#include <QFileInfo>

#include <initializer_list>
#include <string>

namespace {

// Authenticates the reopened copy as the open document was; a refused password is passed over,
// the copy then keeps what the other one gives.
void authenticate(SX::PDF::IPasswordSecurity* handler, const QString& userPassword, const QString& ownerPassword)
{
    handler->SetUserPassword(L"");
    handler->SetOwnerPassword(L"");
    // When no checker can be made, the passwords are set without being checked first. With a
    // checker, a password it refuses is not set, and the other one is still tried.
    SX::ObjPtr<SX::PDF::IPasswordChecker> checker(handler->CreatePasswordChecker());
    if (!userPassword.isEmpty()) {
        const std::wstring wide = userPassword.toStdWString();
        if (!checker || checker->Check(wide.c_str(), SX::password_user)) {
            const bool ok = handler->SetUserPassword(wide.c_str());
            qCInfo(lcDoc) << "Post-save: SetUserPassword( non-empty )" << (ok ? "OK" : "FAILED")
                          << ", FullControl:" << handler->get_FullControl() << ", Permissions:"
                          << handler->get_Permissions() << ")";
        }
    }
    if (!ownerPassword.isEmpty()) {
        const std::wstring wide = ownerPassword.toStdWString();
        if (!checker || checker->Check(wide.c_str(), SX::password_owner)) {
            const bool ok = handler->SetOwnerPassword(wide.c_str());
            qCInfo(lcDoc) << "Post-save: SetOwnerPassword( non-empty )" << (ok ? "OK" : "FAILED")
                          << ", FullControl:" << handler->get_FullControl() << ", Permissions:"
                          << handler->get_Permissions() << ")";
        }
    }
}

using Trunks = AbstractContentCommand::Trunks;

// The page an outline item leads to in the document, -1 when it leads to none (no destination, a
// web address, another file).
int outlinePage(SX::PDF::IOutlineItem* item)
{
    // A missing link item and a link that is not local both give -1. The callers' page set holds
    // indexes from 0 up, so -1 never matches and such an item stays.
    SX::ObjPtr<SX::ILinkItem> link(item->AsLinkItem());
    return link && link->get_IsLocal() ? int(link->get_PageIndex()) : -1;
}

// Takes the outline items below parent that lead to one of the pages out of the outline; the
// children of such an item move up into its place (and go too when they lead there as well). Items
// deeper than a reader could show are left as they are.
void dropOutlineItemsInto(SX::PDF::IOutlineItem* parent, const QSet<int>& pages, int depth)
{
    // The root's children are handled at depth 0, so 65 levels (0 to 64) are walked and a call
    // with depth 65 returns at once. This bounds the recursion for a deeply nested outline.
    if (depth > 64)
        return;
    SX::ObjPtr<SX::PDF::IOutlineItem> child(parent->get_FirstChild());
    while (child) {
        // The sibling is taken before child is touched: once child is removed from parent, it can
        // no longer lead to the next one.
        SX::ObjPtr<SX::PDF::IOutlineItem> next(parent->GetNextChild(child.get()));
        // The level below is cleaned first, so the children left to move up at this point have
        // already been tested. They are not visited again here, because next was chosen before
        // they moved.
        dropOutlineItemsInto(child.get(), pages, depth + 1);
        if (pages.contains(outlinePage(child.get()))) {
            // Each move takes the kid out of child, so get_FirstChild gives the following one
            // until none is left. Child has to be empty before RemoveChild, or bookmarks into kept
            // pages could go with it.
            while (SX::ObjPtr<SX::PDF::IOutlineItem> kid = child->get_FirstChild())
                kid->MoveTo(parent, child.get());
            parent->RemoveChild(child.get());
        }
        child = std::move(next);
    }
}

using Request = DocWrapper::Private::PostSaveRequest;
using Result = DocWrapper::Private::PostSaveResult;

// Authenticates the copy's password handler; the ClearSecurity flag then drops the protection,
// which makes the copy worth writing again.
Result unlockPasswordCopy(SX::PDF::IDocSecurity* security, const Request& request, bool& resave)
{
    QString code;
    // Only an exception from the engine fails this step. A missing handler or a refused password
    // does not: the copy then goes on with the access it has.
    if (!SX::guardedWithCode(QStringLiteral("Post-save authenticate"),
                             [&] {
                                 SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
                                 if (handler)
                                     authenticate(handler, request.userPassword, request.ownerPassword);
                             },
                             code))
        return Result::failed(QStringLiteral("SxUnlockFailed(%1)").arg(code));
    // Without the flag the protection stays and resave keeps its value, so unlocking alone does
    // not cause a second write.
    if (!request.flags.testFlag(DocWrapper::Private::ClearSecurity))
        return {};
    if (!SX::guarded(QStringLiteral("ChangeSecurity(doc_security_none)"), [&] { security->ChangeSecurity(SX::doc_security_none); }))
        return Result::failed(QStringLiteral("SecurityClearFailed"));
    // Set only once the change has succeeded. It makes doPostSaveActions write the copy even when
    // there is no page or object to drop; otherwise the file on disk would keep its protection.
    resave = true;
    qCInfo(lcDoc) << "Security cleared";
    return {};
}

} // namespace

// The written file reopened, and what the pass found in it to drop.
struct DocWrapper::Private::PostSavePass {
    explicit PostSavePass(const PostSaveRequest& r) : request(r) {}
    // The destructor releases the contents, so there is one pass for each run and the steps share
    // it by reference.
    PostSavePass(const PostSavePass&) = delete;
    PostSavePass& operator=(const PostSavePass&) = delete;
    // Held by reference, so the request must outlive the pass. writeToFile builds it inside the
    // call to doPostSaveActions, which keeps it alive until that call returns.
    const PostSaveRequest& request;
    // Filled by openWrittenCopy and used again by writeCopy, so the copy is written back over the
    // very file it was read from.
    std::wstring widePath;
    SX::ObjPtr<SX::PDF::IDocument> copy;
    // Not owned: it comes from copy and is usable only while copy is alive. It is null until
    // readCopyPages has run.
    SX::PDF::IPages* pages = nullptr;
    int count = 0;
    bool resave = false;
    // Page indexes in ascending order, as collectRemovedItems finds them. removeHiddenPages walks
    // the list from its end and depends on that order.
    QVector<unsigned> hidden;
    // The removed objects of all visited pages in one list. removeMarkedObjects empties it.
    Trunks deleted;
    // Kept until the write: the content carries its changes into the page.
    QVector<SX::SafePtr<SX::Content::IRichContent>> contents;
    ~PostSavePass()
    {
        // A destructor's body runs before the members are destroyed, so the contents are released
        // while copy still exists. This also covers a pass that ended early with a failure or a
        // cancel.
        for (auto& c : contents)
            c.release();
    }
};

// Works in two halves that share one PostSavePass. The first opens and unlocks the copy and notes
// what has to go; the second removes it and writes. The file at request.path is not rewritten
// before writeCopy, the last step, so an earlier failure or cancel leaves the engine's first write
// there for writeToFile to remove.
DocWrapper::Private::PostSaveResult DocWrapper::Private::doPostSaveActions(const PostSaveRequest& request)
{
    TraceLogger trace(QStringLiteral("doPostSaveActions(%1)").arg(request.path), "DocWrapper::Private::doPostSaveActions",
                      lcDoc(), QtInfoMsg);
    using Step = PostSaveResult (Private::*)(PostSavePass&);
    PostSavePass pass(request);
    // The first result that is not ok ends the row and is handed on unchanged, so a cancel keeps
    // its empty error. Later steps may therefore rely on what earlier ones stored in pass.
    const auto run = [this, &pass](std::initializer_list<Step> steps) {
        for (const Step step : steps) {
            const PostSaveResult result = (this->*step)(pass);
            if (!result.ok)
                return result;
        }
        return PostSaveResult{};
    };
    const PostSaveResult read = run({&Private::openWrittenCopy, &Private::unlockCopy, &Private::readCopyPages, &Private::collectRemovedItems});
    if (!read.ok)
        return read;
    // With page flags {0, 0, 0} and no ClearSecurity all three tests hold, and the engine's first
    // write is the final file. That is enough for the packing too: engineWrite holds object
    // streams back only when a page is hidden, and then hidden is not empty here.
    if (!pass.resave && pass.hidden.isEmpty() && pass.deleted.isEmpty()) {
        qCInfo(lcDoc) << "Post-save: no temporary objects found, no need o resave, just return true";
        return {};
    }
    return run({&Private::removeMarkedObjects, &Private::removeHiddenPages, &Private::writeCopy});
}

DocWrapper::Private::PostSaveResult DocWrapper::Private::openWrittenCopy(PostSavePass& pass)
{
    const QString& path = pass.request.path;
    if (!QFileInfo::exists(path))
        return PostSaveResult::failed(QStringLiteral("PostSavePathNotFound"));
    pass.widePath = QDir::toNativeSeparators(path).toStdWString();
    SX::IFactory* factory = SX::sdkFactory();
    QString code;
    // The conditions are tried in order, and each needs the one before it. A null factory or a
    // null document leaves code empty, which is reported as SxNullException; an engine error is
    // reported with its own code.
    if (!factory ||
        !SX::guardedWithCode(QStringLiteral("sdkFactory()->CreateDocument()"), [&] { pass.copy = factory->CreateDocument(); },
                             code) ||
        !pass.copy ||
        !SX::guardedWithCode(QStringLiteral("copy->Open(%1)").arg(path), [&] { pass.copy->Open(pass.widePath.c_str(), 0); }, code))
        return PostSaveResult::failed(
            QStringLiteral("OpenFileCopyFailed(%1)").arg(code.isEmpty() ? QStringLiteral("SxNullException") : code));
    // A cancel is noticed only between engine calls, so it is asked for after the opening. Its
    // empty error is what resultOf later turns into Cancelled instead of Failed.
    return passCancelled(pass) ? PostSaveResult::cancelled() : PostSaveResult{};
}

DocWrapper::Private::PostSaveResult DocWrapper::Private::unlockCopy(PostSavePass& pass)
{
    // Starts as unprotected, so a copy without properties or without a security object passes
    // through like one with no protection.
    int securityType = SX::doc_security_none;
    SX::PDF::IDocSecurity* security = nullptr;
    QString code;
    if (!SX::guardedWithCode(QStringLiteral("Post-save security"),
                             [&] {
                                 SX::PDF::IDocProperties* properties = pass.copy->get_Properties();
                                 security = properties ? properties->get_Security() : nullptr;
                                 securityType = security ? security->get_Type() : int(SX::doc_security_none);
                             },
                             code))
        return PostSaveResult::failed(QStringLiteral("SxUnlockFailed(%1)").arg(code));
    if (securityType == SX::doc_security_none) {
        qCInfo(lcDoc) << "Post-save: no security";
    } else if (securityType != SX::doc_security_password) {
        // The request carries two passwords and nothing else to unlock with, so any other kind of
        // protection ends the pass. The type's number goes into the error.
        return PostSaveResult::failed(QStringLiteral("UnsupportedSecurityType(%1)").arg(securityType));
    } else {
        const PostSaveResult unlocked = unlockPasswordCopy(security, pass.request, pass.resave);
        if (!unlocked.ok)
            return unlocked;
    }
    return passCancelled(pass) ? PostSaveResult::cancelled() : PostSaveResult{};
}

DocWrapper::Private::PostSaveResult DocWrapper::Private::readCopyPages(PostSavePass& pass)
{
    SX::PDF::IDocument* copy = pass.copy.get();
    pass.pages = SX::guarded(QStringLiteral("copy->get_Pages()"), [&] { return copy->get_Pages(); }, nullptr);
    if (!pass.pages)
        return PostSaveResult::failed(QStringLiteral("SxPagesFailed"));
    SX::PDF::IPages* pages = pass.pages;
    // The fallback is -1, not 0, so that a failed call is told apart from a document that really
    // has no pages.
    pass.count = SX::guarded(QStringLiteral("sxPages->get_Count()"), [&] { return int(pages->get_Count()); }, -1);
    if (pass.count < 0)
        return PostSaveResult::failed(QStringLiteral("SxPagesCountFailed"));
    // The flags describe the open document's pages: another count means another file.
    if (pass.count != pass.request.pageFlags.size())
        return PostSaveResult::failed(QStringLiteral("PagesFlagsCountFailed"));
    qCInfo(lcDoc) << "Post-save: pages  count before processing:" << pass.count;
    return {};
}

// Sorts the pages by their flags; a page with neither flag is not opened at all. Hidden is tested
// first: a page 2 that is both hidden and modified only adds 2 to hidden, since its objects go
// with the page.
DocWrapper::Private::PostSaveResult DocWrapper::Private::collectRemovedItems(PostSavePass& pass)
{
    for (int i = 0; i < pass.count; ++i) {
        if (passCancelled(pass))
            return PostSaveResult::cancelled();
        const int pageFlags = pass.request.pageFlags.at(i);
        if (pageFlags & PagesModel::IsHidden)
            pass.hidden << unsigned(i);
        else if (pageFlags & PagesModel::HasModifiedContent)
            collectRemovedObjects(pass, i);
    }
    return {};
}

// Returns nothing because one unreadable page does not stop the pass. A page whose content cannot
// be read is reported through badPages, about which writeToFile then asks the user before the
// target is replaced.
void DocWrapper::Private::collectRemovedObjects(PostSavePass& pass, int i)
{
    if (!SX::Utils::getSxPage(pass.copy, unsigned(i))) {
        qCWarning(lcDoc) << "Post-save: getSxPage failed for page" << i << "pages count" << pass.count;
        return;
    }
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(pass.copy, unsigned(i), "Post-save");
    if (!content) {
        qCWarning(lcDoc) << "Post-save: getSxRichContent failed for page" << i << "pages count" << pass.count;
        if (pass.request.badPages)
            pass.request.badPages->insert(unsigned(i));
        return;
    }
    qCInfo(lcDoc) << "Post-save: get rid of deleted objects on page" << i << "pages count" << pass.count;
    // The list already holds the finds of earlier pages, so only its growth tells about this one:
    // from 3 to 5 means two removed objects here, from 3 to 3 means none.
    const int before = pass.deleted.size();
    // Removed objects come back from the written file with their removal flag.
    SX::guarded(QStringLiteral("collectHiddenObjects(%1)").arg(i),
                [&] { AbstractContentCommand::collectHiddenObjects(content->get_Objects(), pass.deleted); });
    // The open document keeps them for undo: the page has to be visited on the next save too.
    if (pass.deleted.size() > before) {
        // The index also fits the open document, since the page counts were found equal and no
        // page has been removed yet. writeToFileWithProgress reads this set and leaves
        // HasModifiedContent on these pages.
        hiddenObjectPages.insert(unsigned(i));
        pass.contents.append(content);
    }
    // Ends this method's own hold on the content. For a page with removed objects the entry in
    // pass.contents remains until the pass is destroyed.
    content.release();
}

DocWrapper::Private::PostSaveResult DocWrapper::Private::removeMarkedObjects(PostSavePass& pass)
{
    qCInfo(lcDoc) << "Post-save: there are" << pass.deleted.size() << "temporary objects. Try remove it";
    for (int k = pass.deleted.size() - 1; k >= 0; --k) {
        if (passCancelled(pass))
            return PostSaveResult::cancelled();
        SX::Content::IObjectTrunk* trunk = pass.deleted.at(k).get();
        // The index is looked up right before each removal, because an earlier removal from the
        // same collection may have shifted it. An object that no longer exists, or has no parent,
        // is passed over without a warning.
        if (!SX::guarded(QStringLiteral("sxRichCollection->Remove()"), [trunk] {
                SX::Content::IRichObject* object = trunk->Exists() ? trunk->GetTargetObject() : nullptr;
                SX::Content::IRichObjectCollection* parent = object ? object->get_Parent() : nullptr;
                const int index = parent ? parent->IndexOf(object) : -1;
                if (index != -1)
                    parent->Remove(unsigned(index));
            }))
            qCWarning(lcDoc) << "Post-save: sxRichCollection->Remove() failed!";
    }
    // The trunks are no longer needed, but pass.contents stays filled, as the changed pages have
    // yet to be written.
    pass.deleted.clear();
    return {};
}

DocWrapper::Private::PostSaveResult DocWrapper::Private::removeHiddenPages(PostSavePass& pass)
{
    qCInfo(lcDoc) << "Post-save: there are" << pass.hidden.size() << "temporary pages. Try remove it";
    SX::PDF::IPages* pages = pass.pages;
    // An extract keeps no bookmark into a page it does not hold: such a bookmark would lead nowhere.
    if (pass.request.flags.testFlag(ExtractPages) && !pass.hidden.isEmpty()) {
        // The bookmarks have to be dropped before the pages: both the set and the items' page
        // indexes count the pages as they are now, and removing a page would shift them.
        QSet<int> gone;
        for (unsigned index : qAsConst(pass.hidden))
            gone.insert(int(index));
        SX::PDF::IDocument* copy = pass.copy.get();
        if (!SX::guarded(QStringLiteral("Post-save: drop outline items into removed pages"), [copy, &gone] {
                // A copy without an outline has no root and nothing to drop. The root itself is
                // not tested, only the items below it.
                SX::ObjPtr<SX::PDF::IOutlineItem> root(copy->get_OutlineRoot());
                if (root)
                    dropOutlineItemsInto(root.get(), gone, 0);
            }))
            qCWarning(lcDoc) << "Post-save: outline items into removed pages stay";
    }
    // From the highest index down: the lower indexes stay valid.
    for (int k = pass.hidden.size() - 1; k >= 0; --k) {
        if (passCancelled(pass))
            return PostSaveResult::cancelled();
        // With hidden pages 1 and 4, page 4 goes first and then page 1. The other way round, the
        // old page 4 would have become page 3 and Remove(4) would hit its neighbour.
        const unsigned index = pass.hidden.at(k);
        if (!SX::guarded(QStringLiteral("sxPages->Remove(%1)").arg(index), [&] { pages->Remove(index); }))
            qCWarning(lcDoc) << "Post-save: sxPages->Remove() failed!";
    }
    return {};
}

DocWrapper::Private::PostSaveResult DocWrapper::Private::writeCopy(PostSavePass& pass)
{
    qCInfo(lcDoc) << "Post-save: write post-save changes";
    SX::PDF::IDocument* copy = pass.copy.get();
    SX::PDF::IDocProperties* properties =
        SX::guarded(QStringLiteral("copy->get_Properties()"), [&] { return copy->get_Properties(); }, nullptr);
    if (!DocProperties::setApplication(properties, DefaultsProvider::creator()))
        qCWarning(lcDoc) << "docProperties::setApplication() Failed!";
    // The copy was read from the first write, which left the packing to this one.
    const bool objectStreams = pass.request.objectStreams;
    // The value is the one engineWrite read from the open document before it changed the options.
    // For a file that came in object streams and has a hidden page, the first write used false and
    // this one uses true.
    SX::guarded(QStringLiteral("copy set_ObjectStreams()"), [properties, objectStreams] {
        if (SX::PDF::ISaveOptions* options = properties ? properties->get_SaveOptions() : nullptr)
            options->set_ObjectStreams(objectStreams);
    });
    QString code;
    // Writes over the file the copy was opened from, which is still the temporary one; the user's
    // target is replaced later by writeToFile. On failure the error goes back there and the
    // temporary file is removed.
    if (!SX::guardedWithCode(QStringLiteral("SX::PDF::IDocument::SaveAsFile(%1)").arg(pass.request.path),
                             [&] { copy->SaveAsFile(pass.widePath.c_str()); }, code))
        return PostSaveResult::failed(QStringLiteral("SxPostSaveFailed(%1)").arg(code));
    qCInfo(lcDoc) << "Post-save: write to file OK";
    return {};
}

// Without a progress view there is nothing to cancel with, so this stays false whatever
// saveCanceled holds.
bool DocWrapper::Private::passCancelled(const PostSavePass& pass) const
{
    return saveCancelRequested(pass.request.progress);
}
