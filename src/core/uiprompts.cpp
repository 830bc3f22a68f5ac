/*
 * Finds the prompts by casting the UI services singleton across.
 */
#include "core/uiprompts.h"

#include <wyndesktopapp/wynui.h>

UiPrompts::~UiPrompts() = default;

UiPrompts* UiPrompts::instance()
{
    return dynamic_cast<UiPrompts*>(WynUi::instance());
}
