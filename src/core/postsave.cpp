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

#include <string>

namespace {

// Authenticates the reopened copy as the open document was; a refused password is passed over,
// the copy then keeps what the other one gives.
void authenticate(SX::PDF::IPasswordSecurity* handler, const QString& userPassword, const QString& ownerPassword)
{
    handler->SetUserPassword(L"");
    handler->SetOwnerPassword(L"");
    SX::ObjPtr<SX::PDF::IPasswordChecker> checker(handler->CreatePasswordChecker());
    if (!userPassword.isEmpty()) {
        const std::wstring wide = userPassword.toStdWString();
        // Without a checker the password is tried directly; with one, only a password it accepts
        // is set. The two passwords are handled independently, so a refused user password does not
        // keep the owner password from being tried.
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

} // namespace

// Reopens the written file as a separate copy, unlocks it, takes out hidden pages and removed
// objects, and saves it over the same path. The write is skipped when there is nothing to take out
// and no security was cleared. A failure returns false with error set; a cancel returns false and
// leaves error as it was. pageFlags needs one entry for each page of the file, in page order.
// Pages whose content cannot be read go into saveBadPages and do not make the call fail.
bool DocWrapper::Private::doPostSaveActions(const QString& path, WriteFlags flags, QString& error,
                                            const QString& userPassword, const QString& ownerPassword,
                                            QSet<uint>& saveBadPages, ProgressView* progress,
                                            const QVector<int>& pageFlags)
{
    TraceLogger trace(QStringLiteral("doPostSaveActions(%1)").arg(path), "DocWrapper::Private::doPostSaveActions",
                      lcDoc(), QtInfoMsg);
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("PostSavePathNotFound");
        return false;
    }
    const std::wstring widePath = QDir::toNativeSeparators(path).toStdWString();
    SX::IFactory* factory = SX::sdkFactory();
    SX::ObjPtr<SX::PDF::IDocument> copy;
    QString code;
    // The conditions run in order, so Open() is reached only with a created copy. A failure that
    // brings no engine code, such as a null factory or copy, is reported as SxNullException.
    if (!factory ||
        !SX::guardedWithCode(QStringLiteral("sdkFactory()->CreateDocument()"), [&] { copy = factory->CreateDocument(); },
                             code) ||
        !copy ||
        !SX::guardedWithCode(QStringLiteral("copy->Open(%1)").arg(path), [&] { copy->Open(widePath.c_str(), 0); }, code)) {
        error = QStringLiteral("OpenFileCopyFailed(%1)").arg(code.isEmpty() ? QStringLiteral("SxNullException") : code);
        return false;
    }
    if (saveCancelRequested(progress))
        return false;

    bool resave = false;
    int securityType = SX::doc_security_none;
    SX::PDF::IDocSecurity* security = nullptr;
    if (!SX::guardedWithCode(QStringLiteral("Post-save security"),
                             [&] {
                                 SX::PDF::IDocProperties* properties = copy->get_Properties();
                                 security = properties ? properties->get_Security() : nullptr;
                                 // A copy without properties or without a security object counts
                                 // as unsecured.
                                 securityType = security ? security->get_Type() : int(SX::doc_security_none);
                             },
                             code)) {
        error = QStringLiteral("SxUnlockFailed(%1)").arg(code);
        return false;
    }
    // Password security is the one kind that can be unlocked here; any other kind ends the pass
    // before the copy is changed.
    if (securityType == SX::doc_security_none) {
        qCInfo(lcDoc) << "Post-save: no security";
    } else if (securityType != SX::doc_security_password) {
        error = QStringLiteral("UnsupportedSecurityType(%1)").arg(securityType);
        return false;
    } else {
        if (!SX::guardedWithCode(QStringLiteral("Post-save authenticate"),
                                 [&] {
                                     // Neither a missing handler nor a refused password is an
                                     // error at this point; only a failed engine call is.
                                     SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
                                     if (handler)
                                         authenticate(handler, userPassword, ownerPassword);
                                 },
                                 code)) {
            error = QStringLiteral("SxUnlockFailed(%1)").arg(code);
            return false;
        }
        if (flags.testFlag(ClearSecurity)) {
            if (!SX::guarded(QStringLiteral("ChangeSecurity(doc_security_none)"),
                             [&] { security->ChangeSecurity(SX::doc_security_none); })) {
                error = QStringLiteral("SecurityClearFailed");
                return false;
            }
            // Keeps the early return below from skipping the write when security was cleared but
            // no page or object has to go.
            resave = true;
            qCInfo(lcDoc) << "Security cleared";
        }
    }
    if (saveCancelRequested(progress))
        return false;

    SX::PDF::IPages* pages = SX::guarded(QStringLiteral("copy->get_Pages()"), [&] { return copy->get_Pages(); }, nullptr);
    if (!pages) {
        error = QStringLiteral("SxPagesFailed");
        return false;
    }
    // -1 stands for a failed call, so a count of zero is not taken for an error.
    const int count = SX::guarded(QStringLiteral("sxPages->get_Count()"), [&] { return int(pages->get_Count()); }, -1);
    if (count < 0) {
        error = QStringLiteral("SxPagesCountFailed");
        return false;
    }
    // Flags and pages are matched by index alone. With differing counts a flag could belong to
    // another page and the wrong one would be removed, so the pass stops here, before any removal.
    if (count != pageFlags.size()) {
        error = QStringLiteral("PagesFlagsCountFailed");
        return false;
    }
    qCInfo(lcDoc) << "Post-save: pages  count before processing:" << count;
    // Pages are only noted in this loop and removed after it, because a removal would shift the
    // indexes that pageFlags is read by. With pages 1 and 3 hidden the list is {1, 3}: page 3 goes
    // first, then page 1. The other way round, old page 3 would already have moved to index 2.
    QVector<unsigned> hidden;
    Trunks deleted;
    QVector<SX::SafePtr<SX::Content::IRichContent>> contents;
    // Releases the kept contents on whichever return is taken, a cancel included. It is declared
    // after contents and so destroyed before it, which keeps the reference valid; on the normal
    // path this happens after SaveAsFile().
    struct ReleaseAll {
        QVector<SX::SafePtr<SX::Content::IRichContent>>& held;
        ~ReleaseAll()
        {
            for (auto& c : held)
                c.release();
        }
    } releaseAll{contents};
    for (int i = 0; i < count; ++i) {
        if (saveCancelRequested(progress))
            return false;
        // A hidden page goes as a whole, so its content is not looked at even when it is also
        // marked as modified.
        if (pageFlags.at(i) & PagesModel::IsHidden) {
            hidden << unsigned(i);
            continue;
        }
        if (!(pageFlags.at(i) & PagesModel::HasModifiedContent))
            continue;
        SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(copy, unsigned(i), "Post-save");
        // The page stays in the file as it was written, and the pass goes on with the others.
        if (!content) {
            qCWarning(lcDoc) << "Post-save: getSxRichContent failed for page" << i << "pages count" << count;
            saveBadPages.insert(unsigned(i));
            continue;
        }
        qCInfo(lcDoc) << "Post-save: get rid of deleted objects on page" << i << "pages count" << count;
        // The list is shared by all pages, so its growth tells whether this page added anything:
        // from 4 to 6 the page is recorded and its content kept, from 4 to 4 it is not.
        const int before = deleted.size();
        // Removed objects come back from the written file with their removal flag.
        SX::guarded(QStringLiteral("collectHiddenObjects(%1)").arg(i),
                    [&] { AbstractContentCommand::collectHiddenObjects(content->get_Objects(), deleted); });
        // The open document keeps them for undo: the page has to be visited on the next save too.
        if (deleted.size() > before) {
            hiddenObjectPages.insert(unsigned(i));
            // Kept until the write: the content carries its changes into the page.
            contents.append(content);
        }
        content.release();
    }
    // The file stays as first written. saveBadPages may still hold entries, although the result is
    // true.
    if (!resave && hidden.isEmpty() && deleted.isEmpty()) {
        qCInfo(lcDoc) << "Post-save: no temporary objects found, no need o resave, just return true";
        return true;
    }
    qCInfo(lcDoc) << "Post-save: there are" << deleted.size() << "temporary objects. Try remove it";
    for (int k = deleted.size() - 1; k >= 0; --k) {
        if (saveCancelRequested(progress))
            return false;
        SX::Content::IObjectTrunk* trunk = deleted.at(k).get();
        if (!SX::guarded(QStringLiteral("sxRichCollection->Remove()"), [trunk] {
                SX::Content::IRichObject* object = trunk->Exists() ? trunk->GetTargetObject() : nullptr;
                SX::Content::IRichObjectCollection* parent = object ? object->get_Parent() : nullptr;
                // The index is looked up anew for each object, so earlier removals from the same
                // collection cannot make it stale. An object that no longer exists, has no parent
                // or is not found there is passed over without a warning.
                const int index = parent ? parent->IndexOf(object) : -1;
                if (index != -1)
                    parent->Remove(unsigned(index));
            }))
            qCWarning(lcDoc) << "Post-save: sxRichCollection->Remove() failed!";
    }
    deleted.clear();
    qCInfo(lcDoc) << "Post-save: there are" << hidden.size() << "temporary pages. Try remove it";
    // From the highest index down: the lower indexes stay valid.
    for (int k = hidden.size() - 1; k >= 0; --k) {
        if (saveCancelRequested(progress))
            return false;
        const unsigned index = hidden.at(k);
        // A failed removal is logged and does not end the pass; the remaining pages are still
        // tried.
        if (!SX::guarded(QStringLiteral("sxPages->Remove(%1)").arg(index), [&] { pages->Remove(index); }))
            qCWarning(lcDoc) << "Post-save: sxPages->Remove() failed!";
    }
    qCInfo(lcDoc) << "Post-save: write post-save changes";
    SX::PDF::IDocProperties* properties =
        SX::guarded(QStringLiteral("copy->get_Properties()"), [&] { return copy->get_Properties(); }, nullptr);
    // Failing to set the application name costs only a warning, and the file is written all the
    // same.
    if (!DocProperties::setApplication(properties, DefaultsProvider::creator()))
        qCWarning(lcDoc) << "docProperties::setApplication() Failed!";
    // Cancel requests are no longer looked at from here on: the write either completes or is
    // reported with the engine's code.
    if (!SX::guardedWithCode(QStringLiteral("SX::PDF::IDocument::SaveAsFile(%1)").arg(path),
                             [&] { copy->SaveAsFile(widePath.c_str()); }, code)) {
        error = QStringLiteral("SxPostSaveFailed(%1)").arg(code);
        return false;
    }
    qCInfo(lcDoc) << "Post-save: write to file OK";
    return true;
}
