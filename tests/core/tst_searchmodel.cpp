// The search model over the real engine: hits by option, the progress dialog, a cancel, an engine
// failure during the search, the user's input during a search and showing a hit in the viewer.

#include "core/docwrapper.h"
#include "core/models/searchmodel.h"
#include "core/progressview.h"
#include "core/viewerhostwidget.h"
#include "sx/sxconvert.h"

#include "../support/wynuitest.h"
#include "appfixture.h"

#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

// Last: X11's macros.
#include "realpointer.h"

namespace {

// The shared dialog as the model drives it; it cancels once shown when asked to. Given a window,
// it shows that while the dialog is up; cancelClicked stands for its cancel button.
class RecordingProgress final : public ProgressView {
public:
    bool cancelOnceShown = false;
    bool cancelClicked = false;
    QWidget* window = nullptr;
    bool visible = false;
    int starts = 0;
    int finishes = 0;
    int maximumValue = 0;
    int currentValue = 0;
    QStringList messages;
    std::function<void()> onMessage;

    void clear()
    {
        *this = RecordingProgress();
    }
    qint64 shownAfterMs = -1; // since the reset at the search's start
    QElapsedTimer sinceReset;

    void reset() override
    {
        visible = false;
        sinceReset.start();
    }
    void threadSafeSetWindowTitle(const QString&) override {}
    void setCancelButtonText(const QString&) override {}
    void setMessage(const QString& value) override
    {
        messages << value;
        if (onMessage) {
            auto once = std::move(onMessage);
            onMessage = nullptr;
            once();
        }
    }
    void setRange(int, int max) override { maximumValue = max; }
    void setMaximum(int max) override { maximumValue = max; }
    void setValue(int val) override { currentValue = val; }
    int maximum() override { return maximumValue; }
    int value() override { return currentValue; }
    bool wasCanceled() override { return (cancelOnceShown && visible) || cancelClicked; }
    bool threadSafeIsVisible() override { return visible; }
    void startProgress() override
    {
        ++starts;
        shownAfterMs = sinceReset.elapsed();
        visible = true;
        if (window)
            window->show();
    }
    void finishProgress(int) override
    {
        ++finishes;
        visible = false;
        if (window)
            window->hide();
    }
};

// Sets an environment variable for the scope.
class EnvScope {
public:
    EnvScope(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    ~EnvScope() { qunsetenv(m_name); }

private:
    const char* m_name;
};

QList<uint> pagesOf(const SearchModel* model)
{
    QList<uint> pages;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString tip = model->data(model->index(row), Qt::ToolTipRole).toString();
        // "<b>Page N</b><br>context"
        const int from = tip.indexOf(QLatin1String("Page ")) + 5;
        pages << tip.mid(from, tip.indexOf(QLatin1Char('<'), from) - from).toUInt() - 1;
    }
    return pages;
}

QStringList contexts(const SearchModel* model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->data(model->index(row)).toString();
    return out;
}

QString header(const SearchModel* model)
{
    return model->headerData(0, Qt::Horizontal).toString();
}

void search(SearchModel* model, const QString& text, bool matchCase = false, bool wholeWords = false)
{
    model->setSearchText(text);
    model->setMatchCase(matchCase);
    model->setWholeWords(wholeWords);
    model->start();
}

} // namespace

class TestSearchModel : public QObject {
    Q_OBJECT

private:
    AppFixture::Fixture m_app;
    std::unique_ptr<TestUi> m_ui;
    RecordingProgress m_view;
    std::unique_ptr<DocWrapper> m_text;  // the search sample
    std::unique_ptr<DocWrapper> m_words; // twelve pages, one word each

