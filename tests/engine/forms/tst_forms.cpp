// Form filling in the viewer driven by scripted clicks and keys: values reach the fields, survive
// a save, raise their events; read-only fields, other tool modes and form filling off change
// nothing; field highlights follow the draw options; the CJK fallback event; values beyond the
// field's font are drawn in embedded fonts.
#include "viewer/viewertest.h"
#include "../../support/pdftools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyleFactory>

using namespace ViewerTest;
using namespace wynwin;

namespace {

// One page 300 x 200 pt. Rectangles are PDF user space; page space has y = 200 - y.
QByteArray formDocument(bool needAppearances = false, bool textAppearances = false, const QByteArray& pageExtra = QByteArray())
{
    using PdfBuild::ref;
    PdfBuild::FormBuilder f;
    const QByteArray da = f.da();
    // Appearances as a writer made them, for the text field and the list box.
    auto shown = [&](const QByteArray& bbox, const QByteArray& text) {
        if (!textAppearances)
            return QByteArray();
        const int n = f.b.addStream(" /Type /XObject /Subtype /Form /BBox [" + bbox + "] /Resources << /Font << /Helv " +
                                        ref(f.font) + " >> >>",
                                    "/Tx BMC q BT /Helv 10 Tf 0 g 2 6 Td (" + text + ") Tj ET Q EMC");
        return "/AP << /N " + ref(n) + " >> ";
    };
    f.field("/FT /Tx /T (name) /Rect [20 150 140 170] /V (old) " + da + shown("0 0 120 20", "old"));
    // /P is optional: the check box goes without.
    f.field("/FT /Btn /T (agree) /Rect [160 150 175 165] /V /Off " + f.states("Yes"), "/Type /Annot /Subtype /Widget /F 4 ");
    f.parent("/FT /Btn /T (color) /Ff 49152 /V /Off",
             {"/Rect [20 100 35 115] " + f.states("red"), "/Rect [50 100 65 115] " + f.states("blue")});
    f.field("/FT /Ch /T (size) /Ff 131072 /Opt [(S) (M) (L)] /V (S) /Rect [160 100 260 115] " + da);
    f.field("/FT /Ch /T (fruit) /Opt [(apple) (pear) (plum)] /Rect [20 20 120 80] " + da + shown("0 0 100 60", ""));
    f.field("/FT /Tx /T (fixed) /Ff 1 /V (keep) /Rect [160 20 260 40] " + da);
    f.field("/FT /Tx /T (req) /Ff 2 /Rect [160 50 260 70] " + da);
    f.field("/FT /Tx /T (notes) /Ff 4096 /Rect [270 60 295 140] " + da);
    f.field("/FT /Btn /T (reset) /Ff 65536 /Rect [270 150 295 170] /A << /S /ResetForm /Fields [(name)] >> ");
    f.field("/FT /Tx /T (pin) /Ff 16777216 /MaxLen 4 /Rect [125 122 185 142] " + da);   // comb
    f.field("/FT /Tx /T (code) /MaxLen 3 /Rect [195 122 255 142] " + da);
    f.field("/FT /Ch /T (city) /Ff 393216 /Opt [(Rome) [(osl) (Oslo)]] /V (Rome) /Rect [160 75 260 95] " + da);
    f.field("/FT /Ch /T (tags) /Ff 2097152 /Opt [(a) (b) (c)] /Rect [125 20 155 80] " + da);
    // Two radio groups whose first two buttons share their on state: in unison, and not.
    auto group = [&](const QByteArray& name, int flags, int x, const QList<QByteArray>& onStates) {
        QList<QByteArray> kids;
        for (const QByteArray& on : onStates) {
            kids << "/Rect [" + QByteArray::number(x) + " 2 " + QByteArray::number(x + 14) + " 16] " + f.states(on);
            x += 20;
        }
        f.parent("/FT /Btn /T (" + name + ") /Ff " + QByteArray::number(flags) + " /V /Off", kids);
    };
    group("shape", 32768 | 33554432, 20, {"sq", "sq", "ci"});
    group("mark", 32768, 200, {"x", "x", "y"});
    return f.finish("0 0 300 200", QByteArray(), needAppearances ? "/NeedAppearances true " : "", pageExtra);
}

// Page-space points of the fields.
const QPointF kName(80, 40), kAgree(167, 42), kRed(27, 92), kBlue(57, 92), kSize(210, 92), kFixed(210, 170),
    kReq(210, 140), kReset(282, 40), kNotes(282, 100);
// The list box's second row: "pear" is drawn at page y 139 to 143 (the list's top at 120).
const QPointF kPear(70, 139);
const QPointF kPin(155, 68), kCode(225, 68), kCity(210, 115), kTagA(140, 127), kTagB(140, 138), kTagC(140, 149);
// The radio buttons along the bottom: "shape" (in unison) and "mark".
const QPointF kSq1(27, 191), kSq2(47, 191), kCi(67, 191), kX1(207, 191), kX2(227, 191), kY(247, 191);

QString fieldValue(SX::PDF::IDocument* doc, const QString& name)
{
    SX::PDF::IForm* form = doc->get_Form();
    for (unsigned i = 0; i < form->get_FieldCount(); ++i) {
        Ref<SX::PDF::IFormField> f(form->GetField(i));
        if (text(f->get_Name()) == name)
            return text(f->get_Value());
    }
    return QStringLiteral("<missing>");
}

LPARAM at(QPointF v)
{
    return MAKELPARAM(int(std::lround(v.x())), int(std::lround(v.y())));
}

QPointF view(const Fixture& f, QPointF page)
{
    SX::sx_point p{page.x(), page.y()};
    f.canvas()->PageToCanvas(0, &p);
    return QPointF(p.x - f.canvas()->get_HorzOffset(), p.y - f.canvas()->get_VertOffset());
}

void click(Fixture& f, QPointF page, bool ctrl = false)
{
    const QPointF v = view(f, page);
    f.send(WM_LBUTTONDOWN, MK_LBUTTON | (ctrl ? MK_CONTROL : 0), at(v));
    f.send(WM_LBUTTONUP, ctrl ? MK_CONTROL : 0, at(v));
}

// The open editor (a closed one may wait for its deletion).
QLineEdit* editor(Fixture& f)
{
    for (QLineEdit* e : f.host.findChildren<QLineEdit*>(QStringLiteral("pdfcore.formfield.editor")))
        if (e->isVisible())
            return e;
    return nullptr;
}

// The open editor's text box of any kind (a combo box's is its line edit).
QWidget* anyEditor(Fixture& f)
{
    if (QLineEdit* e = editor(f))
        return e;
    for (QPlainTextEdit* e : f.host.findChildren<QPlainTextEdit*>(QStringLiteral("pdfcore.formfield.editor")))
        if (e->isVisible())
            return e;
    return nullptr;
}

QMenu* choices()
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("pdfcore.formfield.choices") && w->isVisible())
            return qobject_cast<QMenu*>(w);
    return nullptr;
}

// Dark pixels of a page-space area in the page drawn at 100 %.
int darkPixels(SX::PDF::IDocument* doc, const QRectF& area)
{
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
    int n = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y)
        for (int x = int(area.left()); x < int(area.right()); ++x)
            n += bmp->get_Bits()[y * bmp->get_Stride() + x * 4 + 1] < 128;
    return n;
}

void enableForms(Fixture& f, bool on)
{
    f.viewer->get_Settings()->get_FormFilling()->set_Enabled(on);
    f.viewer->get_Settings()->Apply();
}

int count(const QList<int>& list, int value)
{
    return int(std::count(list.begin(), list.end(), value));
}

struct Step {
    QPointF point;
    QString typed;    // text field: replaces the text, then Enter (or Escape with a leading "!")
    QString choose;   // combo box: the option chosen from the menu
    bool ctrl = false;
};

// A PDF text string of any characters: UTF-16BE with its byte order mark, in hex.
QByteArray pdfText(const QString& text)
{
    QByteArray hex = "<FEFF";
    for (QChar ch : text)
        hex += QByteArray::number(ch.unicode() + 0x10000, 16).mid(1).toUpper();
    return hex + ">";
}

