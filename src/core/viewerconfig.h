#pragma once
// Zoom, layout and form-filling settings of the document's engine viewer. For now it keeps the viewer
// and offers the signals the document listens to; it changes no setting yet.

#include <QObject>

namespace SX {
namespace Viewer {
struct IViewer;
} // namespace Viewer
} // namespace SX

class DocWrapper;

class ViewerConfig : public QObject {
    Q_OBJECT
public:
    // The viewer is borrowed: the document holds it.
    ViewerConfig(SX::Viewer::IViewer* viewer, DocWrapper* doc);

public slots:
    void onLayoutChanged();

signals:
    void fitChanged(bool isFit);
    void invalidateViewer(bool pages, bool annots);

private:
    SX::Viewer::IViewer* m_viewer;
    DocWrapper* m_doc;
};
