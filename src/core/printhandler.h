#pragma once
// Printing of one document through the system print dialog. For now only the document's companion:
// it prints nothing yet.

#include <QObject>

class DocWrapper;

class PrintHandler : public QObject {
    Q_OBJECT
public:
    explicit PrintHandler(DocWrapper* doc);

    void doPrintEx();

private:
    DocWrapper* m_doc;
};