// Fields of each layout on one page 300 x 260 pt, the size from their /DA (0: fitted to the box),
// none with an appearance: a value given is stored, for the form to draw at open.
struct ScriptField {
    QByteArray name;
    QByteArray rect;   // PDF user space
    QByteArray body;   // kind, flags, quadding, /DA
};
const QString kListRows[] = {QStringLiteral("Apple"), QStringLiteral("\u4e2d\u6587"), QStringLiteral("\ud55c\uad6d\uc5b4")};

QList<ScriptField> scriptFields()
{
    return {
        {"line", "10 160 290 185", "/FT /Tx /DA (/Helv 10 Tf 0 g)"},
        {"fitted", "10 125 140 150", "/FT /Tx /DA (/Helv 0 Tf 0 g)"},
        {"centred", "10 90 290 115", "/FT /Tx /Q 1 /DA (/TiRo 10 Tf 0 0 1 rg)"},
        {"lines", "10 10 110 80", "/FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g)"},
        {"cells", "150 50 290 80", "/FT /Tx /Ff 16777216 /MaxLen 4 /DA (/Helv 12 Tf 0 g)"},
        {"combo", "150 125 290 150", "/FT /Ch /Ff 393216 /Opt [(Rome)] /DA (/Helv 10 Tf 0 g)"},
        {"list", "150 205 290 245",
         "/FT /Ch /Opt [" + pdfText(kListRows[0]) + " " + pdfText(kListRows[1]) + " " + pdfText(kListRows[2]) +
             "] /DA (/Helv 10 Tf 0 g)"},
    };
}

ScriptField scriptField(const QString& name)
{
    for (const ScriptField& field : scriptFields())
        if (name == QLatin1String(field.name))
            return field;
    return {};
}

QByteArray scriptsDocument(const QString& storedField = QString(), const QString& stored = QString())
{
    PdfBuild::FormBuilder f;
    for (const ScriptField& field : scriptFields())
        f.field(field.body + " /T (" + field.name + ") /Rect [" + field.rect + "]" +
                (storedField == QLatin1String(field.name) ? " /V " + pdfText(stored) : QByteArray()));
    return f.finish("0 0 300 260", QByteArray());
}

// The object numbers of the fonts the normal appearance of a field lists, as qpdf reads the file.
QList<int> appearanceFonts(const QString& path, const QString& field)
{
    const QJsonObject objects =
        QJsonDocument::fromJson(run(QStringLiteral("qpdf"), {"--json=2", "--json-key=qpdf", path}))
            .object().value("qpdf").toArray().at(1).toObject();
    // A dictionary, also behind a reference (a stream's dictionary for a stream).
    const auto dict = [&](const QJsonValue& v) {
        if (v.isObject())
            return v.toObject();
        const QJsonObject o = objects.value("obj:" + v.toString()).toObject();
        return o.contains("stream") ? o.value("stream").toObject().value("dict").toObject() : o.value("value").toObject();
    };
    QList<int> fonts;
    for (const QJsonValue& v : objects) {
        const QJsonObject widget = v.toObject().value("value").toObject();
        if (widget.value("/T").toString() != "u:" + field)
            continue;
        const QJsonObject normal = dict(dict(widget.value("/AP")).value("/N"));
        const QJsonObject list = dict(dict(normal.value("/Resources")).value("/Font"));
        for (const QJsonValue& font : list)
            fonts << font.toString().section(' ', 0, 0).toInt();
    }
    return fonts;
}

// Ink of the page as poppler draws it at 144 dpi, inside a field's rectangle (PDF user space).
QImage popplerField(const QString& path, const QByteArray& rect, QTemporaryDir& dir)
{
    const QString base = dir.filePath(QStringLiteral("shot"));
    run(QStringLiteral("pdftoppm"), {"-r", "144", "-png", "-singlefile", path, base});
    const QList<QByteArray> r = rect.split(' ');
    const QImage page(base + ".png");
    return page.copy(QRect(QPoint(r[0].toInt() * 2 + 3, (page.height() / 2 - r[3].toInt()) * 2 + 3),
                           QPoint(r[2].toInt() * 2 - 4, (page.height() / 2 - r[1].toInt()) * 2 - 4)));
}

bool inked(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 160;
}

// Runs of columns (or rows) with ink, split by blank ones: glyphs side by side, lines one above the other.
int inkBands(const QImage& img, bool rows)
{
    int bands = 0;
    bool inBand = false;
    for (int i = 0; i < (rows ? img.height() : img.width()); ++i) {
        bool any = false;
        for (int j = 0; j < (rows ? img.width() : img.height()) && !any; ++j)
            any = rows ? inked(img, j, i) : inked(img, i, j);
        bands += any && !inBand;
        inBand = any;
    }
    return bands;
}

// Without blanks and the embedding controls poppler puts around right-to-left runs.
QString withoutBlanks(QString s)
{
    return s.remove(QRegularExpression(QStringLiteral("[\\s\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
}

// Choice fields whose stored /I and /V disagree with what a click chooses: a list of [export
// label] pairs, a multi-select list, a combo box of pairs and a list one row high. Page 300 x 200.
QByteArray choicesDocument()
{
    PdfBuild::FormBuilder f;
    const QByteArray da = f.da();
    f.field("/FT /Ch /T (letters) /Opt [[(d) (D)] [(e) (E)] [(f) (F)]] /I [0] /V (d) /Rect [20 100 120 140] " + da);
    f.field("/FT /Ch /T (many) /Ff 2097152 /Opt [(a) (b) (c)] /I [0] /V [(a)] /Rect [140 100 200 140] " + da);
    f.field("/FT /Ch /T (pick) /Ff 131072 /Opt [[(c) (C)] [(x) (Xylophone)]] /V (c) /Rect [20 60 120 80] " + da);
    f.field("/FT /Ch /T (one) /Opt [(p) (q) (r) (s)] /V (p) /Rect [140 60 240 74] " + da);
    return f.finish("0 0 300 200", QByteArray());
}
// Page-space points: the rows of "letters" (lines of 10.9 pt from 2 pt under its top at 60),
// of "many" (top at 60), the combo box.
const QPointF kRowD(70, 67), kRowF(70, 89), kManyC(170, 89), kPick(70, 130), kOne(190, 133);

// The dictionary of the field named name in a file, as qpdf reads it.
QJsonObject savedField(const QString& path, const QString& name)
{
    const QJsonObject objects =
        QJsonDocument::fromJson(run(QStringLiteral("qpdf"), {"--json=2", "--json-key=qpdf", path}))
            .object().value("qpdf").toArray().at(1).toObject();
    for (const QJsonValue& v : objects) {
        const QJsonObject o = v.toObject().value("value").toObject();
        if (o.value("/T").toString() == "u:" + name)
            return o;
    }
    return {};
}

// Pixels of the list selection colour in a page-space band of the page as poppler draws it at 72 dpi.
int selectionPixels(const QString& path, const QRect& band, QTemporaryDir& dir)
{
    const QString base = dir.filePath(QStringLiteral("rows"));
    run(QStringLiteral("pdftoppm"), {"-r", "72", "-png", "-singlefile", path, base});
    const QImage page(base + ".png");
    int n = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor c = page.pixelColor(x, y);
            n += std::abs(c.red() - 153) < 12 && std::abs(c.green() - 191) < 12 && std::abs(c.blue() - 217) < 12;
        }
    return n;
}

// The field the keyboard is in: the name its editor or focus frame carries; empty when none.
QString focusedField()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w->property("pdfcore.field").isValid())
            return w->property("pdfcore.field").toString();
    return QString();
}

void tabFromThePage(Fixture& f)
{
    f.host.activateWindow();
    f.send(WM_KEYDOWN, VK_TAB, 1);
    f.send(WM_KEYUP, VK_TAB, 1);
    QCoreApplication::processEvents();
}

// A key to whatever holds the keyboard.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QWidget* w = QApplication::focusWidget();
    QVERIFY(w);
    QKeyEvent down(QEvent::KeyPress, key, mods, text), up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
    QCoreApplication::processEvents();
}

} // namespace

Q_DECLARE_METATYPE(Step)

