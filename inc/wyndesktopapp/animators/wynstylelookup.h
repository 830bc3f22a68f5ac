#pragma once
// Style values for animators, which may run before the application installs its style: then the
// framework's own tables answer.

#include "style/wynstyle.h"

namespace WynStyleLookup {

// The program's style, or the framework's own tables (kept for the rest of the run) before it exists.
inline const WynStyle& theme()
{
    if (const WynStyle* style = WynStyle::instance())
        return *style;
    static const WynStyle* fallback = new WynStyle;
    return *fallback;
}

inline WynAnimationParams animation(int role)
{
    if (const WynStyle* style = WynStyle::instance())
        return style->animation(role);
    return WynStyle().animation(role);
}

inline int metric(int role)
{
    if (const WynStyle* style = WynStyle::instance())
        return style->metric(role);
    return WynStyle().metric(role);
}

} // namespace WynStyleLookup
