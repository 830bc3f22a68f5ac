// The tool modes of a document: view/page mapping of the base mode, switching tools under the
// document's rights with the announcements following the engine, and form filling in forms mode.

#include "core/abstracttoolmode.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/toolmodes/formstoolmode.h"
#include "core/toolmodesprovider.h"
#include "core/viewerconfig.h"
#include "core/viewerhostwidget.h"

#include "appfixture.h"
#include "pdfbuild.h"

#include <sx/sxenums.h>
#include <sx/sxviewer.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The three rights that the tools in these tables depend on. Rows that are not about a refused
// tool run with all of them.
constexpr unsigned AllRights = SX::doc_perm_modify_content | SX::doc_perm_modify_annots | SX::doc_perm_fill_form;

using Steps = QStringList;
using Ints = QList<int>;

// Reads the first argument of each recorded emission back as E and turns it into a number, so that
// a table row can state the expected announcements as a plain list such as {11, 22}. The order of
// emission is kept.
template <class E>
QList<int> intsOf(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out << int(args.at(0).value<E>());
    return out;
}

// "tool N", "mode N" or "primary", as the tool actions and the tool modes ask.
void runSteps(ToolModesProvider* tools, const Steps& steps)
{
    // "tool 22" splits into the word and the number, and the number is cast straight to the enum.
    // A step with another first word is passed over without an error, so a misspelt row shows up
    // only through its expected results.
    for (const QString& step : steps) {
        const QStringList parts = step.split(' ');
        if (parts[0] == "tool")
            tools->setCurrentToolType(Enums::ToolType(parts[1].toInt()));
        else if (parts[0] == "mode")
            tools->setCurrentToolMode(Enums::ToolMode(parts[1].toInt()));
        else if (parts[0] == "primary")
            tools->beginPrimaryTool();
    }
}

// Asks the viewer itself and not the provider, so a test can tell what the engine runs apart from
// what the provider announces.
int engineToolMode(DocWrapper* doc)
{
    return doc->sxViewer()->get_ToolMode();
}

} // namespace