class TestForms : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_dir.reset(new QTemporaryDir); }
    void fill_data();
    void fill();
    void nothingOutsideFormFilling_data();
    void nothingOutsideFormFilling();
    void editorFollowsZoomAndFocusLossCommits();
    void editorHidesTheSavedAppearance();
    void multiLineEnterIsALineBreak();
    void tabWalksThePageFields_data();
    void tabWalksThePageFields();
    void needAppearancesCleared();
    void storedValuesShownAtOpen_data();
    void storedValuesShownAtOpen();
    void highlights_data();
    void highlights();
    void copyToBitmapHighlights();
    void cjkFallbackOncePerDocument();
    void appearancesWaitWhileAutoUpdateOff_data();
    void appearancesWaitWhileAutoUpdateOff();
    void valuesBeyondTheFieldFont_data();
    void valuesBeyondTheFieldFont();
    void choicesSaveWhatTheyShow();
    void tabWalksEveryField_data();
    void tabWalksEveryField();
    void keysChangeFields_data();
    void keysChangeFields();
    void oneRowListReachesEveryOption();
    void turnedFieldEditedTurned_data();
    void turnedFieldEditedTurned();

private:
    QString fixture(const QString& name, bool needAppearances = false, bool textAppearances = false)
    {
        const QString path = m_dir->filePath(name);
        PdfBuild::write(path, formDocument(needAppearances, textAppearances));
        return path;
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestForms::fill_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes");
    QTest::newRow("text, Enter") << QList<Step>{{kName, "Alice", {}}} << "name" << "Alice" << 1;
    QTest::newRow("text, Escape") << QList<Step>{{kName, "!Bob", {}}} << "name" << "old" << 0;
    QTest::newRow("text unchanged") << QList<Step>{{kName, "old", {}}} << "name" << "old" << 0;
    QTest::newRow("check box") << QList<Step>{{kAgree, {}, {}}} << "agree" << "Yes" << 1;
    QTest::newRow("check box twice") << QList<Step>{{kAgree, {}, {}}, {kAgree, {}, {}}} << "agree" << "Off" << 2;
    QTest::newRow("radio") << QList<Step>{{kRed, {}, {}}} << "color" << "red" << 1;
    QTest::newRow("radio group exclusive") << QList<Step>{{kRed, {}, {}}, {kBlue, {}, {}}} << "color" << "blue" << 2;
    QTest::newRow("combo box") << QList<Step>{{kSize, {}, "L"}} << "size" << "L" << 1;
    QTest::newRow("list box") << QList<Step>{{kPear, {}, {}}} << "fruit" << "pear" << 1;
    QTest::newRow("read-only text") << QList<Step>{{kFixed, "new", {}}} << "fixed" << "keep" << 0;
    QTest::newRow("reset button") << QList<Step>{{kName, "Alice", {}}, {kReset, {}, {}}} << "name" << "" << 2;
    QTest::newRow("max length") << QList<Step>{{kCode, "12345", {}}} << "code" << "123" << 1;
    QTest::newRow("comb") << QList<Step>{{kPin, "98765", {}}} << "pin" << "9876" << 1;
    QTest::newRow("editable combo, own text") << QList<Step>{{kCity, "Paris", {}}} << "city" << "Paris" << 1;
    QTest::newRow("editable combo, an option's label") << QList<Step>{{kCity, "Oslo", {}}} << "city" << "osl" << 1;
    QTest::newRow("multi-select, click") << QList<Step>{{kTagB, {}, {}}} << "tags" << "b" << 1;
    QTest::newRow("multi-select, click replaces")
        << QList<Step>{{kTagA, {}, {}}, {kTagC, {}, {}}} << "tags" << "c" << 2;
    QTest::newRow("multi-select, Ctrl adds")
        << QList<Step>{{kTagC, {}, {}}, {kTagA, {}, {}, true}} << "tags" << "a\nc" << 2;
    QTest::newRow("multi-select, Ctrl takes away")
        << QList<Step>{{kTagA, {}, {}}, {kTagB, {}, {}, true}, {kTagA, {}, {}, true}} << "tags" << "b" << 3;
    QTest::newRow("radios in unison") << QList<Step>{{kSq1, {}, {}}} << "shape" << "sq" << 1;
    QTest::newRow("radios with one state, not in unison") << QList<Step>{{kX1, {}, {}}} << "mark" << "x" << 1;
    QTest::newRow("radio of the same state, not in unison")
        << QList<Step>{{kX1, {}, {}}, {kX2, {}, {}}} << "mark" << "x" << 2;
}

void TestForms::fill()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QFETCH(int, changes);
    Fixture f(fixture(QStringLiteral("form.pdf")), 500, 400);
    EventLog docEvents;
    f.doc->set_EventSink(&docEvents);
    enableForms(f, true);
    f.settled();   // the page's display lists exist before the change
    f.events.seen.clear();
    for (const Step& s : steps) {
        click(f, s.point, s.ctrl);
        QLineEdit* e = editor(f);
        if (!s.typed.isEmpty() && e) {
            QVERIFY(e->isVisible());
            e->selectAll();
            const bool escape = s.typed.startsWith(QLatin1Char('!'));
            QTest::keyClicks(e, escape ? s.typed.mid(1) : s.typed);
            QTest::keyClick(e, escape ? Qt::Key_Escape : Qt::Key_Return);
            QCoreApplication::processEvents();
            QVERIFY(!editor(f));
        } else if (!s.typed.isEmpty()) {
            QCOMPARE(field, QStringLiteral("fixed"));   // no editor opens on a read-only field
        }
        if (!s.choose.isEmpty()) {
            QMenu* menu = choices();
            QVERIFY(menu);
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == s.choose)
                    chosen = a;
            QVERIFY(chosen);
            chosen->trigger();
            QCoreApplication::processEvents();
        }
    }
    QCOMPARE(fieldValue(f.doc.get(), field), expected);
    QCOMPARE(count(docEvents.types, SX::doc_event_form_field), changes);
    for (int i = 0; i < docEvents.types.size(); ++i)
        if (docEvents.types[i] == SX::doc_event_form_field)
            QCOMPARE(docEvents.pages[i], 0);
    QCOMPARE(count(docEvents.types, SX::doc_event_mod_doc), changes);
    QCOMPARE(count(f.events.types(), SX::viewer_event_doc_activity), changes);
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("fixed")), QStringLiteral("keep"));
    if (field == QLatin1String("agree") || field == QLatin1String("color")) {
        // The button clicked last shows its state: the blue square of "on".
        const QRgb c = f.settled().pixel(view(f, steps.last().point).toPoint());
        QCOMPARE(c == qRgb(0, 0, 255), expected != QLatin1String("Off"));
    }
    if (field == QLatin1String("shape") || field == QLatin1String("mark")) {
        // Buttons of one on state turn on together only in unison; the button clicked last is on.
        const QImage shot = f.settled();
        auto on = [&](QPointF p) { return shot.pixel(view(f, p).toPoint()) == qRgb(0, 0, 255); };
        const bool unison = field == QLatin1String("shape");
        const QPointF first = unison ? kSq1 : kX1, second = unison ? kSq2 : kX2, other = unison ? kCi : kY;
        QVERIFY(on(steps.last().point));
        QCOMPARE(on(first) && on(second), unison);
        QVERIFY(!on(other));
    }
    f.doc->set_EventSink(nullptr);
    if (changes == 0)
        return;
    // The value is the file's after a save.
    const QString saved = m_dir->filePath(QStringLiteral("filled.pdf"));
    save(f.doc.get(), saved);
    Ref<SX::PDF::IDocument> again(open(saved));
    QCOMPARE(fieldValue(again.get(), field), expected);
}

void TestForms::nothingOutsideFormFilling_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("mode");
    QTest::newRow("form filling off") << false << int(tool_mode_none);
    QTest::newRow("select text mode") << true << int(tool_mode_select_text);
    QTest::newRow("annotation mode") << true << int(tool_mode_annot);
}

