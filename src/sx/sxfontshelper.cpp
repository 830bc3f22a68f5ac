#include "sxfontshelper.h"

#include "sxexceptions.h"
#include "sxglobal.h"

namespace SX {

FontsHelper::FontsHelper()
{
    IAppSettings* settings = sdkAppSettings();
    if (settings)
        guarded(QStringLiteral("IAppSettings::set_FontOptions(0)"), [settings] { settings->set_FontOptions(0); });
}

FontsHelper::~FontsHelper() = default;

} // namespace SX
