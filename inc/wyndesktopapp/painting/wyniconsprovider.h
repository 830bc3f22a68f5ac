#pragma once
// Turns a resource path into a WynIcon once and keeps it. State variants are sibling files: for SVG
// "-hover", "-pressed", "-disabled", "-checked", "-checked-hover", ... before the extension; for
// other images "High", "Press", "Off", "Checked", "CheckedHigh", ... A missing variant falls back to
// a related state. Also owns the process-wide pixmap cache in which icons keep their renderings.

#include "painting/wynicon.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class QSvgRenderer;
class WynPixmapCache;

class WynIconsProvider : public QObject {
public:
    explicit WynIconsProvider(QObject* parent = nullptr);
    ~WynIconsProvider() override;

    // An empty icon for a missing or unreadable file; failures are not kept and are retried.
    WynIcon icon(const QString& path);
    WynIcon icon(const char* path);

    // The program's provider. Until the application registers its own, one is created on the
    // first call as a child of the application object.
    static WynIconsProvider* instance();
    static void setInstanceProvider(std::function<WynIconsProvider*()> provider);

    // The cache of rendered icons (limit 50 MB, no periodic flush); null without a provider.
    static WynPixmapCache* pixmapCache();

private:
    QHash<QString, WynIcon> m_cache;
};

namespace IconsUtils {

// The path with the suffix inserted before its last "."; a path without "." is its own variant.
QString variantPath(const QString& path, const QString& suffix);
// Null, silently, for a missing file; null for an invalid SVG.
QSvgRenderer* createSvgRenderer(const QString& path, const QString& suffix, QObject* parent);
QIcon createQIcon(const QString& path, const QString& suffix);

} // namespace IconsUtils