void TestForms::nothingOutsideFormFilling()
{
    QFETCH(bool, enabled);
    QFETCH(int, mode);
    Fixture f(fixture(QStringLiteral("form.pdf")), 500, 400);
    enableForms(f, enabled);
    f.viewer->set_ToolMode(mode);
    EventLog docEvents;
    f.doc->set_EventSink(&docEvents);
    for (QPointF p : {kName, kAgree, kRed, kSize, kPear})
        click(f, p);
    QVERIFY(!editor(f));
    QVERIFY(!choices());
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("agree")), QStringLiteral("Off"));
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("color")), QStringLiteral("Off"));
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("fruit")), QString());
    QCOMPARE(count(docEvents.types, SX::doc_event_form_field), 0);
    f.doc->set_EventSink(nullptr);
}

void TestForms::editorFollowsZoomAndFocusLossCommits()
{
    Fixture f(fixture(QStringLiteral("form.pdf")), 500, 400);
    enableForms(f, true);
    click(f, kName);
    QLineEdit* e = editor(f);
    QVERIFY(e);
    // Over the field (120 x 20 pt) at the current zoom, in the field's font size.
    const double s = f.canvas()->get_Zoom() * 96.0 / 72.0;
    QVERIFY(std::abs(e->width() - 120 * s) <= 2);
    QVERIFY(std::abs(e->height() - 20 * s) <= 2);
    QCOMPARE(e->font().pixelSize(), int(std::lround(10 * s)));
    QCOMPARE(e->text(), QStringLiteral("old"));
    f.canvas()->set_Zoom(2.0);
    QVERIFY(std::abs(e->width() - 120 * 2.0 * 96 / 72) <= 2);
    QVERIFY(std::abs(e->geometry().left() - view(f, QPointF(20, 30)).x()) <= 2);
    // Scrolling moves it with its field.
    const QRect unscrolled = e->geometry();
    f.canvas()->set_VertOffset(f.canvas()->get_VertOffset() - 40);
    f.canvas()->set_HorzOffset(f.canvas()->get_HorzOffset() - 30);
    QCOMPARE(e->geometry().topLeft(), unscrolled.topLeft() + QPoint(30, 40));
    QVERIFY(std::abs(e->geometry().top() - view(f, QPointF(20, 30)).y()) <= 2);
    QVERIFY(std::abs(e->geometry().left() - view(f, QPointF(20, 30)).x()) <= 2);
    // Switching the tool mode ends the editing like a focus loss: the text is written.
    e->setText(QStringLiteral("Zed"));
    f.viewer->set_ToolMode(tool_mode_select_text);
    QCoreApplication::processEvents();
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("name")), QStringLiteral("Zed"));
    f.viewer->set_ToolMode(tool_mode_none);
    // A press elsewhere commits too.
    click(f, kName);
    QVERIFY(editor(f));
    editor(f)->setText(QStringLiteral("Yan"));
    click(f, QPointF(150, 190));
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("name")), QStringLiteral("Yan"));
}

// The open editor is opaque over its field: the saved appearance ("old") does not show under the
// live text, even with the editor emptied, under a style that draws line edits without a panel (as
// the program's does).
void TestForms::editorHidesTheSavedAppearance()
{
    class NoPanelStyle : public QProxyStyle {
    public:
        void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const override
        {
            if (element != PE_PanelLineEdit)
                QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    };
    const QString styleName = QApplication::style()->objectName();
    QApplication::setStyle(new NoPanelStyle);
    const auto restore = qScopeGuard([&] { QApplication::setStyle(QStyleFactory::create(styleName)); });
    Fixture f(fixture(QStringLiteral("form.pdf")), 500, 400);
    f.host.show();
    enableForms(f, true);
    const auto inkUnder = [&](const QRect& area) {
        const QImage shot = f.host.grab().toImage();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGray(shot.pixel(x, y)) < 128;
        return n;
    };
    click(f, kName);
    QLineEdit* e = editor(f);
    QVERIFY(e);
    const QRect area = e->geometry().adjusted(1, 1, -1, -1);
    e->hide();
    // Drawn once its tiles are in.
    QTRY_VERIFY_WITH_TIMEOUT(inkUnder(area) > 10, 20000);
    e->show();
    e->clear();
    QCOMPARE(inkUnder(area), 0);
}

void TestForms::multiLineEnterIsALineBreak()
{
    Fixture f(fixture(QStringLiteral("form.pdf")), 500, 400);
    QApplication::setActiveWindow(&f.host);   // focus events need an active window
    enableForms(f, true);
    click(f, kNotes);
    auto* e = f.host.findChild<QPlainTextEdit*>(QStringLiteral("pdfcore.formfield.editor"));
    QVERIFY(e && e->isVisible());
    QTest::keyClicks(e, QStringLiteral("one"));
    QTest::keyClick(e, Qt::Key_Return);
    QTest::keyClicks(e, QStringLiteral("two"));
    QVERIFY(e->isVisible());
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("notes")), QString());
    e->clearFocus();   // focus loss commits
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("notes")), QStringLiteral("one\ntwo"));
}

void TestForms::tabWalksThePageFields_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QString>("fromField");
    QTest::addColumn<bool>("back");
    QTest::addColumn<QString>("toField");
    // Text fields next to each other in the page's order (tabWalksEveryField walks them all).
    QTest::newRow("Tab into a multi-line field") << kReq << "req" << false << "notes";
    QTest::newRow("Shift+Tab") << kCode << "code" << true << "pin";
    QTest::newRow("Tab into an editable combo box") << kCode << "code" << false << "city";
    QTest::newRow("Shift+Tab out of a multi-line field") << kNotes << "notes" << true << "req";
}

