#include "shared/clipboardprovider.h"

ClipboardProvider::ClipboardProvider(QObject* parent)
    : QObject(parent)
{
}

ClipboardProvider::~ClipboardProvider() = default;
