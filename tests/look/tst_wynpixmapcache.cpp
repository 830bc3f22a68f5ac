// The pixmap cache: cost, least-recently-used eviction, keys, limits and the periodic flush.

#include "painting/wynpixmapcache.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <QtTest>

namespace {

// A pixmap of the given cost (in cost units of 1 KB at depth 32: 16 × 16 pixels each).
QPixmap pixmapOfCost(int cost, const QColor& color = Qt::red)
{
    // A cost of 3 gives 16 × 48 pixels, which is 3072 bytes at 4 bytes each, so the sizes land
    // exactly on unit boundaries and rounding plays no part outside the cost test.
    QPixmap pixmap(16, 16 * cost);
    pixmap.fill(color);
    return pixmap;
}

// Returns the keys still cached, in the order they were asked for, not in order of use. Each hit
// goes through find() and so refreshes that entry. Calling this between two evictions therefore
// reorders the recency list to match the argument, which leaves the order unchanged only if the
// keys are passed oldest first.
QStringList present(WynPixmapCache& cache, const QStringList& keys)
{
    QStringList out;
    for (const QString& key : keys) {
        if (cache.find(key))
            out << key;
    }
    return out;
}

// Runs one flush as the timer would.
void flush(WynPixmapCache& cache)
{
    // The event goes straight to the cache's first child object, so the flush has finished when
    // sendEvent returns and no test waits for a real interval. The child must stay first in the
    // list. If there is none, value(0) yields null and QVERIFY leaves only this helper, not the
    // calling test.
    QObject* inner = cache.children().value(0);
    QVERIFY(inner);
    QTimerEvent event(1);
    QCoreApplication::sendEvent(inner, &event);
}

} // namespace