void TestForms::tabWalksThePageFields()
{
    QFETCH(QPointF, from);
    QFETCH(QString, fromField);
    QFETCH(bool, back);
    QFETCH(QString, toField);
    Fixture f(fixture(QStringLiteral("form.pdf")), 500, 400);
    QApplication::setActiveWindow(&f.host);
    enableForms(f, true);
    click(f, from);
    QWidget* first = anyEditor(f);
    QVERIFY(first);
    QTest::keyClick(first, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(first, QStringLiteral("A"));
    QTest::keyClick(first, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::processEvents();
    // The first value is written at once and the keyboard is in the next field's editor.
    QCOMPARE(fieldValue(f.doc.get(), fromField), QStringLiteral("A"));
    QWidget* second = anyEditor(f);
    QVERIFY(second && second != first);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus == second || (focus && focus->isAncestorOf(second)));   // a combo box holds its line's focus
    QTest::keyClick(second, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(second, QStringLiteral("B"));
    click(f, QPointF(150, 190));   // a press outside commits
    QCOMPARE(fieldValue(f.doc.get(), toField), QStringLiteral("B"));
    QCOMPARE(fieldValue(f.doc.get(), fromField), QStringLiteral("A"));
}

void TestForms::needAppearancesCleared()
{
    const QString path = fixture(QStringLiteral("needs.pdf"), true);
    {
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QVERIFY(original.readAll().contains("/NeedAppearances true"));
    }
    Fixture f(path, 500, 400);
    enableForms(f, true);
    click(f, kAgree);
    const QString saved = m_dir->filePath(QStringLiteral("needs-saved.pdf"));
    save(f.doc.get(), saved);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("NeedAppearances"));
}

// A form whose writer left the appearances to the reader (/NeedAppearances, the text field's
// stream empty) or left them out shows its stored values as soon as it opens, without counting
// as changed; the list box's chosen row is marked, on screen and in the saved appearance.
void TestForms::storedValuesShownAtOpen_data()
{
    QTest::addColumn<bool>("needAppearances");
    QTest::addColumn<bool>("encrypted");   // built once the password is given
    QTest::newRow("asked for") << true << false;
    QTest::newRow("missing") << false << false;
    QTest::newRow("asked for, encrypted") << true << true;
}

void TestForms::storedValuesShownAtOpen()
{
    QFETCH(bool, needAppearances);
    QFETCH(bool, encrypted);
    if (encrypted && !haveTool(QStringLiteral("qpdf")))
        QSKIP("qpdf is not installed");
    using PdfBuild::ref;
    PdfBuild::FormBuilder form;
    QByteArray textAp;
    if (needAppearances) {
        const int empty = form.b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 180 25]", "/Tx BMC EMC");
        textAp = "/AP << /N " + ref(empty) + " >> ";
    }
    form.field("/FT /Tx /T (name) /V (Alice) /Rect [20 150 200 175] " + form.da() + textAp);
    form.field("/FT /Ch /T (pick) /Opt [(One) (Two) (Three)] /V (Two) /Rect [20 40 200 110] /MK << /BG [1 1 1] >> " +
               form.da());
    const QString path = m_dir->filePath(QStringLiteral("stored-%1.pdf").arg(needAppearances));
    QVERIFY(PdfBuild::write(path, form.finish("0 0 300 200", QByteArray(),
                                              needAppearances ? "/NeedAppearances true " : "")));
    const QString opened = encrypted ? m_dir->filePath(QStringLiteral("stored-encrypted.pdf")) : path;
    if (encrypted) {
        int code = -1;
        run(QStringLiteral("qpdf"), {"--encrypt", "user", "owner", "256", "--", path, opened}, &code);
        QCOMPARE(code, 0);
    }
    // Page space at 1 pixel a point: the text field and the list box.
    const QRect textArea(20, 25, 180, 25), listArea(20, 90, 180, 70);
    auto selectionPixels = [&](const QImage& image) {
        int n = 0;
        for (int y = listArea.top(); y <= listArea.bottom(); ++y)
            for (int x = listArea.left(); x <= listArea.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += qBlue(p) > qRed(p) + 30 && qGreen(p) < 230;
            }
        return n;
    };
    auto ink = [](const QImage& image, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    Ref<SX::PDF::IDocument> doc(open(opened));
    if (encrypted)
        QVERIFY(doc->get_Properties()->get_Security()->get_PasswordSecurity()->SetUserPassword(L"user"));
    QVERIFY(!doc->get_Properties()->get_Modified());
    {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
        const QImage shown(bmp->get_Bits(), int(bmp->get_Width()), int(bmp->get_Height()), int(bmp->get_Stride()),
                           QImage::Format_RGBA8888);
        QVERIFY2(ink(shown, textArea) > 30, qPrintable(QString::number(ink(shown, textArea))));
        QVERIFY2(selectionPixels(shown) > 1000, qPrintable(QString::number(selectionPixels(shown))));
    }
    // What other readers draw of the saved appearances.
    if (!haveTool(QStringLiteral("mutool")))
        QSKIP("mutool is not installed");
    const QString saved = m_dir->filePath(QStringLiteral("stored-saved-%1%2.pdf").arg(needAppearances).arg(encrypted));
    save(doc.get(), saved);
    const QString png = m_dir->filePath(QStringLiteral("stored-%1%2.png").arg(needAppearances).arg(encrypted));
    const QStringList password = encrypted ? QStringList{"-p", "user"} : QStringList();
    run(QStringLiteral("mutool"), QStringList{"draw", "-q"} + password + QStringList{"-r", "72", "-o", png, saved, "1"});
    const QImage drawn(png);
    QVERIFY(!drawn.isNull());
    QVERIFY2(ink(drawn, textArea) > 30, qPrintable(QString::number(ink(drawn, textArea))));
    QVERIFY2(selectionPixels(drawn) > 1000, qPrintable(QString::number(selectionPixels(drawn))));
    const QString text =
        QString::fromUtf8(run(QStringLiteral("mutool"), QStringList{"draw", "-q"} + password + QStringList{"-F", "txt", saved}));
    QVERIFY2(text.contains(QLatin1String("Alice")) && text.contains(QLatin1String("Two")), qPrintable(text));
}

void TestForms::highlights_data()
{
    QTest::addColumn<unsigned>("options");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("filled");     // the inside of every field tinted
    QTest::addColumn<bool>("outlined");   // the edge of every field tinted, inside untouched
    QTest::addColumn<bool>("redEdge");    // the required field's edge red
    QTest::newRow("none") << 0x18000u << 0 << false << false << false;
    QTest::newRow("fields, fill") << 0x18010u << 0 << true << false << false;
    QTest::newRow("fields, outline") << 0x18010u << 1 << false << true << false;
    QTest::newRow("required") << 0x18020u << 0 << false << false << true;
    QTest::newRow("both") << 0x18030u << 0 << true << false << true;
}

void TestForms::highlights()
{
    QFETCH(unsigned, options);
    QFETCH(int, mode);
    QFETCH(bool, filled);
    QFETCH(bool, outlined);
    QFETCH(bool, redEdge);
    Fixture f(fixture(QStringLiteral("form.pdf")), 500, 400);
    f.viewer->get_Settings()->set_DrawOptions(options);
    f.viewer->get_Settings()->get_FormFilling()->set_HighlightMode(mode);
    f.viewer->get_Settings()->Apply();
    const QImage shot = f.settled();
    auto px = [&](QPointF page) { return shot.pixel(view(f, page).toPoint()); };
    // The pixel with the least green within two rows of a horizontal edge: where a line lies.
    auto edgeAt = [&](QPointF page) {
        const QPoint v = view(f, page).toPoint();
        QRgb best = shot.pixel(v);
        for (int dy = -2; dy <= 2; ++dy)
            if (qGreen(shot.pixel(v.x(), v.y() + dy)) < qGreen(best))
                best = shot.pixel(v.x(), v.y() + dy);
        return best;
    };
    const QRgb white = qRgb(255, 255, 255), tint = qRgb(223, 236, 255);
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    // The text field "name": inside at its middle, edge on its top line (page y 30).
    const QRgb inside = px(kName), edge = edgeAt(QPointF(80, 30));
    QVERIFY2(near(inside, filled ? tint : white), qPrintable(QColor(inside).name()));
    if (outlined)
        QVERIFY2(qRed(edge) < 240 && qBlue(edge) > 200, qPrintable(QColor(edge).name()));
    else if (!filled)
        QVERIFY2(near(edge, white), qPrintable(QColor(edge).name()));
    // The required field "req" (page y 130..150).
    const QRgb reqEdge = edgeAt(QPointF(210, 130)), reqInside = px(kReq);
    QCOMPARE(qRed(reqEdge) > 200 && qGreen(reqEdge) < 80, redEdge);
    QCOMPARE(near(reqInside, filled ? tint : white), true);
    // Thumbnails are drawn with the viewer's draw options too.
    Ref<SX::Graphics::IBitmapData> thumb(f.viewer->GetPageThumb(0, 300, 200));
    const unsigned char* t = thumb->get_Bits() + 40 * thumb->get_Stride() + 80 * 4;
    QCOMPARE(near(qRgb(t[0], t[1], t[2]), tint), filled);
    // Highlights lie over the tiles, not in them: the page bitmap shows none.
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
    const unsigned char* p = bmp->get_Bits() + 40 * bmp->get_Stride() + 80 * 4;
    QCOMPARE(qRgb(p[0], p[1], p[2]), white);
}

void TestForms::copyToBitmapHighlights()
{
    Ref<SX::PDF::IDocument> doc(open(fixture(QStringLiteral("form.pdf"))));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    auto at = [&](unsigned options, unsigned flags, QPointF pt) {
        Ref<SX::Graphics::IBitmapData> bmp(
            page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), options, flags));
        const unsigned char* p = bmp->get_Bits() + int(pt.y()) * bmp->get_Stride() + int(pt.x()) * 4;
        return qRgb(p[0], p[1], p[2]);
    };
    QVERIFY(qRed(at(SX::draw_opt_highlight_fields, 0, kName)) < 235);
    QCOMPARE(at(0, 0, kName), qRgb(255, 255, 255));
    // Without the form-field layer there are no fields to highlight.
    QCOMPARE(at(SX::draw_opt_highlight_fields, SX::copy_page_content | SX::copy_annots, kName), qRgb(255, 255, 255));
}

