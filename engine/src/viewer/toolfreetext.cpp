#include "toolstate.h"

namespace pdfcore {

namespace {

using namespace SX::Viewer;

// ---- free text: the annotation being edited

class FreeTextTool final : public ToolState<StubIToolStateFreeText<>> {
public:
    using ToolState::ToolState;
};

} // namespace

Tool* createFreeTextTool(ToolHost* host, int mode)
{
    return new FreeTextTool(host, mode);
}

} // namespace pdfcore
