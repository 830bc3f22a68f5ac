/*
 * Keeps copies of pixmaps within a cost limit and hands out keys for them. WynPixmapCache forwards
 * to its WynPMCache child, where a QCache owns the entries and m_stringKeys maps names to keys of
 * the same kind. When QCache deletes an entry, the entry's destructor releases its key, so handles
 * turn invalid by themselves. The names of dropped entries linger until a lookup, insert, removal,
 * clear or timer tick deals with them. With flushing enabled, inserts start a timer that trims the
 * contents.
 */
#include "wynpixmapcache.h"

#include <QTimerEvent>

#include <climits>

namespace {
// In kilobytes, the unit of cost(); the two intervals are in milliseconds.
constexpr int InitialMaxCost = 10240;
constexpr int BusyFlushInterval = 30000;
constexpr int IdleFlushInterval = 10000;
} // namespace

uint qHash(const WynPixmapCache::Key& key, uint seed)
{
    // A released key has number 0 and hashes like a null one, so it no longer leads to its old
    // entry.
    return ::qHash(key.d ? key.d->number : 0, seed);
}

// ---- WynPixmapCache ----

WynPixmapCache::WynPixmapCache(QObject* parent)
    : QObject(parent)
    , m_cache(new WynPMCache(this))
{
}

// The inner cache is deleted as a QObject child.
WynPixmapCache::~WynPixmapCache() = default;

bool WynPixmapCache::find(const QString& key, QPixmap* pixmap) { return m_cache->findPixmap(key, pixmap); }
bool WynPixmapCache::find(const Key& key, QPixmap* pixmap) { return m_cache->findPixmap(key, pixmap); }
bool WynPixmapCache::insert(const QString& key, const QPixmap& pixmap) { return m_cache->insertPixmap(key, pixmap); }
WynPixmapCache::Key WynPixmapCache::insert(const QPixmap& pixmap) { return m_cache->insertPixmap(pixmap); }
bool WynPixmapCache::replace(Key& key, const QPixmap& pixmap) { return m_cache->replacePixmap(key, pixmap); }
bool WynPixmapCache::remove(const QString& key) { return m_cache->removePixmap(key); }
void WynPixmapCache::remove(const Key& key) { m_cache->removePixmap(key); }
void WynPixmapCache::clear() { m_cache->clearPixmaps(); }
// Costs are kilobytes, so a limit of 50 becomes 51200.
void WynPixmapCache::setCacheLimit(int n) { m_cache->setCacheMaxCost(n * 1024); }
void WynPixmapCache::setMaxCost(int cost) { m_cache->setCacheMaxCost(cost); }
int WynPixmapCache::maxCost() const { return m_cache->maxCost(); }
int WynPixmapCache::totalCost() const { return m_cache->totalCost(); }
// Adding 1023 rounds up: 1500 gives 2523 / 1024 = 2, and an empty cache stays at 0.
int WynPixmapCache::totalUsed() const { return (m_cache->totalCost() + 1023) / 1024; }
void WynPixmapCache::setFlushEnabled(bool enabled) { m_cache->setFlushEnabled(enabled); }
bool WynPixmapCache::isFlushEnabled() const { return m_cache->isFlushEnabled(); }
bool WynPixmapCache::isFlushTimerActive() const { return m_cache->isFlushTimerActive(); }

int WynPixmapCache::cost(const QPixmap& pixmap)
{
    // The product is in bits, and 8192 bits make a kilobyte: 64 x 64 at depth 32 gives 131072 /
    // 8192 = 16. It is computed in 64 bits because a large pixmap would overflow an int.
    const qint64 kilobytes = qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8192;
    return int(qBound<qint64>(1, kilobytes, INT_MAX));
}

// ---- WynPixmapCacheEntry ----

WynPixmapCacheEntry::WynPixmapCacheEntry(const QPixmap& pixmap, WynPMCache* cache, const WynPixmapCache::Key& key)
    : QPixmap(pixmap)
    , cache(cache)
    , key(key)
{
}

WynPixmapCacheEntry::~WynPixmapCacheEntry()
{
    cache->releaseKey(key);
}

// ---- WynPMCache ----

WynPMCache::WynPMCache(QObject* parent)
    : QObject(parent)
    , QCache<WynPixmapCache::Key, WynPixmapCacheEntry>(InitialMaxCost)
{
}

WynPMCache::~WynPMCache()
{
    // Entries reach back into the key array while they go, so they must go first.
    clearPixmaps();
}

WynPixmapCache::Key WynPMCache::createKey()
{
    const int size = m_keyNumbers.size();
    // The array is a free list: each free slot holds the index of the next, and m_freeKey is the
    // head. A head equal to the size means no slot is free. The first call grows it to [1, 2],
    // hands out number 1 and moves the head to 1.
    if (m_freeKey == size) {
        const int grown = size ? size * 2 : 2;
        m_keyNumbers.resize(grown);
        for (int i = size; i < grown; ++i)
            m_keyNumbers[i] = i + 1;
    }
    WynPixmapCache::Key key;
    key.d = QSharedPointer<WynPixmapCache::Key::Data>::create();
    // Numbers are the slot index plus 1, which leaves 0 for released keys.
    key.d->number = m_freeKey + 1;
    m_freeKey = m_keyNumbers[m_freeKey];
    return key;
}

void WynPMCache::releaseKey(const WynPixmapCache::Key& key)
{
    if (!key.d)
        return;
    const int number = key.d->number;
    // The slot becomes the new head and is the next one reused. Number 0 fails this test, so a
    // second release does not add the slot twice.
    if (number >= 1 && number <= m_keyNumbers.size()) {
        m_keyNumbers[number - 1] = m_freeKey;
        m_freeKey = number - 1;
    }
    // Copies of a key share this data, so they all turn invalid together.
    key.d->valid = false;
    key.d->number = 0;
}