void TestForms::cjkFallbackOncePerDocument()
{
    // Two pages showing text in a CJK font the file does not embed.
    PdfBuild::Builder b;
    using PdfBuild::ref;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int descriptor = b.add("<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 /FontBBox [0 -141 1000 859]"
                                 " /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>");
    const int cid = b.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe)"
                          " /Ordering (Japan1) /Supplement 2 >> /FontDescriptor " + ref(descriptor) + " >>");
    const int font = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /UniJIS-UCS2-H"
                           " /DescendantFonts [" + ref(cid) + "] >>");
    QByteArray kids;
    for (int i = 0; i < 2; ++i) {
        const int content = b.addStream(QByteArray(), "BT /F1 24 Tf 10 40 Td <30C630AD30B930C8> Tj ET");
        kids += ref(b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 100] /Contents " + ref(content) +
                          " /Resources << /Font << /F1 " + ref(font) + " >> >> >>")) + " ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    const QString path = m_dir->filePath(QStringLiteral("cjk.pdf"));
    QVERIFY(PdfBuild::write(path, b.build(catalog)));

    SX::IAppSettings* settings = root()->get_AppSettings();
    const unsigned options = settings->get_FontOptions();
    // With system fonts allowed an installed face of the CJK table may serve the font; then there
    // is no fallback.
    bool installed = false;
    if (haveTool(QStringLiteral("fc-list")))
        for (const QString& family : {QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAMincho")})
            installed = installed || !run(QStringLiteral("fc-list"), {family}).trimmed().isEmpty();
    for (unsigned fontOptions : {0u, 0x20u}) {
        settings->set_FontOptions(fontOptions);
        const int expected = fontOptions && installed ? 0 : 1;
        for (int round = 0; round < 2; ++round) {   // a second document is told again
            Ref<SX::PDF::IDocument> doc(open(path));
            EventLog log;
            doc->set_EventSink(&log);
            for (unsigned i = 0; i < 2; ++i) {
                Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
                Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page.get(), 1.0), 0, 0));
                QVERIFY(bmp->get_Width() > 0);
            }
            QCOMPARE(count(log.types, SX::doc_event_cjk_font), expected);
            if (expected)
                QCOMPARE(log.pages.at(log.types.indexOf(SX::doc_event_cjk_font)), 0);
            doc->set_EventSink(nullptr);
        }
    }
    settings->set_FontOptions(options);
}

void TestForms::appearancesWaitWhileAutoUpdateOff_data()
{
    QTest::addColumn<QString>("release");   // what shows the new appearance
    QTest::newRow("switched on again") << "on";
    QTest::newRow("widget updated") << "reset appearance";
    QTest::newRow("saved") << "save";
}

void TestForms::appearancesWaitWhileAutoUpdateOff()
{
    QFETCH(QString, release);
    Fixture f(fixture(QStringLiteral("shown.pdf"), false, true), 500, 400);
    enableForms(f, true);
    SX::PDF::IForm* form = f.doc->get_Form();
    QVERIFY(form->get_AutoUpdateAppearances());
    form->set_AutoUpdateAppearances(false);
    QVERIFY(!form->get_AutoUpdateAppearances());
    const QRectF nameBox(21, 31, 118, 18), pearRow(21, 138, 98, 8);
    const int before = darkPixels(f.doc.get(), nameBox), listBefore = darkPixels(f.doc.get(), pearRow);
    EventLog docEvents;
    f.doc->set_EventSink(&docEvents);
    click(f, kName);
    QVERIFY(editor(f));
    editor(f)->setText(QStringLiteral("WWWWWWWW"));
    QTest::keyClick(editor(f), Qt::Key_Return);
    click(f, kPear);
    click(f, kAgree);
    // The values changed and were told; the text and the list look as before, the box shows its state.
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("name")), QStringLiteral("WWWWWWWW"));
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("fruit")), QStringLiteral("pear"));
    QCOMPARE(count(docEvents.types, SX::doc_event_form_field), 3);
    QCOMPARE(darkPixels(f.doc.get(), nameBox), before);
    QCOMPARE(darkPixels(f.doc.get(), pearRow), listBefore);
    QCOMPARE(f.settled().pixel(view(f, kAgree).toPoint()), qRgb(0, 0, 255));
    f.doc->set_EventSink(nullptr);

    SX::PDF::IDocument* shown = f.doc.get();
    Ref<SX::PDF::IDocument> reopened;
    if (release == QLatin1String("on")) {
        form->set_AutoUpdateAppearances(true);
    } else if (release == QLatin1String("reset appearance")) {
        Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
        Ref<SX::PDF::IAnnot> widget(page->get_Annots()->Item(0));
        widget->ResetAppearance();
    } else {
        const QString saved = m_dir->filePath(QStringLiteral("deferred.pdf"));
        save(f.doc.get(), saved);
        reopened.reset(open(saved));
        shown = reopened.get();
    }
    QVERIFY2(darkPixels(shown, nameBox) > before + 20, qPrintable(QString::number(darkPixels(shown, nameBox))));
    // Only the widget asked for is updated; the others wait on.
    QCOMPARE(darkPixels(shown, pearRow) != listBefore, release != QLatin1String("reset appearance"));
    QVERIFY(darkPixels(f.doc.get(), nameBox) > before + 20);
}

// Values the field's font cannot draw whole are drawn in fonts written into the file: every font
// of the appearance is embedded but the field's own standard font, which draws what it has; the
// text extracts, and poppler draws it where the field is. Typed values, and stored values whose
// appearances the file left out.
void TestForms::valuesBeyondTheFieldFont_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("ownFont");   // the field's standard font draws part of it
    QTest::addColumn<int>("embedded");   // fonts added and embedded
    QTest::addColumn<int>("bands");      // glyph columns (comb) or lines (multi-line); 0: not counted
    QTest::newRow("Latin in the field's font") << "line" << QStringLiteral("Cr\u00e8me br\u00fbl\u00e9e") << false << true << 0 << 0;
    QTest::newRow("Latin with marks beyond it") << "line" << QStringLiteral("\u0141\u00f3d\u017a \u1eaea") << false << true << 1 << 0;
    QTest::newRow("Greek and Cyrillic") << "line" << QStringLiteral("\u0391\u03bb\u03c6\u03b1 \u041f\u0440\u0438") << false << true << 1 << 0;
    QTest::newRow("Chinese") << "line" << QStringLiteral("\u4e2d\u6587\u5b57\u6bb5") << false << false << 1 << 0;
    QTest::newRow("Japanese kana") << "line" << QStringLiteral("\u3072\u3089\u304c\u306a\u30ab\u30bf") << false << false << 1 << 0;
    QTest::newRow("Korean hangul") << "line" << QStringLiteral("\ud55c\uad6d\uc5b4") << false << false << 1 << 0;
    QTest::newRow("mixed") << "line" << QStringLiteral("Name \u540d\u524d \u03a9\u03bc\u03ad\u03b3\u03b1") << false << true << 2 << 0;
    QTest::newRow("fitted to the box") << "fitted" << QStringLiteral("\u4e2d\u6587 and \u0141") << false << true << 2 << 0;
    QTest::newRow("centred, serif") << "centred" << QStringLiteral("\u3072\u3089\u304c\u306a") << false << false << 1 << 0;
    QTest::newRow("comb") << "cells" << QStringLiteral("\ud55c\uad6dA\u0141") << false << true << 2 << 4;
    QTest::newRow("multi-line, wrapped") << "lines" << QStringLiteral("\u4e2d\u6587\u5b57\u6bb5\u4e2d\u6587\u5b57\u6bb5\u4e2d\u6587\u5b57\u6bb5")
                                         << false << false << 1 << 2;
    QTest::newRow("stored, drawn at open") << "line" << QStringLiteral("\u540d\u524d \u0141\u00f3d\u017a") << true << true << 2 << 0;
    QTest::newRow("combo box, stored") << "combo" << QStringLiteral("\u3072\u3089 \u0141") << true << true << 2 << 0;
    // Shaped and ordered: in an installed face that has the script, digits and spaces between
    // words of two directions in the field's font.
    QTest::newRow("Arabic") << "line" << QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645") << false << false << 1 << 0;
    QTest::newRow("Hebrew with digits") << "line" << QStringLiteral("\u05e9\u05e0\u05ea 2026 \u05d8\u05d5\u05d1\u05d4") << false << true << 1 << 0;
    QTest::newRow("Devanagari") << "line" << QStringLiteral("\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e") << false << true << 1 << 0;
    QTest::newRow("Arabic, multi-line, wrapped") << "lines"
        << QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0645\u0631\u062d\u0628\u0627 "
                          "\u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0645\u0631\u062d\u0628\u0627")
        << false << false << 1 << 2;
    QTest::newRow("Arabic, stored, drawn at open") << "line" << QStringLiteral("\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645 Name") << true << true << 1 << 0;
    // A list shows its rows: the Latin one in the field's font, the others in one CJK face.
    QTest::newRow("list box, stored") << "list" << kListRows[1] << true << true << 1 << 3;
}

