/*
 * Keeps the process-wide pointer to the current host, set on construction and cleared on
 * destruction, and lists the image formats for file dialogs.
 */
#include "core/corehost.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// Set and cleared on the GUI thread; a worker thread may read it.
std::atomic<CoreHost*> registeredHost{nullptr};

} // namespace

CoreHost::CoreHost(QObject* parent) : QObject(parent)
{
    registeredHost.store(this);
}

CoreHost::~CoreHost()
{
    CoreHost* self = this;
    // Clears the pointer only if it still names this host, so a newer one stays registered.
    registeredHost.compare_exchange_strong(self, nullptr);
}

CoreHost* CoreHost::instance()
{
    return registeredHost.load();
}

QStringList CoreHost::supportedImageSuffixes()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("svg"),
            QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff")};
}

QString CoreHost::imagesFileFilter()
{
    QString filter = QCoreApplication::translate("FileDialogs", "Image Files (*.png *.jpg *.jpeg)");
    if (filter.isEmpty())
        return filter;
    // Goes in before the closing bracket, so "*.jpeg)" becomes "*.jpeg *.svg *.bmp *.tif *.tiff)".
    filter.insert(filter.size() - 1, QStringLiteral(" *.svg *.bmp *.tif *.tiff"));
    return filter;
}
