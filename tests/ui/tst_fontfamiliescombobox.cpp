// Font family combo box: the popup filled from the font list (each family in its own face until the
// fill takes too long, samples always), the delayed, case-insensitive filter, the focus and filter
// reset when the popup closes, and the fill-time metric sent once per installation.

#include "metrics/metrics.h"
#include "shared/settingsprovider.h"
#include "shared/style.h"
#include "ui/widgets/fontfamiliescombobox_p.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynpopupmenu.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using Font = SX::FontsHelper::UiComboFont;
using Private = FontFamiliesComboBox::Private;

namespace {

Font font(const QString& name, bool symbol = false, const QString& sample = QString())
{
    Font f;
    f.displayName = name;
    f.isSymbol = symbol;
    f.sampleText = sample;
    return f;
}

const QStringList kFamilies = {"Arial", "Arial Black", "DejaVu Sans", "DejaVu Serif", "Liberation Sans",
                               "Noto Sans Symbols"};

QVector<Font> families()
{
    QVector<Font> out;
    for (const QString& name : kFamilies)
        out << font(name);
    return out;
}

QStringList visibleFamilies(FontFamiliesComboBox* box)
{
    QStringList out;
    for (const auto& item : box->items())
        if (!item.second->isHidden())
            out << item.first.toString();
    return out;
}

WynButton* button(FontFamiliesComboBox* box, const QString& family)
{
    for (const auto& item : box->items())
        if (item.first.toString() == family)
            return item.second;
    return nullptr;
}

// Counts the filter passes: each hides the list while it changes the items.
class HideCounter : public QObject {
public:
    int hides = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        hides += event->type() == QEvent::Hide;
        return false;
    }
};

// A shown window with a field that has the focus and the combo box beside it.
struct Rig {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    FontFamiliesComboBox* box;
    Private* d;

    explicit Rig(const QVector<Font>& fonts) : box(new FontFamiliesComboBox(&window, fonts)), d(Private::get(box))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(box);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
    }
    void open()
    {
        box->showPopupWithoutAnimation();
        QVERIFY(QTest::qWaitFor([this] { return box->isPopupVisible(); }));
    }
};

} // namespace

