#include "shared/clipboardprovider.h"

ClipboardProvider::ClipboardProvider(QObject* parent)
    : QObject(parent)
{
}

ClipboardProvider::~ClipboardProvider() = default;

bool ClipboardProvider::canCut() const
{
    return false;
}

bool ClipboardProvider::canCopy() const
{
    return false;
}

bool ClipboardProvider::canPaste() const
{
    return false;
}
