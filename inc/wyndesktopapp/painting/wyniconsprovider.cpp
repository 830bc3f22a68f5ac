/*
 * Loads an icon file and its per-state variants into a WynIcon and remembers each successful
 * result by path. The provider is the QObject parent of the SVG renderers and of the pixmap cache
 * that WynIcon draws through, so these die with it and the guarded pointers to them turn null.
 * Callers reach a provider through instance(), which prefers an installed function and otherwise
 * creates one owned by the application.
 */
#include "wyniconsprovider.h"

#include "painting/wynpixmapcache.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>

#include <exception>

// Outside any namespace, as Q_INIT_RESOURCE requires; also keeps the framework's icons linked in
// from the static library.
static void initFrameworkResources()
{
    Q_INIT_RESOURCE(wynui);
}

using namespace WynPainting;

namespace {

QPointer<WynPixmapCache>& sharedPixmapCache()
{
    static QPointer<WynPixmapCache> cache;
    return cache;
}

std::function<WynIconsProvider*()>& instanceProvider()
{
    static std::function<WynIconsProvider*()> provider;
    return provider;
}

// State, suffix of an SVG variant, suffix of another image's variant, the state to fall back to.
struct Variant {
    WidgetState state;
    const char* svgSuffix;
    const char* imageSuffix;
    WidgetState fallback;
};

// The order matters: a fallback must be loaded before the states that use it. With just a base
// file and its pressed variant, Hover and Disabled take Normal, Checked takes Pressed, and the
// three other checked states take Checked, so they look pressed too.
const Variant Variants[] = {
    {Hover, "-hover", "High", Normal},
    {Pressed, "-pressed", "Press", Normal},
    {Disabled, "-disabled", "Off", Normal},
    {Checked, "-checked", "Checked", Pressed},
    {CheckedHover, "-checked-hover", "CheckedHigh", Checked},
    {CheckedPressed, "-checked-pressed", "CheckedPress", Checked},
    {CheckedDisabled, "-checked-disabled", "CheckedOff", Checked},
};

} // namespace

namespace IconsUtils {

QString variantPath(const QString& path, const QString& suffix)
{
    // "save.svg" with "-hover" becomes "save-hover.svg". A path without a dot comes back
    // unchanged, so its variants load the base file again.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || suffix.isEmpty())
        return path;
    return path.left(dot) + suffix + path.mid(dot);
}

QSvgRenderer* createSvgRenderer(const QString& path, const QString& suffix, QObject* parent)
{
    const QString file = variantPath(path, suffix);
    if (!QFileInfo::exists(file))
        return nullptr;
    try {
        auto* renderer = new QSvgRenderer(file, parent);
        // The default size becomes the icon's size, so a renderer without a valid one is of no
        // use. It is deleted here because it would otherwise stay a child of the parent for the
        // parent's lifetime.
        if (!renderer->isValid() || !renderer->defaultSize().isValid()) {
            renderer->deleteLater();
            return nullptr;
        }
        return renderer;
    } catch (...) {
        qWarning() << "Can't init svgRenderer for file:" << file;
        return nullptr;
    }
}

QIcon createQIcon(const QString& path, const QString& suffix)
{
    const QString file = variantPath(path, suffix);
    if (!QFileInfo::exists(file))
        return QIcon();
    // Loading the pixmap first shows whether the file can be decoded, and supplies the size that
    // addFile records for the icon.
    const QPixmap pixmap(file);
    if (pixmap.isNull()) {
        qWarning() << "Can't init qtIcon for file:" << file;
        return QIcon();
    }
    QIcon icon;
    icon.addFile(file, pixmap.size(), QIcon::Normal, QIcon::Off);
    return icon;
}

} // namespace IconsUtils

WynIconsProvider::WynIconsProvider(QObject* parent)
    : QObject(parent)
{
    initFrameworkResources();
    auto* cache = new WynPixmapCache(this);
    cache->setCacheLimit(50);
    cache->setFlushEnabled(false);
    // The provider built last supplies the cache for all icons, including those loaded by another
    // provider.
    sharedPixmapCache() = cache;
}

WynIconsProvider::~WynIconsProvider() = default;

WynIcon WynIconsProvider::icon(const char* path)
{
    return icon(QString::fromUtf8(path));
}

WynIcon WynIconsProvider::icon(const QString& path)
{
    const auto hit = m_cache.constFind(path);
    if (hit != m_cache.constEnd())
        return hit.value();
    // Missing files are how absent icons and variants show; nothing is logged for them.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return WynIcon();

    WynIcon result;
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        // Without a usable normal image the result stays null and no variants are tried.
        if (QSvgRenderer* normal = IconsUtils::createSvgRenderer(path, QString(), this)) {
            result.m_renderers.insert(Normal, normal);
            result.m_size = normal->defaultSize();
            result.m_path = path;
            for (const Variant& v : Variants) {
                QSvgRenderer* renderer = IconsUtils::createSvgRenderer(path, QLatin1String(v.svgSuffix), this);
                // States that fall back share the renderer of their fallback instead of loading it
                // again.
                result.m_renderers.insert(v.state, renderer ? renderer : result.m_renderers.value(v.fallback).data());
            }
        }
    } else {
        const QIcon normal = IconsUtils::createQIcon(path, QString());
        if (normal.isNull()) {
            qWarning() << "Can't load icon file:" << path << "returned size is null";
        } else {
            result.m_icons.insert(Normal, normal);
            const QList<QSize> sizes = normal.availableSizes();
            result.m_size = sizes.isEmpty() ? QSize() : sizes.constFirst();
            result.m_path = path;
            for (const Variant& v : Variants) {
                const QIcon icon = IconsUtils::createQIcon(path, QLatin1String(v.imageSuffix));
                result.m_icons.insert(v.state, icon.isNull() ? result.m_icons.value(v.fallback) : icon);
            }
        }
    }
    // Only successes are remembered, so a file that appears later is found by the next call.
    if (!result.isNull())
        m_cache.insert(path, result);
    return result;
}

WynIconsProvider* WynIconsProvider::instance()
{
    // An installed function decides alone: if it returns null, no default provider is created.
    if (instanceProvider())
        return instanceProvider()();
    static QPointer<WynIconsProvider> provider;
    // The provider is deleted with the application and the guarded pointer then turns null, so a
    // later application gets a new one. With no application, the result is null.
    if (!provider && QCoreApplication::instance())
        provider = new WynIconsProvider(QCoreApplication::instance());
    return provider;
}

void WynIconsProvider::setInstanceProvider(std::function<WynIconsProvider*()> provider)
{
    // An empty function brings back the default provider. The shared pixmap cache is not switched
    // here; it changes when a provider is constructed.
    instanceProvider() = std::move(provider);
}

WynPixmapCache* WynIconsProvider::pixmapCache()
{
    return sharedPixmapCache();
}
