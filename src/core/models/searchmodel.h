#pragma once
// The text-search results of one document. A search runs on a worker thread of its own while the
// GUI thread keeps serving events; the shared progress dialog comes up only for long searches, and a
// cancel keeps what was found until then.

#include "sx/sxptr.h"

#include <sx/sxpdf.h>

#include <QAbstractListModel>
#include <QMetaType>
#include <QString>

#include <memory>

class DocWrapper;

struct SearchParams {
    bool matchCase = false;
    bool wholeWords = false;
    QString text;

    // The engine's search flags: 1 match case, 2 whole words.
    unsigned flags() const { return (matchCase ? 1u : 0u) | (wholeWords ? 2u : 0u); }
};

// One match; copies share the engine's match object by reference.
struct SearchResult {
    uint pageIndex = 0;
    QString context;
    SX::ObjPtr<SX::ISearchMatch> sxResult;
};
Q_DECLARE_METATYPE(SearchResult)

class SearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SearchModel(DocWrapper* doc);
    ~SearchModel() override;

    // Stored for the next start; none of them starts a search.
    void setSearchText(const QString& text);
    void setMatchCase(bool matchCase);
    void setWholeWords(bool wholeWords);
    QString searchText() const;
    bool matchCase() const;
    bool wholeWords() const;

    // Searches the whole document with the stored text and options; returns when the search has
    // ended (or was cancelled). An empty text keeps the previous results. The user's input during
    // the search reaches the windows after it (Progress::InputHold).
    void start();
    // Whether a search is running.
    bool isSearching() const;
    // Whether a search was started in this document since it was opened.
    bool hasSearched() const;

    // Marks the result's area in the viewer and scrolls it into view.
    void navigate(const QModelIndex& index);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    class Private;

private:
    std::unique_ptr<Private> d;
};
