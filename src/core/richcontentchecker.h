#pragma once
// Tests every page of a document for editable content while it loads. Pages whose content the
// engine cannot give become the document's bad pages.

#include <QObject>
#include <QSet>

#include <functional>

class DocWrapper;

namespace SX {
namespace PDF {
struct IDocument;
}
} // namespace SX

// progress (page index about to be tested, page count) answers false to stop; the pages tested so
// far keep their verdict. Pages in skipPages count as good. With probeEditing each content also
// takes and drops a blank object. Answers the 0-based indexes of the bad pages.
QSet<uint> checkRichContent(const std::function<bool(int, int)>& progress, SX::PDF::IDocument* document,
                            const QSet<int>& skipPages, bool probeEditing);
// The same, one page after the other on the document itself: what checkRichContent falls back to
// where the engine cannot test the pages side by side.
QSet<uint> checkRichContentPageByPage(const std::function<bool(int, int)>& progress, SX::PDF::IDocument* document,
                                      const QSet<int>& skipPages, bool probeEditing);

// Binds the check to one document: relays its progress and stops once the load is cancelled.
class RichContentChecker : public QObject {
    Q_OBJECT
public:
    explicit RichContentChecker(DocWrapper* doc);
    ~RichContentChecker() override;

    QSet<uint> check();

signals:
    void progress(int curr, int total);

private:
    DocWrapper* doc;
};
