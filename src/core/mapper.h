#pragma once
// Coordinate mapping between the viewer host, the engine viewer, the canvas and the pages of one
// document. For now only the document's companion: it maps nothing yet.

#include <QObject>

class DocWrapper;

class Mapper : public QObject {
    Q_OBJECT
public:
    explicit Mapper(DocWrapper* doc);

private:
    DocWrapper* m_doc;
};