bool WynPMCache::store(const WynPixmapCache::Key& key, const QPixmap& pixmap)
{
    // QCache drops (and so releases) an entry that costs more than the whole cache.
    return insert(key, new WynPixmapCacheEntry(pixmap, this, key), WynPixmapCache::cost(pixmap));
}

void WynPMCache::startFlushTimer()
{
    if (m_flushEnabled && m_timerId == 0) {
        m_timerId = startTimer(BusyFlushInterval, Qt::CoarseTimer);
        m_idle = false;
    }
}

bool WynPMCache::findPixmap(const QString& key, QPixmap* pixmap)
{
    auto it = m_stringKeys.find(key);
    if (it == m_stringKeys.end())
        return false;
    if (!it.value().isValid()) {
        m_stringKeys.erase(it);
        return false;
    }
    // object() also marks the entry as recently used, which puts off its eviction.
    WynPixmapCacheEntry* entry = object(it.value());
    if (!entry) {
        m_stringKeys.erase(it);
        return false;
    }
    if (pixmap)
        *pixmap = *entry;
    return true;
}

bool WynPMCache::findPixmap(const WynPixmapCache::Key& key, QPixmap* pixmap)
{
    if (!key.isValid())
        return false;
    WynPixmapCacheEntry* entry = object(key);
    if (!entry) {
        releaseKey(key);
        return false;
    }
    if (pixmap)
        *pixmap = *entry;
    return true;
}

bool WynPMCache::insertPixmap(const QString& key, const QPixmap& pixmap)
{
    auto it = m_stringKeys.find(key);
    // The old pixmap goes first, so after a failed insert the name holds nothing at all.
    if (it != m_stringKeys.end())
        remove(it.value());
    const WynPixmapCache::Key newKey = createKey();
    m_stringKeys.insert(key, newKey);
    const bool stored = store(newKey, pixmap);
    if (stored)
        startFlushTimer();
    else
        m_stringKeys.remove(key);
    return stored;
}

WynPixmapCache::Key WynPMCache::insertPixmap(const QPixmap& pixmap)
{
    const WynPixmapCache::Key key = createKey();
    // By now a rejected entry has been deleted and its key released.
    if (!store(key, pixmap))
        return WynPixmapCache::Key();
    startFlushTimer();
    return key;
}

bool WynPMCache::replacePixmap(WynPixmapCache::Key& key, const QPixmap& pixmap)
{
    if (!key.isValid())
        return false;
    // This invalidates the old key and its copies; only the caller's variable receives the new
    // one. If storing fails, the old pixmap is gone too.
    remove(key);
    const WynPixmapCache::Key newKey = createKey();
    if (!store(newKey, pixmap))
        return false;
    startFlushTimer();
    key = newKey;
    return true;
}

bool WynPMCache::removePixmap(const QString& key)
{
    auto it = m_stringKeys.find(key);
    if (it == m_stringKeys.end())
        return false;
    // False if the entry had already been evicted; its name is erased either way.
    const bool removed = remove(it.value());
    m_stringKeys.erase(it);
    return removed;
}

void WynPMCache::removePixmap(const WynPixmapCache::Key& key)
{
    if (key.isValid())
        remove(key);
}

void WynPMCache::clearPixmaps()
{
    // With the array emptied first, the releases triggered by clear() find no slot to return, and
    // numbering starts again at 1.
    m_keyNumbers.clear();
    m_freeKey = 0;
    const QList<WynPixmapCache::Key> held = keys();
    for (const WynPixmapCache::Key& key : held)
        key.d->valid = false;
    clear();
    m_stringKeys.clear();
}

void WynPMCache::setCacheMaxCost(int cost)
{
    setMaxCost(cost);
}

void WynPMCache::trimTo(int cost)
{
    const int limit = maxCost();
    // QCache evicts down to a new limit at once, so lowering and restoring it is enough to trim.
    setMaxCost(qMax(0, cost));
    setMaxCost(limit);
}

void WynPMCache::timerEvent(QTimerEvent*)
{
    // Disabling does not stop a running timer; the next tick does so here.
    if (!m_flushEnabled) {
        if (m_timerId)
            killTimer(m_timerId);
        m_timerId = 0;
        return;
    }
    // An unchanged total since the last tick counts as idle and trims to three quarters, 100 to
    // 75; otherwise a limit one below the total evicts at least the oldest entry.
    const bool idleNow = totalCost() == m_previousSize;
    trimTo(idleNow ? totalCost() * 3 / 4 : totalCost() - 1);
    m_previousSize = totalCost();

    bool anyRemoved = false;
    for (auto it = m_stringKeys.begin(); it != m_stringKeys.end();) {
        if (!contains(it.value())) {
            releaseKey(it.value());
            it = m_stringKeys.erase(it);
            anyRemoved = true;
        } else {
            ++it;
        }
    }

    // Only dropped names count. A tick that drops none stops the timer, and the next successful
    // insert starts it again.
    if (!anyRemoved) {
        if (m_timerId)
            killTimer(m_timerId);
        m_timerId = 0;
    } else if (idleNow != m_idle) {
        // Restarted only when the pace changes, as a new timer begins its interval afresh.
        if (m_timerId)
            killTimer(m_timerId);
        m_timerId = startTimer(idleNow ? IdleFlushInterval : BusyFlushInterval, Qt::CoarseTimer);
        m_idle = idleNow;
    }
}