void TestForms::valuesBeyondTheFieldFont()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, stored);
    QFETCH(bool, ownFont);
    QFETCH(int, embedded);
    QFETCH(int, bands);
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdftoppm", "mutool"})
        if (!haveTool(QLatin1String(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 missing").arg(QLatin1String(tool))));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.pdf"));
    QVERIFY(PdfBuild::write(path, stored ? scriptsDocument(field, value) : scriptsDocument()));
    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    {
        Fixture f(path, 500, 400);
        QApplication::setActiveWindow(&f.host);
        enableForms(f, true);
        if (!stored) {
            const QList<QByteArray> r = scriptField(field).rect.split(' ');
            click(f, QPointF((r[0].toInt() + r[2].toInt()) / 2, 260 - (r[1].toInt() + r[3].toInt()) / 2));
            QWidget* e = anyEditor(f);
            QVERIFY(e);
            if (auto* line = qobject_cast<QLineEdit*>(e)) {
                line->setText(value);
                QTest::keyClick(line, Qt::Key_Return);
            } else {
                auto* lines = qobject_cast<QPlainTextEdit*>(e);
                QVERIFY(lines);
                lines->setPlainText(value);
                lines->clearFocus();   // focus loss commits
            }
        }
        QCOMPARE(fieldValue(f.doc.get(), field), value);
        save(f.doc.get(), saved);
    }
    // The value stays as typed.
    {
        Ref<SX::PDF::IDocument> again(open(saved));
        QCOMPARE(fieldValue(again.get(), field), value);
    }
    // pdffonts' account of the fonts the appearance lists.
    const QList<int> fonts = appearanceFonts(saved, field);
    const QStringList lines = QString::fromUtf8(run(QStringLiteral("pdffonts"), {saved})).split('\n').mid(2);
    int added = 0, own = 0;
    for (int num : fonts) {
        QString line;
        for (const QString& l : lines) {
            const QStringList cols = l.split(' ', Qt::SkipEmptyParts);
            if (cols.size() > 6 && cols.at(cols.size() - 2) == QString::number(num))
                line = l;
        }
        QVERIFY2(!line.isEmpty(), qPrintable(QString::number(num) + "\n" + lines.join('\n')));
        bool subset = false;
        if (PdfTools::embeddedSubset(line, &subset)) {
            QVERIFY2(subset, qPrintable(line));
            ++added;
        } else {
            // Only the field's standard font may go without its program.
            QVERIFY2(line.startsWith(field == QLatin1String("centred") ? "Times-Roman " : "Helvetica "), qPrintable(line));
            ++own;
        }
    }
    QCOMPARE(added, embedded);
    QCOMPARE(own, ownFont ? 1 : 0);
    // The text as poppler and MuPDF read it.
    // poppler turns a right-to-left line by the direction of the text around it: only the field's.
    const QList<QByteArray> r = scriptField(field).rect.split(' ');
    const QString text = withoutBlanks(QString::fromUtf8(run(
        QStringLiteral("pdftotext"), {"-x", r[0], "-y", QString::number(260 - r[3].toInt()), "-W", QString::number(r[2].toInt() - r[0].toInt()),
                                      "-H", QString::number(r[3].toInt() - r[1].toInt()), saved, "-"})));
    QVERIFY2(text.contains(withoutBlanks(value)), qPrintable(text));
    // mutool gives a line's glyphs left to right as drawn: of a right-to-left value the characters
    // are all there; one whose vowels go before their consonants reads in order all the same.
    const bool rightToLeft = value.contains(QRegularExpression(QStringLiteral("[\\x{0590}-\\x{08FF}]")));
    const auto holdsAll = [](const QString& t, const QString& chars) {
        for (const QChar ch : chars)
            if (t.count(ch) < chars.count(ch))
                return false;
        return true;
    };
    const QString drawn = withoutBlanks(QString::fromUtf8(run(QStringLiteral("mutool"), {"draw", "-F", "txt", saved})));
    QVERIFY2(rightToLeft ? holdsAll(drawn, withoutBlanks(value)) : drawn.contains(withoutBlanks(value)), qPrintable(drawn));
    // Poppler draws ink in the field: a glyph for every character.
    const QImage shot = popplerField(saved, scriptField(field).rect, dir);
    QVERIFY(!shot.isNull());
    const int glyphs = withoutBlanks(value).size();
    if (field == QLatin1String("cells")) {
        QCOMPARE(inkBands(shot, false), bands);
    } else if (field == QLatin1String("lines") || field == QLatin1String("list")) {
        QCOMPARE(inkBands(shot, true), bands);
    } else {
        // Side by side: about one run of ink columns a character (accents and strokes may join or split);
        // joined scripts one at least a word.
        const int columns = inkBands(shot, false);
        const bool joined = value.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}\\x{0900}-\\x{097F}]")));
        const int least = joined ? value.split(' ', Qt::SkipEmptyParts).size() : glyphs - 1;
        QVERIFY2(columns >= least, qPrintable(QStringLiteral("%1 ink columns, %2 characters").arg(columns).arg(glyphs)));
    }
}

QTEST_MAIN(TestForms)
#include "tst_forms.moc"

// A list's click is its value, its indices and its marked row alike; a combo box of [export
// label] pairs shows the label and keeps the export value; as qpdf, poppler and MuPDF read the file.
void TestForms::choicesSaveWhatTheyShow()
{
    for (const char* tool : {"qpdf", "pdftoppm", "pdftotext", "mutool"})
        if (!haveTool(QLatin1String(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 missing").arg(QLatin1String(tool))));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("choices.pdf"));
    QVERIFY(PdfBuild::write(path, choicesDocument()));
    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    {
        Fixture f(path, 500, 400);
        QApplication::setActiveWindow(&f.host);
        enableForms(f, true);
        click(f, kRowF);
        click(f, kManyC, true);
        click(f, kPick);
        QMenu* menu = choices();
        QVERIFY(menu);
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            chosen = a->text() == QLatin1String("Xylophone") ? a : chosen;
        QVERIFY(chosen);
        chosen->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("letters")), QStringLiteral("f"));
        save(f.doc.get(), saved);
    }
    const QJsonObject letters = savedField(saved, QStringLiteral("letters"));
    QCOMPARE(letters.value("/V").toString(), QStringLiteral("u:f"));
    QCOMPARE(letters.value("/I").toArray(), QJsonArray({2}));
    const QJsonObject many = savedField(saved, QStringLiteral("many"));
    QCOMPARE(many.value("/V").toArray(), QJsonArray({"u:a", "u:c"}));
    QCOMPARE(many.value("/I").toArray(), QJsonArray({0, 2}));
    QCOMPARE(savedField(saved, QStringLiteral("pick")).value("/V").toString(), QStringLiteral("u:x"));
    // The marked rows are the chosen ones: F, not D; a and c of the other list.
    QCOMPARE(selectionPixels(saved, QRect(25, 65, 90, 3), dir), 0);
    QVERIFY(selectionPixels(saved, QRect(25, 87, 90, 3), dir) > 150);
    QVERIFY(selectionPixels(saved, QRect(145, 65, 50, 3), dir) > 80);
    QCOMPARE(selectionPixels(saved, QRect(145, 76, 50, 3), dir), 0);
    QVERIFY(selectionPixels(saved, QRect(145, 87, 50, 3), dir) > 80);
    // The combo box reads as its label.
    const QString popplerText = QString::fromUtf8(run(QStringLiteral("pdftotext"), {"-x", "20", "-y", "120", "-W", "100", "-H", "20", saved, "-"}));
    QCOMPARE(popplerText.trimmed(), QStringLiteral("Xylophone"));
    QVERIFY(QString::fromUtf8(run(QStringLiteral("mutool"), {"draw", "-F", "txt", saved})).contains(QLatin1String("Xylophone")));
}

void TestForms::tabWalksEveryField_data()
{
    QTest::addColumn<bool>("rows");   // the page's /Tabs /R
    QTest::addColumn<QStringList>("expected");
    // Every field but the read-only one and a radio button each, in the order of /Annots; by rows
    // from the top, each from the left, with /Tabs /R.
    QTest::newRow("widget order") << false
        << QStringList{"name", "agree", "color", "color", "size", "fruit", "req", "notes", "reset", "pin", "code",
                       "city", "tags", "shape", "shape", "shape", "mark", "mark", "mark", "name"};
    QTest::newRow("rows") << true
        << QStringList{"name", "agree", "reset", "pin", "code", "notes", "color", "color", "size", "city", "fruit",
                       "tags", "req", "shape", "shape", "shape", "mark", "mark", "mark", "name"};
}

// Tab from the page goes into the first field; Tab goes on through every field that takes keys.
void TestForms::tabWalksEveryField()
{
    QFETCH(bool, rows);
    QFETCH(QStringList, expected);
    const QString path = m_dir->filePath(QStringLiteral("walk.pdf"));
    QVERIFY(PdfBuild::write(path, formDocument(false, false, rows ? "/Tabs /R " : "")));
    Fixture f(path, 500, 400);
    QApplication::setActiveWindow(&f.host);
    enableForms(f, true);
    tabFromThePage(f);
    QStringList walked{focusedField()};
    for (int i = 1; i < expected.size(); ++i) {
        press(Qt::Key_Tab);
        walked << focusedField();
    }
    QCOMPARE(walked, expected);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedField(), expected.at(expected.size() - 2));
    // Escape leaves the field; nothing holds the keyboard but the page.
    press(Qt::Key_Escape);
    QCOMPARE(focusedField(), QString());
}

