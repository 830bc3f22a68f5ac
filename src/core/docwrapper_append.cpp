// A document re-opened from a merged copy takes the place of the document it was merged from.

#include "docwrapper.h"
#include "docwrapper_p.h"

#include "models/pagesmodel.h"
#include "shared/logging.h"

#include <QItemSelection>

#include <algorithm>

bool DocWrapper::initAfterAppend(const DocWrapper* source, unsigned insertIndex)
{
    if (!source || !d->pagesProxyModel || !d->pagesModel || !source->d->pagesProxyModel) {
        qCWarning(lcDoc) << "Append: the documents are not complete";
        return false;
    }
    const unsigned sourceCount = unsigned(source->d->pagesProxyModel->rowCount());
    const unsigned newCount = unsigned(d->pagesProxyModel->rowCount());
    if (sourceCount >= newCount) {
        qCWarning(lcDoc) << "Moved pages is empty";
        return false;
    }
    d->isNew = source->d->isNew;
    d->newDocNumber = source->d->newDocNumber;
    // The merged file is this document's working copy from now on; saves go to the source's file.
    d->tempFileInfo = d->fileInfo;
    d->fileInfo = source->d->fileInfo;
    // The file on disk is still the one the source read: another program's change since asks as before.
    d->diskState = source->d->diskState;
    // Read from the working copy, this document holds as much of the source's file as the source did.
    d->filePageCount = source->d->filePageCount;
    d->readPageCount = source->d->readPageCount;
    d->fileIncomplete = source->d->holdsLessThan(source->d->fileInfo.absoluteFilePath());
    d->readsOwnFile = false;
    qCInfo(lcDoc) << "Swap file info OK";
    d->pagesModel->copyThumbsFrom(source->d->pagesModel);
    qCInfo(lcDoc) << "Copy thumbs OK";

    const unsigned target = std::min(insertIndex, sourceCount);
    if (target < sourceCount) {
        QList<unsigned> appended;
        for (unsigned page = sourceCount; page < newCount; ++page)
            appended << page;
        qCInfo(lcDoc) << "Move pages" << appended << "to" << target;
        d->pagesModel->movePages(target, appended);
    }
    gotoPage(target);
    if (d->pagesSelectionModel) {
        const int first = int(target);
        const int last = int(target + (newCount - sourceCount) - 1);
        const QItemSelection rows(d->pagesProxyModel->index(first, 0), d->pagesProxyModel->index(last, 0));
        d->pagesSelectionModel->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        qCInfo(lcDoc) << "Update selection:" << first << last;
    }
    setModified();
    emit tabTitleChanged();
    return true;
}
