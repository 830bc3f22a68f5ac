/*
 * Walks the flags by page index and has the fonts embedded for each visible page that was changed,
 * stopping at the first failure.
 */
#include "savefonts.h"

#include "models/pagesmodel.h"
#include "shared/logging.h"
#include "sx/sxfontshelper.h"
#include "sx/sxutils.h"

namespace SaveFonts {

bool embedFontsOfChangedPages(SX::PDF::IDocument* document, const QVector<int>& pageFlags, QString& error)
{
    for (int i = 0; i < pageFlags.size(); ++i) {
        const int flags = pageFlags.at(i);
        if (flags & PagesModel::IsHidden)
            continue;
        if (!(flags & (PagesModel::HasModifiedContent | PagesModel::HasModifiedAnnot)))
            continue;
        SX::ObjPtr<SX::PDF::IPage> page = SX::Utils::getSxPage(document, unsigned(i));
        if (!page) {
            // A page the engine cannot give is logged and passed over; it does not fail the save.
            qCWarning(lcDoc) << "There is an inconsistence found between sx pages and model pages!";
            continue;
        }
        QString code;
        // Annotation fonts are asked for only when the annotations changed.
        if (!SX::FontsHelper::embedFonts(page, (flags & PagesModel::HasModifiedAnnot) != 0, 0, &code)) {
            qCWarning(lcDoc) << "Save: the fonts of page" << i << "cannot be embedded:" << code;
            error = QStringLiteral("EmbedFontsFailed(%1)").arg(code);
            return false;
        }
    }
    return true;
}

} // namespace SaveFonts