// Each test builds its own cache, so limits, recency and timer state never carry over from one
// test to the next.
class TestWynPixmapCache : public QObject {
    Q_OBJECT

private slots:
    void cost_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("cost");
        QTest::newRow("16x16") << QSize(16, 16) << 1;
        // 256 × 256 × 4 bytes is 262144, or 256 units of 1024 bytes.
        QTest::newRow("256x256") << QSize(256, 256) << 256;
        // Four bytes would round down to 0 units, and the floor of 1 keeps tiny pixmaps from being
        // free.
        QTest::newRow("1x1 is at least 1") << QSize(1, 1) << 1;
        // 100 × 30 × 4 is 12000 bytes, or 11.7 units, which is rounded down.
        QTest::newRow("100x30") << QSize(100, 30) << 11;
    }
    void cost()
    {
        QFETCH(QSize, size);
        QFETCH(int, cost);
        QPixmap pixmap(size);
        // The expected costs assume 4 bytes per pixel, so a platform with another pixmap depth
        // fails here rather than with a puzzling cost.
        QCOMPARE(pixmap.depth(), 32);
        QCOMPARE(WynPixmapCache::cost(pixmap), cost);
    }

    void limits()
    {
        WynPixmapCache cache(nullptr);
        QCOMPARE(cache.maxCost(), 10240);
        // The limit is given in units 1024 times larger than those of maxCost: 50 becomes 51200.
        cache.setCacheLimit(50);
        QCOMPARE(cache.maxCost(), 51200);
        QCOMPARE(cache.totalUsed(), 0);
        QVERIFY(cache.insert(QStringLiteral("a"), pixmapOfCost(1)));
        QCOMPARE(cache.totalCost(), 1);
        QCOMPARE(cache.totalUsed(), 1);
    }

    // Eviction removes least recently used entries until the new one fits; lookups refresh.
    void evictionOrder_data()
    {
        QTest::addColumn<QStringList>("touched");
        QTest::addColumn<int>("newCost");
        QTest::addColumn<QStringList>("kept");
        const QStringList all{"A", "B", "C"};
        // The budget of 4 is full with A (2), B (1) and C (1). Dropping A alone frees the 2 units
        // D needs.
        QTest::newRow("oldest goes") << QStringList() << 2 << QStringList{"B", "C", "D"};
        // Touching A makes the order B, C, A. Dropping B leaves 3 + 2 = 5, still over 4, so C has
        // to go as well.
        QTest::newRow("touched A survives, B and C go") << QStringList{"A"} << 2 << QStringList{"A", "D"};
        QTest::newRow("one unit frees the oldest small entry")
            << QStringList{"A", "B"} << 1 << QStringList{"A", "B", "D"};
    }
    void evictionOrder()
    {
        QFETCH(QStringList, touched);
        QFETCH(int, newCost);
        QFETCH(QStringList, kept);
        WynPixmapCache cache(nullptr);
        cache.setMaxCost(4);
        QVERIFY(cache.insert(QStringLiteral("A"), pixmapOfCost(2)));
        QVERIFY(cache.insert(QStringLiteral("B"), pixmapOfCost(1)));
        QVERIFY(cache.insert(QStringLiteral("C"), pixmapOfCost(1)));
        for (const QString& key : touched)
            QVERIFY(cache.find(key));
        QVERIFY(cache.insert(QStringLiteral("D"), pixmapOfCost(newCost)));
        QCOMPARE(present(cache, {"A", "B", "C", "D"}), kept);
        QVERIFY(cache.totalCost() <= cache.maxCost());
    }

    void lowerLimitTrimsOldestFirst()
    {
        WynPixmapCache cache(nullptr);
        for (const char* key : {"a", "b", "c", "d"})
            QVERIFY(cache.insert(QString::fromLatin1(key), pixmapOfCost(1)));
        // The lookup changes the order from a, b, c, d to b, c, d, a, so the cut to 2 units drops
        // b and c.
        QVERIFY(cache.find(QStringLiteral("a")));
        cache.setMaxCost(2);
        QCOMPARE(present(cache, {"a", "b", "c", "d"}), (QStringList{"a", "d"}));
    }

    void tooExpensiveIsRefused()
    {
        WynPixmapCache cache(nullptr);
        cache.setMaxCost(3);
        QVERIFY(cache.insert(QStringLiteral("small"), pixmapOfCost(1)));
        // A pixmap dearer than the whole limit is turned away before anything is evicted, so
        // "small" survives. The overload without a name reports the same refusal through an
        // invalid key.
        QVERIFY(!cache.insert(QStringLiteral("big"), pixmapOfCost(4)));
        QVERIFY(!cache.find(QStringLiteral("big")));
        QVERIFY(cache.find(QStringLiteral("small")));
        QCOMPARE(cache.totalCost(), 1);
        QVERIFY(!cache.insert(pixmapOfCost(4)).isValid());
    }

    void findCopiesAndReplaces()
    {
        WynPixmapCache cache(nullptr);
        QVERIFY(cache.insert(QStringLiteral("k"), pixmapOfCost(1, Qt::red)));
        QVERIFY(cache.insert(QStringLiteral("k"), pixmapOfCost(1, Qt::blue)));
        // A second insert under the same name replaces the entry. If the old cost were not given
        // back, the total would be 2.
        QCOMPARE(cache.totalCost(), 1);
        QPixmap out;
        QVERIFY(cache.find(QStringLiteral("k"), &out));
        QCOMPARE(out.toImage().pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(cache.remove(QStringLiteral("k")));
        QVERIFY(!cache.find(QStringLiteral("k")));
        QVERIFY(!cache.remove(QStringLiteral("k")));
    }

    void opaqueKeys()
    {
        WynPixmapCache cache(nullptr);
        WynPixmapCache::Key invalid;
        QVERIFY(!invalid.isValid());
        QVERIFY(!cache.find(invalid));
        QVERIFY(!cache.replace(invalid, pixmapOfCost(1)));

        WynPixmapCache::Key first = cache.insert(pixmapOfCost(1, Qt::red));
        WynPixmapCache::Key second = cache.insert(pixmapOfCost(1, Qt::green));
        QVERIFY(first.isValid() && second.isValid());
        QVERIFY(first != second);

        // replace() gives the handle passed to it a new identity, while the copy left in first
        // turns invalid. Callers must go on with the handle they passed.
        WynPixmapCache::Key replaced = first;
        QVERIFY(cache.replace(replaced, pixmapOfCost(1, Qt::blue)));
        QVERIFY(!first.isValid());
        QVERIFY(replaced.isValid());
        QPixmap out;
        QVERIFY(cache.find(replaced, &out));
        QCOMPARE(out.toImage().pixelColor(0, 0), QColor(Qt::blue));

        cache.remove(second);
        QVERIFY(!second.isValid());
        QCOMPARE(cache.totalCost(), 1);

        // Numbers of released keys are reused without confusing old handles with new ones.
        WynPixmapCache::Key third = cache.insert(pixmapOfCost(1, Qt::yellow));
        QVERIFY(third.isValid());
        QVERIFY(!cache.find(second));
        QVERIFY(cache.find(third, &out));
        QCOMPARE(out.toImage().pixelColor(0, 0), QColor(Qt::yellow));

        // An evicted entry invalidates its key.
        cache.setMaxCost(1);
        // Two entries of cost 1 cannot share a limit of 1, so at least one key must have turned
        // invalid. The check leaves open which one.
        QVERIFY(!replaced.isValid() || !third.isValid());
    }

    void clearInvalidatesEverything()
    {
        WynPixmapCache cache(nullptr);
        WynPixmapCache::Key key = cache.insert(pixmapOfCost(1));
        QVERIFY(cache.insert(QStringLiteral("s"), pixmapOfCost(1)));
        cache.clear();
        QVERIFY(!key.isValid());
        QVERIFY(!cache.find(QStringLiteral("s")));
        QCOMPARE(cache.totalCost(), 0);
        // Still usable afterwards.
        QVERIFY(cache.insert(pixmapOfCost(1)).isValid());
    }

    // The key is declared outside the block so that it survives the cache. isValid() must then
    // answer without reaching into the destroyed cache.
    void keysOutliveTheCache()
    {
        WynPixmapCache::Key key;
        {
            WynPixmapCache cache(nullptr);
            key = cache.insert(pixmapOfCost(1));
            QVERIFY(key.isValid());
        }
        QVERIFY(!key.isValid());
    }

    void flushTimer()
    {
        WynPixmapCache cache(nullptr);
        QVERIFY(cache.insert(QStringLiteral("a"), pixmapOfCost(1)));
        // Flushing is off by default, and an insert alone does not start the timer.
        QVERIFY(!cache.isFlushTimerActive());

        cache.setFlushEnabled(true);
        QVERIFY(cache.insert(QStringLiteral("b"), pixmapOfCost(1)));
        QVERIFY(cache.isFlushTimerActive());
        QVERIFY(cache.insert(QStringLiteral("c"), pixmapOfCost(2)));
        QVERIFY(cache.insert(QStringLiteral("d"), pixmapOfCost(2)));
        QCOMPARE(cache.totalCost(), 6);

        // Busy: at least the least recently used entry goes.
        flush(cache);
        QCOMPARE(present(cache, {"a", "b", "c", "d"}), (QStringList{"b", "c", "d"}));
        QVERIFY(cache.isFlushTimerActive());

        // Unchanged since the last flush: trimmed to three quarters (5 → 3).
        flush(cache);
        // Three quarters of 5 is 3.75, cut to 3. Dropping b leaves 4, so c goes too and only d
        // with 2 remains. The lookups made by present() in between do not count as a change.
        QCOMPARE(present(cache, {"a", "b", "c", "d"}), (QStringList{"d"}));
        // The trim must not leave a lowered limit behind.
        QCOMPARE(cache.maxCost(), 10240);

        // Three quarters of 2 is cut to 1, and d costs 2, so it goes.
        flush(cache);
        QVERIFY(present(cache, {"d"}).isEmpty());
        QVERIFY(cache.isFlushTimerActive());
        // A flush that removes no string stops the timer.
        flush(cache);
        QVERIFY(!cache.isFlushTimerActive());

        QVERIFY(cache.insert(QStringLiteral("e"), pixmapOfCost(1)));
        QVERIFY(cache.isFlushTimerActive());
        cache.setFlushEnabled(false);
        // The timer is checked only after one more flush, so it may keep running until its next
        // tick once flushing is disabled.
        flush(cache);
        QVERIFY(!cache.isFlushTimerActive());
    }
};

QTEST_MAIN(TestWynPixmapCache)
#include "tst_wynpixmapcache.moc"