    SearchModel* model() const { return m_text->searchModel(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        m_ui.reset(new TestUi);
        ProgressView::setInstanceProvider([this] { return &m_view; });
        m_text.reset(new DocWrapper(m_app.path(AppFixture::Sample::SearchText), nullptr));
        QVERIFY(m_text->isValid());
        m_words.reset(new DocWrapper(m_app.path(AppFixture::Sample::Words), nullptr));
        QVERIFY(m_words->isValid());
    }
    void cleanupTestCase()
    {
        m_text.reset();
        m_words.reset();
        ProgressView::setInstanceProvider(nullptr);
        m_ui.reset();
        m_app.stop();
    }
    void init() { m_view.clear(); }

    // Sample lines: "Word and word" on page 1, "words, sword" on page 2.
    void hits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<QList<uint>>("pages");
        QTest::newRow("any case, inside words") << "word" << false << false << QList<uint>{0, 0, 1, 1};
        QTest::newRow("upper case typed, any case") << "WORD" << false << false << QList<uint>{0, 0, 1, 1};
        QTest::newRow("matching case") << "word" << true << false << QList<uint>{0, 1, 1};
        QTest::newRow("matching capital") << "Word" << true << false << QList<uint>{0};
        QTest::newRow("whole words") << "word" << false << true << QList<uint>{0, 0};
        QTest::newRow("whole words, matching case") << "word" << true << true << QList<uint>{0};
        QTest::newRow("plural as whole word") << "words" << false << true << QList<uint>{1};
        QTest::newRow("word inside a longer one") << "sword" << false << true << QList<uint>{1};
        QTest::newRow("across a space") << "and word" << false << false << QList<uint>{0};
        QTest::newRow("case matters, none") << "WORD" << true << false << QList<uint>{};
        QTest::newRow("absent") << "xylophone" << false << false << QList<uint>{};
    }
    void hits()
    {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWords);
        QFETCH(QList<uint>, pages);
        BoxAnswers boxes;
        search(model(), text, matchCase, wholeWords);
        QCOMPARE(pagesOf(model()), pages);
        QVERIFY(!model()->isSearching());
        QCOMPARE(header(model()), pages.isEmpty() ? QStringLiteral("No results found")
                                                  : QStringLiteral("Results: %1").arg(pages.size()));
        for (const QString& context : contexts(model()))
            QVERIFY2(context.contains(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive), qPrintable(context));
        // A short search never shows the dialog; it is closed at the end all the same.
        QCOMPARE(m_view.starts, 0);
        QCOMPARE(m_view.finishes, 1);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // An empty text starts nothing and keeps the results; a new search replaces them.
    void emptyTextKeepsResults()
    {
        search(model(), QStringLiteral("sword"));
        QCOMPARE(model()->rowCount(), 1);
        m_view.clear();
        QSignalSpy resets(model(), &QAbstractItemModel::modelReset);
        search(model(), QString());
        QCOMPARE(model()->rowCount(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(m_view.finishes, 0);
        search(model(), QStringLiteral("Word"), true);
        QCOMPARE(contexts(model()), QStringList{QStringLiteral("Word and word")});
        QCOMPARE(model()->data(model()->index(0), Qt::ToolTipRole).toString(),
                 QStringLiteral("<b>Page 1</b><br>Word and word"));
        QVERIFY(!model()->data(model()->index(1)).isValid());
        QVERIFY(!model()->data(model()->index(0), Qt::EditRole).isValid());
    }

    // The engine fails on a page: the search ends, tells it once on the GUI thread after the worker
    // is gone, and keeps what the pages before gave.
    void engineFailureEndsSearch_data()
    {
        QTest::addColumn<QByteArray>("failPage");
        QTest::addColumn<int>("kept");
        QTest::newRow("before the first page") << QByteArray("0") << 0;
        QTest::newRow("on the second page") << QByteArray("1") << 2;
    }
    void engineFailureEndsSearch()
    {
        QFETCH(QByteArray, failPage);
        QFETCH(int, kept);
        BoxAnswers boxes;
        {
            EnvScope fail("PDFCORE_TEST_SEARCH_FAIL", failPage);
            search(model(), QStringLiteral("word"), false, false);
        }
        QCOMPARE(model()->rowCount(), kept);
        QVERIFY(!model()->isSearching());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Search failed."));
        QCOMPARE(boxes.boxes.first().thread, qApp->thread());
        QCOMPARE(m_view.finishes, 1);
        // The next search works again.
        search(model(), QStringLiteral("word"));
        QCOMPARE(model()->rowCount(), 4);
        QCOMPARE(boxes.boxes.size(), 1);
    }

    // The engine fails while the GUI thread waits for the worker to stop (a new search was
    // started): no hang, and the message comes once the worker has ended.
    void failureWhileStoppingDoesNotHang()
    {
        BoxAnswers boxes;
        int boxesWhenSecondStarted = -1;
        m_view.onMessage = [this, &boxes, &boxesWhenSecondStarted] {
            // The worker checks for a stop request only as it reports a page: let it get past that
            // report into the slow page, so that it fails there rather than stopping cleanly.
            QThread::msleep(40);
            search(model(), QStringLiteral("sword"));
            boxesWhenSecondStarted = boxes.boxes.size();
        };
        {
            EnvScope slow("PDFCORE_TEST_SEARCH_PAGE_MS", "100");
            EnvScope fail("PDFCORE_TEST_SEARCH_FAIL", "0");
            search(model(), QStringLiteral("word"));
        }
        QCOMPARE(boxesWhenSecondStarted, 2);
        QCOMPARE(boxes.boxes.size(), 2);
        for (const ShownBox& box : qAsConst(boxes.boxes)) {
            QCOMPARE(box.text, QStringLiteral("Search failed."));
            QCOMPARE(box.thread, qApp->thread());
        }
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(header(model()), QStringLiteral("No results found"));
        QVERIFY(!model()->isSearching());
    }

    // A long search shows the dialog; its cancel stops the search and keeps the earlier results.
    void cancelKeepsEarlierResults()
    {
        SearchModel* words = m_words->searchModel();
        search(words, QStringLiteral("o"));
        const QList<uint> all = pagesOf(words);
        QVERIFY(all.size() > 6);
        QCOMPARE(m_view.starts, 0);

        m_view.clear();
        m_view.cancelOnceShown = true;
        {
            EnvScope slow("PDFCORE_TEST_SEARCH_PAGE_MS", "150");
            search(words, QStringLiteral("o"));
        }
        QCOMPARE(m_view.starts, 1);
        // The first page alone predicts a long search, but the dialog waits for half a second.
        QVERIFY2(m_view.shownAfterMs >= 500, qPrintable(QString::number(m_view.shownAfterMs)));
        QCOMPARE(m_view.maximumValue, int(AppFixture::words().size()));
        QVERIFY(m_view.messages.contains(QStringLiteral("Searching (page 1 of 12)...")));
        const QList<uint> kept = pagesOf(words);
        QVERIFY(!kept.isEmpty());
        QVERIFY(kept.size() < all.size());
        QCOMPARE(kept, all.mid(0, kept.size()));
        QCOMPARE(header(words), QStringLiteral("Results: %1").arg(kept.size()));
        QVERIFY(!words->isSearching());
    }

    // A search started while one runs stops the first and shows only its own results.
    void newSearchStopsRunningOne()
    {
        SearchModel* words = m_words->searchModel();
        m_view.onMessage = [words] { search(words, QStringLiteral("kilo")); };
        {
            EnvScope slow("PDFCORE_TEST_SEARCH_PAGE_MS", "20");
            search(words, QStringLiteral("o"));
        }
        QCOMPARE(contexts(words), QStringList{QStringLiteral("kilo")});
        QCOMPARE(pagesOf(words), QList<uint>{10});
        QVERIFY(!words->isSearching());
        QCOMPARE(header(words), QStringLiteral("Results: 1"));
    }

    // Input that comes while a long search runs reaches the window after the search, in its order,
    // though the progress dialog came up between and blocked the window; during the search the
    // window takes none. The dialog's own cancel button takes its click during the search. Real
    // input through the X server on xcb, QtTest's window events elsewhere.
    void inputDuringSearchComesAfter()
    {
        const bool onXcb = QGuiApplication::platformName() == QLatin1String("xcb");
        RealPointer pointer;
        QVERIFY(!onXcb || pointer.isAvailable());
        SearchModel* words = m_words->searchModel();
        search(words, QStringLiteral("o"));
        const int all = words->rowCount();

        QWidget window;
        window.setGeometry(100, 100, 400, 200);
        auto* tabs = new QTabBar(&window);
        tabs->addTab(QStringLiteral("one"));
        tabs->addTab(QStringLiteral("two"));
        tabs->setGeometry(0, 0, 400, 40);
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(10, 60, 200, 30);
        auto* dialog = new QWidget(&window, Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->resize(200, 80);
        auto* cancel = new QPushButton(QStringLiteral("CANCEL"), dialog);
        cancel->setGeometry(50, 20, 100, 40);
        connect(cancel, &QPushButton::clicked, this, [this] { m_view.cancelClicked = true; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        bool reachedDuringSearch = false;
        const auto reached = [&] { reachedDuringSearch = reachedDuringSearch || words->isSearching(); };
        connect(tabs, &QTabBar::currentChanged, this, reached);
        connect(edit, &QLineEdit::textChanged, this, reached);

        // A click on the second tab and a key, soon after the search started.
        const QPoint tab = tabs->tabRect(1).center();
        if (onXcb)
            pointer.moveTo(tabs->mapToGlobal(tab));
        m_view.window = dialog;
        m_view.onMessage = [&] {
            if (onXcb) {
                pointer.sendButton(1, true);
                pointer.sendButton(1, false);
                pointer.sendKey(XK_x, true);
                pointer.sendKey(XK_x, false);
            } else {
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, tabs->mapTo(&window, tab));
                QTest::keyClick(window.windowHandle(), 'x');
            }
        };
        {
            EnvScope slow("PDFCORE_TEST_SEARCH_PAGE_MS", "150");
            search(words, QStringLiteral("o"));
        }
        QCOMPARE(m_view.starts, 1);
        QCOMPARE(words->rowCount(), all);
        QTRY_COMPARE(tabs->currentIndex(), 1);
        QTRY_COMPARE(edit->text(), QStringLiteral("x"));
        QVERIFY(!reachedDuringSearch);

        // Once the dialog is up, a click on its cancel button ends the search.
        m_view.clear();
        m_view.window = dialog;
        QTimer clickCancel;
        clickCancel.setInterval(50);
        bool clicked = false;
        QPoint placed;
        connect(&clickCancel, &QTimer::timeout, this, [&] {
            if (clicked || !dialog->isVisible() || !dialog->windowHandle()->isExposed())
                return;
            // Once the window manager has placed it.
            const QPoint centre = cancel->rect().center();
            const QPoint global = cancel->mapToGlobal(centre);
            if (global != placed) {
                placed = global;
                return;
            }
            clicked = true;
            if (onXcb) {
                pointer.sendMove(global);
                pointer.sendButton(1, true);
                pointer.sendButton(1, false);
            } else {
                QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, cancel->mapTo(dialog, centre));
            }
        });
        clickCancel.start();
        {
            EnvScope slow("PDFCORE_TEST_SEARCH_PAGE_MS", "300");
            search(words, QStringLiteral("o"));
        }
        QVERIFY(clicked);
        QVERIFY(m_view.cancelClicked);
        QVERIFY2(words->rowCount() < all, qPrintable(QString::number(words->rowCount())));
        QVERIFY(!words->isSearching());
        m_view.window = nullptr;
    }

    // Activating a hit marks its area in the viewer.
    void navigateMarksHit()
    {
        m_text->viewerHostWidget()->resize(800, 600);
        m_text->viewerHostWidget()->show();
        QCoreApplication::processEvents();
        search(model(), QStringLiteral("sword"));
        QCOMPARE(model()->rowCount(), 1);
        SX::Viewer::ICanvas* canvas = m_text->sxViewer()->get_Canvas();
        model()->navigate(QModelIndex());
        QVERIFY(SX::ObjPtr<SX::Graphics::IRegion>(canvas->get_MarkedRegion()).isNull());

        model()->navigate(model()->index(0));
        SX::ObjPtr<SX::Graphics::IRegion> marked(canvas->get_MarkedRegion());
        QVERIFY(!marked.isNull());
        QCOMPARE(marked->get_QuadCount(), 1u);
        SX::sx_rect box{};
        marked->GetBoundingBox(&box);
        // "sword" follows "words, " on a 400 x 100 page, in 24 pt type starting at x = 20.
        QVERIFY2(box.x > 90 && box.x < 200 && box.width > 40 && box.width < 90, qPrintable(QString::number(box.x)));
        QVERIFY(box.height > 10 && box.height < 40);
    }
    // Arabic beside Latin on one line, drawn from the right, in visual order and turned (pages 1
    // to 3 of tests/data/arabic-mixed-lines.pdf): each row shows its line in logical order, and
    // choosing a row marks the glyphs of its own hit in place of the row chosen before. Then
    // Arabic with vowel marks (tests/data/arabic-vowel-marks.pdf).
    void rightToLeftRows()
    {
        std::unique_ptr<DocWrapper> doc(new DocWrapper(QStringLiteral(TEST_DATA_DIR "/arabic-mixed-lines.pdf"), nullptr));
        QVERIFY(doc->isValid());
        doc->viewerHostWidget()->resize(800, 600);
        doc->viewerHostWidget()->show();
        QCoreApplication::processEvents();
        SearchModel* arabic = doc->searchModel();
        search(arabic, QString::fromUtf8("سلام"));
        const QString line = QString::fromUtf8("Hello سلام مرحبا World");
        QCOMPARE(contexts(arabic), (QStringList{line, line, line}));
        QCOMPARE(arabic->data(arabic->index(1), Qt::ToolTipRole).toString(),
                 QStringLiteral("<b>Page 2</b><br>") + line);

        SX::Viewer::ICanvas* canvas = doc->sxViewer()->get_Canvas();
        // The word's glyph boxes along the line in page space, as mutool's text gives them.
        struct Row {
            double from, to;
            bool turned;
        };
        const Row rows[] = {{147.61, 200.80, false}, {163.31, 226.29, false}, {147.61, 200.80, true}};
        for (int row = 0; row < 3; ++row) {
            arabic->navigate(arabic->index(row));
            SX::ObjPtr<SX::Graphics::IRegion> marked(canvas->get_MarkedRegion());
            QVERIFY(!marked.isNull());
            SX::sx_rect box{};
            marked->GetBoundingBox(&box);
            const double from = rows[row].turned ? box.y : box.x;
            const double length = rows[row].turned ? box.height : box.width;
            const double across = rows[row].turned ? box.width : box.height;
            QVERIFY2(qAbs(from - rows[row].from) < 0.1 && qAbs(from + length - rows[row].to) < 0.1,
                     qPrintable(QStringLiteral("row %1: %2 to %3").arg(row).arg(from).arg(from + length)));
            QVERIFY(across > 15 && across < 30);
        }
        doc.reset();

        // Letters with vowel marks that only the content's actual text names: the row shows them,
        // not a replacement character per glyph.
        doc.reset(new DocWrapper(QStringLiteral(TEST_DATA_DIR "/arabic-vowel-marks.pdf"), nullptr));
        QVERIFY(doc->isValid());
        search(doc->searchModel(), QString::fromUtf8("سلام"));
        QCOMPARE(contexts(doc->searchModel()), QStringList{QString::fromUtf8("كَتَبَ سلام")});
        doc.reset();
    }
};

APPFIXTURE_MAIN(TestSearchModel)
#include "tst_searchmodel.moc"
