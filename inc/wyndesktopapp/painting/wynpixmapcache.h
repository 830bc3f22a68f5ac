#pragma once
// A pixmap cache object bounded by the kilobytes of pixel data it holds; the least recently used
// pixmaps leave first. Each instance is independent and owned by its parent. GUI thread only.

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class WynPMCache;

class WynPixmapCache : public QObject {
public:
    // Opaque handle on a stored pixmap; turns invalid when that pixmap leaves the cache.
    class Key {
    public:
        Key() = default;
        bool isValid() const { return d && d->valid; }
        bool operator==(const Key& other) const { return d == other.d; }
        bool operator!=(const Key& other) const { return d != other.d; }

    private:
        friend class WynPMCache;
        friend class WynPixmapCacheEntry;
        friend uint qHash(const Key& key, uint seed);
        struct Data {
            bool valid = true;
            int number = 0;
        };
        QSharedPointer<Data> d;
    };

    explicit WynPixmapCache(QObject* parent);
    ~WynPixmapCache() override;

    bool find(const QString& key, QPixmap* pixmap = nullptr);
    bool find(const Key& key, QPixmap* pixmap = nullptr);
    bool insert(const QString& key, const QPixmap& pixmap);
    Key insert(const QPixmap& pixmap);
    // Stores the pixmap under a new key that replaces `key`; false for an invalid key.
    bool replace(Key& key, const QPixmap& pixmap);
    bool remove(const QString& key);
    void remove(const Key& key);
    void clear();

    // Maximum cost n × 1024 (n megabytes of pixel data), trimmed at once.
    void setCacheLimit(int n);
    void setMaxCost(int cost);
    int maxCost() const;
    int totalCost() const;
    // Total cost in megabytes, rounded up.
    int totalUsed() const;
    // Periodic trimming while the contents stay unchanged; off by default.
    void setFlushEnabled(bool enabled);
    bool isFlushEnabled() const;
    // Whether the flush timer runs at the moment.
    bool isFlushTimerActive() const;

    // Kilobytes of pixel data, at least 1.
    static int cost(const QPixmap& pixmap);

private:
    WynPMCache* m_cache;
};

uint qHash(const WynPixmapCache::Key& key, uint seed = 0);

// A cached copy of a pixmap; releases its key in its own cache when it goes.
class WynPixmapCacheEntry : public QPixmap {
public:
    WynPixmapCacheEntry(const QPixmap& pixmap, WynPMCache* cache, const WynPixmapCache::Key& key);
    ~WynPixmapCacheEntry();

    WynPMCache* cache;
    WynPixmapCache::Key key;
};

class WynPMCache : public QObject, public QCache<WynPixmapCache::Key, WynPixmapCacheEntry> {
public:
    explicit WynPMCache(QObject* parent);
    ~WynPMCache() override;

    bool findPixmap(const QString& key, QPixmap* pixmap);
    bool findPixmap(const WynPixmapCache::Key& key, QPixmap* pixmap);
    bool insertPixmap(const QString& key, const QPixmap& pixmap);
    WynPixmapCache::Key insertPixmap(const QPixmap& pixmap);
    bool replacePixmap(WynPixmapCache::Key& key, const QPixmap& pixmap);
    bool removePixmap(const QString& key);
    void removePixmap(const WynPixmapCache::Key& key);
    void clearPixmaps();
    void setCacheMaxCost(int cost);

    void setFlushEnabled(bool enabled) { m_flushEnabled = enabled; }
    bool isFlushEnabled() const { return m_flushEnabled; }
    bool isFlushTimerActive() const { return m_timerId != 0; }

    WynPixmapCache::Key createKey();
    void releaseKey(const WynPixmapCache::Key& key);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool store(const WynPixmapCache::Key& key, const QPixmap& pixmap);
    void startFlushTimer();
    // Trims to `cost` without changing the limit.
    void trimTo(int cost);

    QVector<int> m_keyNumbers;
    int m_freeKey = 0;
    int m_timerId = 0;
    int m_previousSize = 0;
    bool m_idle = false;
    bool m_flushEnabled = false;
    QHash<QString, WynPixmapCache::Key> m_stringKeys;
};
