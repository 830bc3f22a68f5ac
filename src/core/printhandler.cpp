#include "printhandler.h"

#include "docwrapper.h"

PrintHandler::PrintHandler(DocWrapper* doc) : QObject(doc), m_doc(doc) {}

void PrintHandler::doPrintEx() {}
