#include "mapper.h"

#include "docwrapper.h"

Mapper::Mapper(DocWrapper* doc) : QObject(doc), m_doc(doc) {}
