#include "toolstate.h"

namespace pdfcore {

namespace {

using namespace SX::Viewer;

// ---- shapes: handles of the current shape, drawing new ones

class ShapeTool final : public ToolState<StubIToolStateShape<>> {
public:
    using ToolState::ToolState;
};

} // namespace

Tool* createShapeTool(ToolHost* host, int mode)
{
    return new ShapeTool(host, mode);
}

} // namespace pdfcore