void TestForms::keysChangeFields_data()
{
    QTest::addColumn<int>("tabs");        // Tab presses from the page to the field
    QTest::addColumn<QList<int>>("keys"); // Qt keys; a letter key is typed as its letter
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Space ticks a check box") << 1 << QList<int>{Qt::Key_Space} << "agree" << "Yes";
    QTest::newRow("Space twice clears it") << 1 << QList<int>{Qt::Key_Space, Qt::Key_Space} << "agree" << "Off";
    QTest::newRow("Space turns a radio button on") << 3 << QList<int>{Qt::Key_Space} << "color" << "blue";
    QTest::newRow("Down in a combo box") << 4 << QList<int>{Qt::Key_Down} << "size" << "M";
    QTest::newRow("End, then Up in a combo box") << 4 << QList<int>{Qt::Key_End, Qt::Key_Up} << "size" << "M";
    QTest::newRow("a letter in a combo box") << 4 << QList<int>{Qt::Key_L} << "size" << "L";
    QTest::newRow("Down into a list without a choice") << 5 << QList<int>{Qt::Key_Down} << "fruit" << "apple";
    QTest::newRow("Down, Down, Home in a list") << 5 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Home}
                                                << "fruit" << "apple";
    QTest::newRow("letters go round a list's options") << 5 << QList<int>{Qt::Key_P, Qt::Key_P} << "fruit" << "plum";
    QTest::newRow("Down in a multi-select list chooses one") << 12 << QList<int>{Qt::Key_End, Qt::Key_Up}
                                                             << "tags" << "b";
    QTest::newRow("Escape keeps what was chosen") << 4 << QList<int>{Qt::Key_Down, Qt::Key_Escape} << "size" << "M";
}

// What Space, the arrows, Home, End and letters do to the field that holds the keyboard.
void TestForms::keysChangeFields()
{
    QFETCH(int, tabs);
    QFETCH(QList<int>, keys);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    Fixture f(fixture(QStringLiteral("keys.pdf")), 500, 400);
    QApplication::setActiveWindow(&f.host);
    enableForms(f, true);
    tabFromThePage(f);
    for (int i = 0; i < tabs; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(focusedField(), field);
    for (int key : keys) {
        const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
        press(key, Qt::NoModifier, letter ? QString(QChar(key)).toLower() : QString());
    }
    QCOMPARE(fieldValue(f.doc.get(), field), expected);
    // Alt+Down opens a combo box's options; Escape closes them and leaves the keyboard there.
    if (field == QLatin1String("size") && !keys.contains(Qt::Key_Escape)) {
        press(Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(choices());
        QTest::keyClick(choices(), Qt::Key_Escape);
        QTRY_VERIFY(!choices());
        QTRY_COMPARE(focusedField(), field);
    }
}

// Down walks a list one row high through all its options: the row shown follows (/TI), on the
// screen and in the saved file.
void TestForms::oneRowListReachesEveryOption()
{
    for (const char* tool : {"qpdf", "pdftotext"})
        if (!haveTool(QLatin1String(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 missing").arg(QLatin1String(tool))));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.pdf"));
    QVERIFY(PdfBuild::write(path, choicesDocument()));
    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    {
        Fixture f(path, 500, 400);
        QApplication::setActiveWindow(&f.host);
        enableForms(f, true);
        click(f, kOne);
        QCOMPARE(focusedField(), QStringLiteral("one"));
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Down);
        QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("one")), QStringLiteral("s"));
        save(f.doc.get(), saved);
    }
    const QJsonObject one = savedField(saved, QStringLiteral("one"));
    QCOMPARE(one.value("/V").toString(), QStringLiteral("u:s"));
    QCOMPARE(one.value("/TI").toInt(), 3);
    QCOMPARE(one.value("/I").toArray(), QJsonArray({3}));
    const QString shown = QString::fromUtf8(run(QStringLiteral("pdftotext"), {"-x", "140", "-y", "126", "-W", "100", "-H", "14", saved, "-"}));
    QCOMPARE(shown.trimmed(), QStringLiteral("s"));
}

void TestForms::turnedFieldEditedTurned_data()
{
    QTest::addColumn<int>("turn");   // /MK /R
    QTest::addColumn<bool>("upright");
    QTest::newRow("90") << 90 << true;
    QTest::newRow("270") << 270 << true;
    QTest::newRow("none") << 0 << false;
}

// The text typed into a field turned by /MK /R is drawn turned as it is typed, whole.
void TestForms::turnedFieldEditedTurned()
{
    QFETCH(int, turn);
    QFETCH(bool, upright);
    PdfBuild::FormBuilder b;
    // A tall field for the turned rows, a wide one for the plain row.
    const QByteArray rect = upright ? "40 20 62 180" : "40 100 200 122";
    b.field("/FT /Tx /T (turned) /MK << /R " + QByteArray::number(turn) + " >> /Rect [" + rect + "] " + b.da());
    const QString path = m_dir->filePath(QStringLiteral("turned.pdf"));
    QVERIFY(PdfBuild::write(path, b.finish("0 0 300 200", QByteArray())));
    Fixture f(path, 500, 400);
    QApplication::setActiveWindow(&f.host);
    enableForms(f, true);
    const QList<QByteArray> r = rect.split(' ');
    const QRectF box(r[0].toDouble(), 200 - r[3].toDouble(), r[2].toDouble() - r[0].toDouble(), r[3].toDouble() - r[1].toDouble());
    click(f, box.center());
    QLineEdit* e = editor(f);
    QVERIFY(e);
    QTest::keyClicks(e, QStringLiteral("ninety nine"));
    QCoreApplication::processEvents();
    QWidget* window = wynwin::WidgetFromHwnd(f.hwnd());
    QVERIFY(window);
    const QImage shot = window->grab().toImage();
    const double ratio = window->devicePixelRatioF();
    const QRect area = QRectF(view(f, box.topLeft()) / 1.0, view(f, box.bottomRight())).toAlignedRect();
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = area.top() + 3; y < area.bottom() - 3; ++y)
        for (int x = area.left() + 3; x < area.right() - 3; ++x)
            if (qGray(shot.pixel(QPoint(x, y) * ratio)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    QVERIFY2(right >= 0, "no text drawn");
    const int across = right - left, down = bottom - top;
    // The whole text: in a turned field it runs down the field, several times longer than high.
    if (upright)
        QVERIFY2(down > 4 * across && down > 60, qPrintable(QStringLiteral("%1 x %2").arg(across).arg(down)));
    else
        QVERIFY2(across > 4 * down && across > 60, qPrintable(QStringLiteral("%1 x %2").arg(across).arg(down)));
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(fieldValue(f.doc.get(), QStringLiteral("turned")), QStringLiteral("ninety nine"));
}