class TestFontFamiliesComboBox : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsProvider> m_settings;
    QStringList m_metrics;
    int m_files = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QApplication::setStyle(new Style);
        MetricSender::setObserver([this](const QString& name, const QString& value, const QString& extra) {
            m_metrics << name + "=" + value + "/" + extra;
        });
    }
    void cleanupTestCase() { MetricSender::setObserver(nullptr); }
    // A fresh installation for each test.
    void init()
    {
        m_settings.reset();
        m_settings = std::make_unique<SettingsProvider>(m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_files)),
                                                        QSettings::IniFormat);
        MetricSender::setEnabled(false);
        m_metrics.clear();
    }

    void items()
    {
        FontFamiliesComboBox box(nullptr, families());
        QCOMPARE(visibleFamilies(&box), kFamilies);
        for (const auto& item : box.items())
            QVERIFY(item.second->text().isEmpty() || item.second->text() == item.first.toString());
        // The filter field sits above the list, with its hint.
        auto* edit = Private::get(&box)->filterEdit;
        QVERIFY(edit);
        QCOMPARE(edit->placeholderText(), QStringLiteral("Start typing to filter fonts"));
        QCOMPARE(edit->maxLength(), 255);
        QCOMPARE(box.popupMenu()->centralWidget()->layout()->indexOf(edit), 0);
    }

    // Construction only adds the items; the faces go on in slices of the event loop once the box is
    // shown, or all at once when the popup opens first.
    void facesLater_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("event loop") << false;
        QTest::newRow("popup opened") << true;
    }
    void facesLater()
    {
        QFETCH(bool, open);
        Rig rig(families());
        QCOMPARE(rig.box->items().size(), kFamilies.size());
        QVERIFY(!rig.d->filled());
        if (open) {
            rig.box->showPopupWithoutAnimation();
            QVERIFY(rig.d->filled());
        } else {
            QTRY_VERIFY(rig.d->filled());
        }
        WynButton* b = button(rig.box, QStringLiteral("Arial"));
        QVERIFY(b);
        QCOMPARE(b->WynButtonPainter::font().family(), QStringLiteral("Arial"));
    }

    // A box not on screen (a hidden panel, or a program still starting) loads no faces: the slices
    // wait until it is shown, and stop while it is hidden again.
    void facesWaitForShow()
    {
        QWidget window;
        auto* box = new FontFamiliesComboBox(&window, families());
        Private* d = Private::get(box);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(!d->filled());
        QCOMPARE(d->nextStyled, 0);
        window.show();
        QTRY_VERIFY(d->filled());
        QCOMPARE(button(box, QStringLiteral("Arial"))->WynButtonPainter::font().family(), QStringLiteral("Arial"));
    }

    // Texts typed one after the other within the delay: one filter pass for the last one.
    void filtering_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("passes");
        QTest::newRow("ari, then aria") << QStringList{"ari", "aria"} << QStringList{"Arial", "Arial Black"} << 1;
        QTest::newRow("capitals") << QStringList{"ARIA"} << QStringList{"Arial", "Arial Black"} << 1;
        QTest::newRow("inside the name") << QStringList{"sans"}
                                         << QStringList{"DejaVu Sans", "Liberation Sans", "Noto Sans Symbols"} << 1;
        QTest::newRow("nothing matches") << QStringList{"zzz"} << QStringList{} << 1;
        QTest::newRow("typed and deleted") << QStringList{"x", ""} << kFamilies << 0;
    }
    void filtering()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, visible);
        QFETCH(int, passes);
        Rig rig(families());
        rig.open();
        HideCounter counter;
        QWidget* list = rig.box->popupMenu()->scrollArea()->widget();
        list->installEventFilter(&counter);
        QSignalSpy filtered(&rig.d->filterTimer, &QTimer::timeout);
        for (const QString& text : typed)
            rig.d->filterEdit->setText(text);
        QCOMPARE(visibleFamilies(rig.box), kFamilies); // not before the delay
        // One pass for all the keys, once the delay has run out.
        QVERIFY(filtered.wait());
        QCOMPARE(filtered.count(), 1);
        QVERIFY(!rig.d->filterTimer.isActive());
        QCOMPARE(visibleFamilies(rig.box), visible);
        QCOMPARE(counter.hides, passes);
        QVERIFY(list->isVisible());
    }

    // The filter field takes the keys while the popup is open; closing gives the focus back and
    // leaves the list unfiltered for the next opening.
    void closingResetsFilterAndFocus()
    {
        Rig rig(families());
        QVERIFY(QTest::qWaitFor([&] { return rig.field->hasFocus(); }));
        rig.open();
        QVERIFY(QTest::qWaitFor([&] { return rig.d->filterEdit->hasFocus(); }));
        QTest::keyClicks(rig.d->filterEdit, QStringLiteral("deja"));
        QTRY_COMPARE(visibleFamilies(rig.box), (QStringList{"DejaVu Sans", "DejaVu Serif"}));
        rig.box->closePopup();
        QTRY_VERIFY(!rig.box->isPopupVisible());
        QVERIFY(rig.d->filterEdit->text().isEmpty());
        QTRY_VERIFY(rig.field->hasFocus());
        // No filter pass is left to run on the old text.
        QTRY_VERIFY(!rig.d->filterTimer.isActive());
        QCOMPARE(visibleFamilies(rig.box), kFamilies);
    }

    // Families are drawn in their own face; a sample (a symbol font, or a text of the catalogue)
    // shows its first graphemes beside the name, in that face.
    void samples_data()
    {
        QTest::addColumn<bool>("symbol");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("shown");
        const QString accented = QString("a\u0301").repeated(10);
        QTest::newRow("plain family") << false << QString() << QString();
        QTest::newRow("symbol font: its name") << true << QString() << QStringLiteral("Noto San");
        QTest::newRow("sample text") << false << QStringLiteral("\u65e5\u672c\u8a9e") << QStringLiteral("\u65e5\u672c\u8a9e");
        QTest::newRow("eight graphemes, not code units") << false << accented << accented.left(16);
        QTest::newRow("symbol font with sample") << true << QStringLiteral("abcdefghij") << QStringLiteral("abcdefgh");
    }
    void samples()
    {
        QFETCH(bool, symbol);
        QFETCH(QString, sample);
        QFETCH(QString, shown);
        const QString name = QStringLiteral("Noto Sans Symbols");
        FontFamiliesComboBox box(nullptr, {font(QStringLiteral("Arial")), font(name, symbol, sample)});
        Private::get(&box)->finishFill();
        WynButton* b = button(&box, name);
        QVERIFY(b);
        QCOMPARE(b->secondaryText(), shown);
        const WynButton* plain = button(&box, QStringLiteral("Arial"));
        if (shown.isEmpty()) {
            QCOMPARE(b->WynButtonPainter::font().family(), name);
            QCOMPARE(b->minimumSize(), b->sizeHint());
        } else {
            QCOMPARE(b->secondaryFont().family(), name);
            QCOMPARE(b->secondaryFont().pixelSize(), plain->WynButtonPainter::font().pixelSize());
            QVERIFY(b->WynButtonPainter::font().family() != name);
        }
    }

    // The fill is timed: past the limit the rest is drawn plainly and what was done is undone;
    // samples stay. The fill time goes out once per installation, when sending is allowed.
    void fillTimeBound_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("crossAt"); // the family at which the clock passes the limit; -1 never
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("alreadySent");
        QTest::addColumn<QStringList>("metrics");
        QTest::newRow("within the limit") << 12 << -1 << true << false << QStringList{"fontscombo=12/"};
        QTest::newRow("crossed at 150 of 400") << 400 << 150 << true << false << QStringList{"fontscombo=400/150"};
        QTest::newRow("crossed at the first") << 5 << 0 << true << false << QStringList{"fontscombo=5/0"};
        QTest::newRow("no families") << 0 << -1 << true << false << QStringList{"fontscombo=0/"};
        QTest::newRow("sending off") << 12 << -1 << false << false << QStringList{};
        QTest::newRow("already sent") << 400 << 150 << true << true << QStringList{};
    }
    void fillTimeBound()
    {
        QFETCH(int, count);
        QFETCH(int, crossAt);
        QFETCH(bool, sending);
        QFETCH(bool, alreadySent);
        QFETCH(QStringList, metrics);
        MetricSender::setEnabled(sending);
        m_settings->set_fontsComboTimingsWasSent(alreadySent);
        QVector<Font> fonts;
        for (int i = 0; i < count; ++i)
            fonts << font(QStringLiteral("Family %1").arg(i, 3, 10, QLatin1Char('0')), i % 50 == 7);
        const auto saved = Private::fillClock();
        int reads = 0;
        Private::fillClock() = [&](const QElapsedTimer&) -> qint64 {
            return crossAt >= 0 && reads++ >= crossAt ? Private::FillTimeLimitMs + 1 : 0;
        };
        if (crossAt >= 0)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Fonts popup fill is too long. Elapsed time: %1 ms, processed: %2 from %3")
                                                .arg(Private::FillTimeLimitMs + 1)
                                                .arg(crossAt)
                                                .arg(count)));
        FontFamiliesComboBox box(nullptr, fonts);
        // The faces go on in slices of the event loop, or at once before the popup shows.
        QCOMPARE(reads, 0);
        Private::get(&box)->finishFill();
        Private::fillClock() = saved;
        QCOMPARE(reads, crossAt >= 0 ? crossAt + 1 : 0);
        QCOMPARE(m_metrics, metrics);
        QCOMPARE(m_settings->get_fontsComboTimingsWasSent(), alreadySent || sending);
        QCOMPARE(box.items().size(), count);
        for (int i = 0; i < count; ++i) {
            WynButton* b = box.items().at(i).second;
            const QString name = fonts.at(i).displayName;
            if (fonts.at(i).isSymbol) {
                QCOMPARE(b->secondaryText(), name.left(8));
                QCOMPARE(b->secondaryFont().family(), name);
            } else {
                const bool ownFace = crossAt < 0;
                QCOMPARE(b->WynButtonPainter::font().family() == name, ownFace);
                QCOMPARE(b->minimumSize().isNull(), !ownFace);
            }
        }
        // A second box of the same installation never sends again.
        m_metrics.clear();
        FontFamiliesComboBox again(nullptr, fonts.mid(0, 3));
        Private::get(&again)->finishFill();
        QCOMPARE(m_metrics, QStringList());
    }
};

QTEST_MAIN(TestFontFamiliesComboBox)
#include "tst_fontfamiliescombobox.moc"