// Runs table rows against real documents. The mapping tests share m_mapDoc and change nothing in
// it, while the switching, form and highlighting tests open a document of their own, so that the
// tool, rights and signals of one row cannot reach the next. Both sample files are written once in
// initTestCase and reopened from disk by open().
class TestToolModes : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    QTemporaryDir m_dir;
    QString m_mixed;
    QString m_form;
    // Shared by the mapping tests, and released in cleanupTestCase before the application fixture
    // stops.
    std::unique_ptr<DocWrapper> m_mapDoc;

    // Gives null for a document that does not open, which the callers check first. The rights are
    // set before the caller can ask for a tool, because a switch is decided by the rights in force
    // at that moment.
    std::unique_ptr<DocWrapper> open(const QString& path, unsigned rights)
    {
        std::unique_ptr<DocWrapper> doc(new DocWrapper(path, nullptr));
        if (!doc->isValid())
            return nullptr;
        doc->docSecurity()->setStateForTest(rights, true, false);
        return doc;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        // The spies keep signal arguments as QVariant, and intsOf() reads these enums back out of
        // them.
        qRegisterMetaType<Enums::ToolMode>();
        qRegisterMetaType<Enums::ToolType>();
        // Mixed sizes and a page turned by 90 degrees.
        QList<PdfBuild::Page> pages;
        // Portrait, landscape and portrait again. Three different shown shapes make a mapping that
        // takes the size of the wrong page visible in the aspect ratio.
        for (const QByteArray& box : {QByteArray("0 0 300 400"), QByteArray("0 0 600 200"), QByteArray("0 0 300 400")}) {
            PdfBuild::Page p;
            p.content = "0 0 1 rg 10 10 50 50 re f";
            p.mediaBox = box;
            pages.append(p);
        }
        // The third page is 300 by 400 in the file but is shown as 400 by 300, which is the aspect
        // its mapping row expects.
        pages[2].extra = "/Rotate 90";
        m_mixed = m_dir.filePath(QStringLiteral("mixed.pdf"));
        QVERIFY(PdfBuild::write(m_mixed, PdfBuild::document(pages)));

        PdfBuild::FormBuilder form;
        // A single text field is enough for the document to count as having form fields. The mixed
        // document has none and serves as the opposite case.
        form.field("/FT /Tx /T (name) /Rect [50 300 250 320] " + PdfBuild::FormBuilder::da());
        m_form = m_dir.filePath(QStringLiteral("form.pdf"));
        QFile file(m_form);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(form.finish("0 0 300 400", "BT ET"));
        file.close();

        m_mapDoc = open(m_mixed, AllRights);
        QVERIFY(m_mapDoc);
        // The window is much wider than the pages are shown, so there is a free margin at both
        // sides for mapping() to probe. It has to be shown and its events handled before the
        // viewer's layout is asked for.
        m_mapDoc->viewerHostWidget()->resize(1400, 500);
        m_mapDoc->viewerHostWidget()->show();
        QCoreApplication::processEvents();
    }
    void cleanupTestCase()
    {
        m_mapDoc.reset();
        m_app.stop();
    }

    // Pages narrower than the window sit in its middle; every page, whatever its size or turn, maps
    // to the view and back, and the view point hits that page.
    void mapping_data()
    {
        // The aspect is the width over the height as shown: 0.75 for the upright page, 3 for the
        // wide one and about 1.33 for the turned one.
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("aspect");
        QTest::newRow("upright") << 0 << 300.0 / 400.0;
        QTest::newRow("wide") << 1 << 600.0 / 200.0;
        QTest::newRow("turned 90") << 2 << 400.0 / 300.0;
    }
    void mapping()
    {
        QFETCH(int, page);
        QFETCH(double, aspect);
        AbstractToolMode* tool = m_mapDoc->toolModesProvider()->currentTool();
        QVERIFY(tool);
        // The size comes from the mapper and already takes the page's turn into account, so the
        // same rectangle from {0, 0} covers the whole page in each row.
        const QRectF shown = m_mapDoc->mapper()->pageRect(unsigned(page));
        QVERIFY(!shown.isEmpty());

        const SX::sx_rect view = tool->mapPageRectToView({0, 0, shown.width(), shown.height()}, page);
        // Rules out a collapsed rectangle before the division below. The tolerance of 0.05 on the
        // ratio leaves room for rounding to pixels.
        QVERIFY(view.width > 10 && view.height > 10);
        QVERIFY2(std::abs(view.width / view.height - aspect) < 0.05, qPrintable(QString::number(view.width / view.height)));

        // Centred: the window's middle column crosses the page, both margins are free of pages.
        unsigned windowWidth = 0, windowHeight = 0;
        m_mapDoc->sxViewer()->GetWindowSize(&windowWidth, &windowHeight);
        const double middleY = view.y + view.height / 2;
        QVERIFY(std::abs((view.x + view.width / 2) - windowWidth / 2.0) <= 2.0);
        QCOMPARE(tool->pageIndexAtViewPos({windowWidth / 2.0, middleY}), page);
        // Makes sure that the probe at x = 1 really lies left of the page. Without a margin the
        // next check would fail for the wrong reason.
        QVERIFY(view.x > 2);
        // -1 is the answer for a view point that hits no page.
        QCOMPARE(tool->pageIndexAtViewPos({1, middleY}), -1);
        QCOMPARE(tool->pageIndexAtViewPos({windowWidth - 2.0, middleY}), -1);

        // A point off the centre with unequal fractions. The centre would come back unchanged even
        // if one direction of the mapping mirrored an axis.
        const SX::sx_point inside{shown.width() * 0.25, shown.height() * 0.75};
        const SX::sx_point v = tool->mapPageToView(inside, page);
        QCOMPARE(tool->pageIndexAtViewPos(v), page);
        const SX::sx_point back = tool->mapViewToPage(v, page);
        // The two axis errors are added up, and together they must stay under 2 page units, since
        // the view point may have been rounded.
        QVERIFY2(std::abs(back.x - inside.x) + std::abs(back.y - inside.y) < 2.0,
                 qPrintable(QStringLiteral("%1,%2").arg(back.x).arg(back.y)));
    }
    void mappingOfMissingPage_data()
    {
        QTest::addColumn<int>("page");
        // The document has pages 0 to 2, so -1 and 3 are the nearest indexes on either side of the
        // valid range.
        QTest::newRow("none") << -1;
        QTest::newRow("past the end") << 3;
    }
    void mappingOfMissingPage()
    {
        QFETCH(int, page);
        AbstractToolMode* tool = m_mapDoc->toolModesProvider()->currentTool();
        // Both directions answer with the origin for a page that does not exist. The inputs are
        // not zero themselves, so a mapping that passed its input through would be noticed.
        const SX::sx_point v = tool->mapPageToView({10, 10}, page);
        const SX::sx_point p = tool->mapViewToPage({700, 100}, page);
        QCOMPARE(v.x, 0.0);
        QCOMPARE(v.y, 0.0);
        QCOMPARE(p.x, 0.0);
        QCOMPARE(p.y, 0.0);
        QVERIFY(!tool->isPageEditable(page));
    }

    // (rights, requests) -> (tool running, engine tool, announcements).
    void switching_data()
    {
        // The numbers are enum values, as in the step strings. modeSignals and toolSignals list
        // the announcements in order, and a switch inside one mode adds to the second list only.
        QTest::addColumn<unsigned>("rights");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("engineMode");
        QTest::addColumn<Ints>("modeSignals");
        QTest::addColumn<Ints>("toolSignals");
        const unsigned annots = SX::doc_perm_modify_annots;
        const int none = SX::Viewer::tool_mode_none, ink = SX::Viewer::tool_mode_ink;
        const int annot = SX::Viewer::tool_mode_annot, content = SX::Viewer::tool_mode_page_content;
        QTest::newRow("pencil") << annots << Steps{"tool 22"} << 22 << ink << Ints{2} << Ints{22};
        // A refused tool does not leave the document as it was: the request for 22 ends in tool 9
        // of the same mode, and that tool is what gets announced.
        QTest::newRow("pencil without annotation rights") << 0u << Steps{"tool 22"} << 9 << none << Ints{2} << Ints{9};
        // Here the fallback is tool 1, and the engine still goes to its page content tool.
        QTest::newRow("edit text without content rights") << annots << Steps{"tool 3"} << 1 << content << Ints{1} << Ints{1};
        QTest::newRow("forms select without fill rights") << 0u << Steps{"tool 26"} << 25 << none << Ints{3} << Ints{25};
        QTest::newRow("repeated request") << annots << Steps{"tool 10", "tool 10"} << 10 << annot << Ints{2} << Ints{10};
        // The refused 22 falls back to 9, which is already running, so the second step announces
        // nothing.
        QTest::newRow("denied repeat of the hand") << 0u << Steps{"tool 9", "tool 22"} << 9 << none << Ints{2} << Ints{9};
        QTest::newRow("within one mode") << annots << Steps{"tool 11", "tool 22"} << 22 << ink << Ints{2} << Ints{11, 22};
        // Tools 1 and 2 share one engine tool, so the engine has no change of its own to report on
        // the second step. The switch must be announced all the same.
        QTest::newRow("same engine tool replayed") << AllRights << Steps{"tool 1", "tool 2"} << 2 << content << Ints{1}
                                                   << Ints{1, 2};
        QTest::newRow("between modes") << AllRights << Steps{"tool 22", "tool 2"} << 2 << content << Ints{2, 1}
                                       << Ints{22, 2};
        // A change of mode carries the kind of tool over: from tool 1 it arrives at 9, and from
        // tool 2 in the next row at 10.
        QTest::newRow("mode keeps the hand") << AllRights << Steps{"tool 1", "mode 2"} << 9 << none << Ints{1, 2}
                                             << Ints{1, 9};
        QTest::newRow("mode from select") << AllRights << Steps{"tool 2", "mode 2"} << 10 << annot << Ints{1, 2}
                                          << Ints{2, 10};
        // Asking for the mode that is already current must not reset tool 11 to the mode's
        // default.
        QTest::newRow("mode already current") << AllRights << Steps{"tool 11", "mode 2"} << 11 << annot << Ints{2}
                                              << Ints{11};
        QTest::newRow("mode without rights") << 0u << Steps{"mode 1"} << 1 << content << Ints{1} << Ints{1};
        // The primary tool belongs to the current mode: 25 gives way to 26, both in mode 3, so the
        // mode is announced once.
        QTest::newRow("primary from the hand") << AllRights << Steps{"tool 25", "primary"} << 26 << none << Ints{3}
                                               << Ints{25, 26};
        QTest::newRow("pages") << AllRights << Steps{"tool 22", "tool 27"} << 27 << none << Ints{2, 4} << Ints{22, 27};
        QTest::newRow("back to no tool") << AllRights << Steps{"tool 22", "tool 0"} << 0 << none << Ints{2, 0}
                                         << Ints{22, 0};
    }
    void switching()
    {
        QFETCH(unsigned, rights);
        QFETCH(Steps, steps);
        QFETCH(int, tool);
        QFETCH(int, engineMode);
        QFETCH(Ints, modeSignals);
        QFETCH(Ints, toolSignals);
        std::unique_ptr<DocWrapper> doc = open(m_mixed, rights);
        QVERIFY(doc);
        ToolModesProvider* tools = doc->toolModesProvider();
        // A fresh document runs tool 0. The spies are attached after this check and so record
        // nothing from the opening.
        QCOMPARE(int(tools->currentToolType()), 0);
        QSignalSpy modes(tools, &ToolModesProvider::currentToolModeChanged);
        QSignalSpy changes(tools, &ToolModesProvider::currentToolChanged);
        QSignalSpy properties(tools, &ToolModesProvider::updatePropertiesUiRequest);
        runSteps(tools, steps);
        QCOMPARE(int(tools->currentToolType()), tool);
        // The running object must be the very one that the provider hands out for this type, not
        // just one reporting the same number.
        QCOMPARE(tools->currentTool(), tools->getTool(Enums::ToolType(tool)));
        QCOMPARE(engineToolMode(doc.get()), engineMode);
        QCOMPARE(intsOf<Enums::ToolMode>(modes), modeSignals);
        QCOMPARE(intsOf<Enums::ToolType>(changes), toolSignals);
        // The properties panel is asked to refresh as often as a tool is announced.
        QCOMPARE(properties.count(), toolSignals.size());
    }

    // Without the engine's confirmation nothing is announced, though the tool mode runs the tool.
    void announcementsFollowTheEngine()
    {
        std::unique_ptr<DocWrapper> doc = open(m_mixed, AllRights);
        QVERIFY(doc);
        ToolModesProvider* tools = doc->toolModesProvider();
        QSignalSpy changes(tools, &ToolModesProvider::currentToolChanged);
        AbstractToolMode* annots = tools->getTool(Enums::ToolType::AnnotsPencilTool);
        // Begins the tool before the provider takes it as current, the reverse of a normal switch,
        // so the engine changes while the provider still points at another tool mode.
        annots->begin(Enums::ToolType::AnnotsPencilTool);
        tools->setCurrentTool(annots);
        QCOMPARE(engineToolMode(doc.get()), int(SX::Viewer::tool_mode_ink));
        // The report reached the provider while its current tool mode was another one.
        QCOMPARE(changes.count(), 0);
        // Sends the announcement by hand. It then carries the pencil, which shows that the
        // provider knew the tool and had only held the signal back.
        tools->notifyToolChanged();
        QCOMPARE(intsOf<Enums::ToolType>(changes), Ints{22});
        QVERIFY(tools->cachedSxToolState());
        QCOMPARE(tools->cachedSxToolState()->get_ToolMode(), int(SX::Viewer::tool_mode_ink));
    }

    // (fields, rights, requests) -> form filling on, and the highlighting it carries.
    void formFilling_data()
    {
        QTest::addColumn<bool>("withFields");
        QTest::addColumn<unsigned>("rights");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<bool>("filling");
        // Filling depends on three things at once: a document with fields, the right to fill and a
        // tool of forms mode. The rows after this one take one of them away, or move to the hand
        // of the same mode, which keeps filling on.
        QTest::newRow("forms mode") << true << AllRights << Steps{"tool 26"} << true;
        QTest::newRow("no tool yet") << true << AllRights << Steps{} << false;
        QTest::newRow("forms hand keeps it") << true << AllRights << Steps{"tool 26", "tool 25"} << true;
        QTest::newRow("annotation tool ends it") << true << AllRights << Steps{"tool 26", "tool 10"} << false;
        QTest::newRow("content tool ends it") << true << AllRights << Steps{"tool 26", "tool 2"} << false;
        QTest::newRow("no fill rights") << true << unsigned(SX::doc_perm_modify_annots) << Steps{"tool 26"} << false;
        QTest::newRow("no fields") << false << AllRights << Steps{"tool 26"} << false;
    }
    void formFilling()
    {
        QFETCH(bool, withFields);
        QFETCH(unsigned, rights);
        QFETCH(Steps, steps);
        QFETCH(bool, filling);
        std::unique_ptr<DocWrapper> doc = open(withFields ? m_form : m_mixed, rights);
        QVERIFY(doc);
        ToolModesProvider* tools = doc->toolModesProvider();
        // Checks the sample before the steps run, so the row without fields cannot pass because of
        // a wrongly built file.
        QCOMPARE(tools->hasFormFields(), withFields);
        runSteps(tools, steps);
        QCOMPARE(doc->viewerConfig()->formFillingEnabled(), filling);
        // The bits are checked only while filling is off, when neither may remain. With filling on
        // they depend on the setters, which highlighting() covers.
        const unsigned highlight = SX::draw_opt_highlight_fields | SX::draw_opt_highlight_req_fields;
        if (!filling)
            QCOMPARE(unsigned(doc->viewerConfig()->drawOptions()) & highlight, 0u);
    }

    // Highlighting follows the setters at once in forms mode, and only on the next entry elsewhere.
    void highlighting()
    {
        std::unique_ptr<DocWrapper> doc = open(m_form, AllRights);
        QVERIFY(doc);
        ToolModesProvider* tools = doc->toolModesProvider();
        auto* forms = dynamic_cast<FormsToolMode*>(tools->getTool(Enums::ToolType::FormsSelectTool));
        QVERIFY(forms);
        // Set before forms mode is entered, so both values are stored first and reach the draw
        // options with the switch below.
        forms->setHighlightForms(true);
        forms->setHighlightRequiredForms(true);
        auto options = [&] { return unsigned(doc->viewerConfig()->drawOptions()); };
        tools->setCurrentToolType(Enums::ToolType::FormsSelectTool);
        QVERIFY(options() & SX::draw_opt_highlight_req_fields);
        // Forms mode is current, so the bit drops without another switch. The bit for ordinary
        // fields has to survive, as the two are independent.
        forms->setHighlightRequiredForms(false);
        QVERIFY(!(options() & SX::draw_opt_highlight_req_fields));
        QVERIFY(options() & SX::draw_opt_highlight_fields);

        tools->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
        // The setter now stores the value without touching the draw options, because the
        // annotation tool is current. Entering forms mode again applies it.
        forms->setHighlightRequiredForms(true);
        QVERIFY(!(options() & SX::draw_opt_highlight_req_fields));
        tools->setCurrentToolType(Enums::ToolType::FormsSelectTool);
        QVERIFY(options() & SX::draw_opt_highlight_req_fields);
    }
};

APPFIXTURE_MAIN(TestToolModes)
#include "tst_toolmodes.moc"
