/*
 * Checks the per-tool defaults (opacity, pen, brush) together with the eraser, character formats
 * and recent colours, by reading and writing a real ini file. init() raises m_case before each
 * test function or data row, iniPath() turns that number into a path, settings() opens the file on
 * first use and cleanup() closes it. A DefaultsProvider is constructed without being given a
 * settings object, so the tests call settings() beforehand. Typical cases write through one
 * provider and read through a second one, or seed the file first and look at what a new provider
 * makes of it.
 */
#include "shared/defaultsprovider.h"
#include "shared/settingsprovider.h"

#include "../support/logcapture.h"

#include <QApplication>
#include <QFile>
#include <QMetaEnum>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using T = Enums::ToolType;
namespace OT = SX::ObjectTypes;

namespace {

// Taken from the meta-object at run time, so a tool type added to the enumeration joins the loops
// over this list and the rows of roundTrip_data() without an edit here.
QList<T> allToolTypes()
{
    QList<T> types;
    const QMetaEnum meta = QMetaEnum::fromType<T>();
    for (int i = 0; i < meta.keyCount(); ++i)
        types << T(meta.value(i));
    return types;
}

// The parameter type turns a literal such as 1 into a double before it enters the QVariant. A
// QVariant built straight from 1 would hold an int, and strokeClasses() checks that the offered
// widths are doubles.
QList<QVariant> widths(std::initializer_list<double> values)
{
    QList<QVariant> out;
    for (double v : values)
        out << v;
    return out;
}

// A pen that no other tool type gets, inside every stroke class's range.
QPen penOf(T type)
{
    // With tool values 0 to 27 the red part runs from 0 to 243 and the blue part from 200 down to
    // 173, so both stay valid. Value 17, for example, gives red 153, blue 183 and a dashed line.
    // The width has to be 1.0, because the underline and strikeout class accepts no other and
    // would change the pen on reading.
    return QPen(QBrush(QColor(int(type) * 9, 40, 200 - int(type)), Qt::SolidPattern), 1.0,
                int(type) % 2 ? Qt::DashLine : Qt::DotLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

// The per-tool defaults against a settings file of its own per case.
class TestDefaultsProvider : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Done once, before the first settings object is opened, so that the types are known when
        // a file is read.
        registerSettingsTypes();
        // logAndCreator() expects creator() to join this name and the version below.
        QCoreApplication::setApplicationName(QStringLiteral("Wynfield PDF Editor"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    }
    void init()
    {
        // Filter rules hold for the whole process and logAndCreator() replaces them, so they are
        // set again for each case.
        quietLog();
        // Raised before the directory is made, because iniPath() uses the same number. The first
        // case works in directory 1.
        ++m_case;
        // writeIni() needs the directory, since QFile does not create missing ones.
        QVERIFY(QDir(m_dir.path()).mkpath(QString::number(m_case)));
    }
    // Runs even when a failed comparison has left the test early. Without the reset, settings()
    // would hand the next case the object that belongs to the previous file.
    void cleanup() { m_settings.reset(); }

    void freshFile();
    void roundTrip_data();
    void roundTrip();
    void strokeClasses_data();
    void strokeClasses();
    void penOfObjectKind_data();
    void penOfObjectKind();
    void storedValuesComeBackBounded();
    void settersBound_data();
    void settersBound();
    void wrongTypesDegrade();
    void writersKeepOtherKeys();
    void recentColorsFromFile_data();
    void recentColorsFromFile();
    void addRecentColor_data();
    void addRecentColor();
    void charFormatsAndEraser();
    void logAndCreator();

private:
    // The provider's load report is checked once; elsewhere it only fills the output.
    void quietLog() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.info=false")); }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("%1/wynpdfeditor.ini").arg(m_case)); }
    // Replaces the whole file with hand-written ini text, for content that no setter would
    // produce. It has to run before settings() opens the file. A failing QVERIFY leaves only this
    // helper, and the calling test goes on.
    void writeIni(const QString& text) const
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Syncs first, because QSettings keeps changes in memory for a while and the file on disk
    // could be behind. Needs an open settings object. Gives an empty string when the file can't be
    // opened, so a check that some text is absent means little without another check that some
    // text is present.
    QString iniText()
    {
        m_settings->sync();
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Opens the file at the first call of a case, not in init(), so that a test can seed the ini
    // file before it is read.
    SettingsProvider& settings()
    {
        if (!m_settings)
            m_settings.reset(new SettingsProvider(iniPath(), QSettings::IniFormat));
        return *m_settings;
    }
    // Closes the settings object so that the next one reads the file anew.
    void reopen()
    {
        m_settings->sync();
        m_settings.reset();
        settings();
    }
    // Removes the directories of all cases when the test object is destroyed.
    QTemporaryDir m_dir;
    // Counts data rows as well as plain test functions, so the rows of one function don't see each
    // other's values.
    int m_case = 0;
    QScopedPointer<SettingsProvider> m_settings;
};

// With nothing stored, the built-in defaults have to show up for each tool type, and loading them
// must not write them to the file.
void TestDefaultsProvider::freshFile()
{
    settings();
    DefaultsProvider defaults;
    // The miter join tells this default apart from a plain QPen(), which has a bevel join.
    // wrongTypesDegrade() relies on that difference.
    const QPen expectedPen(QBrush(Qt::black, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    for (T type : allToolTypes()) {
        QCOMPARE(defaults.opacity(type), 1.0);
        QCOMPARE(defaults.pen(type).pen, expectedPen);
        QCOMPARE(defaults.brush(type), QBrush(QColor(149, 218, 247), Qt::SolidPattern));
    }
    // A free place in the list is an invalid QColor, so the list has five entries even when no
    // colour was ever picked.
    QCOMPARE(defaults.recentColors(), QList<QColor>() << QColor() << QColor() << QColor() << QColor() << QColor());
    QCOMPARE(settings().get_recentColorsList().size(), 5);
    // The colour list is written back while loading. This check also proves that the text isn't
    // empty, which gives the next one its meaning.
    QVERIFY(iniText().contains(QLatin1String("recentColorsList=")));
    // The common start of the opacity, pen and brush group names. Defaults that nobody set stay
    // out of the file.
    QVERIFY(!iniText().contains(QLatin1String("DefObject")));
}

void TestDefaultsProvider::roundTrip_data()
{
    QTest::addColumn<T>("type");
    for (T type : allToolTypes())
        QTest::newRow(qPrintable(Enums::keyName(type))) << type;
}

// Sets all three values for one tool type, then checks them twice after reopening: raw under their
// settings keys, and through a new provider.
void TestDefaultsProvider::roundTrip()
{
    QFETCH(T, type);
    // Stays inside 0 to 1 for each tool type, so no bounding takes place: value 0 gives 0.25 and
    // value 27 gives 0.52.
    const double opacity = 0.25 + int(type) / 100.0;
    const QBrush brush(QColor(10, int(type), 30), int(type) % 2 ? Qt::SolidPattern : Qt::Dense4Pattern);
    {
        settings();
        DefaultsProvider defaults;
        defaults.setOpacity(type, opacity);
        defaults.setPen(type, penOf(type));
        defaults.setBrush(type, brush);
    }
    // The enumeration's key name is the settings key, so renaming a tool type would lose the
    // values users have stored.
    const QString key = Enums::keyName(type);
    reopen();
    QCOMPARE(settings().value("DefObjectOpacity/" + key).toDouble(), opacity);
    QCOMPARE(settings().value("DefObjectPen/" + key).value<QPen>(), penOf(type));
    QCOMPARE(settings().value("DefObjectBrush/" + key).value<QBrush>(), brush);

    DefaultsProvider defaults;
    QCOMPARE(defaults.opacity(type), opacity);
    QCOMPARE(defaults.pen(type).pen, penOf(type));
    QCOMPARE(defaults.brush(type), brush);
    // Only this tool type was set.
    const T other = type == T::Null ? T::ContentHandTool : T::Null;
    QCOMPARE(defaults.opacity(other), 1.0);
    QCOMPARE(defaults.brush(other), QBrush(QColor(149, 218, 247)));
}

// Class 0 allows 0.2 to 12, class 1 stops at 6, class 2 starts at 0 and class 3 is fixed at 1.
// Class 4 has the same numbers as class 0, so only the class number itself tells these two apart.
// Shapes drawn as content and as annotations differ: a content rectangle may have width 0, an
// annotation rectangle may not go below 0.2.
void TestDefaultsProvider::strokeClasses_data()
{
    QTest::addColumn<T>("type");
    QTest::addColumn<int>("strokeClass");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<QVariant>>("offered");
    const QList<QVariant> all = widths({0.25, 0.5, 0.75, 1, 2, 4, 6, 8, 10, 12});
    QTest::newRow("content line") << T::ContentDrawLineTool << 0 << 0.2 << 12.0 << all;
    QTest::newRow("annot rect") << T::AnnotsDrawRectTool << 0 << 0.2 << 12.0 << all;
    QTest::newRow("annot circle") << T::AnnotsDrawCircleTool << 0 << 0.2 << 12.0 << all;
    QTest::newRow("annot line") << T::AnnotsDrawLineTool << 0 << 0.2 << 12.0 << all;
    QTest::newRow("pencil") << T::AnnotsPencilTool << 0 << 0.2 << 12.0 << all;
    QTest::newRow("content arrow") << T::ContentDrawArrowTool << 1 << 0.2 << 6.0
                                   << widths({0.25, 0.5, 0.75, 1, 2, 4, 6});
    QTest::newRow("annot arrow") << T::AnnotsDrawArrowTool << 1 << 0.2 << 6.0 << widths({0.25, 0.5, 0.75, 1, 2, 4, 6});
    QTest::newRow("content rect, no border allowed") << T::ContentDrawRectTool << 2 << 0.0 << 12.0 << all;
    QTest::newRow("content circle") << T::ContentDrawCircleTool << 2 << 0.0 << 12.0 << all;
    QTest::newRow("underline") << T::AnnotsTextUnderlineTool << 3 << 1.0 << 1.0 << widths({1});
    QTest::newRow("strikeout") << T::AnnotsTextStrikeoutTool << 3 << 1.0 << 1.0 << widths({1});
    QTest::newRow("wavy underline") << T::AnnotsTextWavyUnderlineTool << 3 << 1.0 << 1.0 << widths({1});
    QTest::newRow("typewriter") << T::AnnotsTypewriterTool << 4 << 0.2 << 12.0 << all;
    QTest::newRow("null") << T::Null << 4 << 0.2 << 12.0 << all;
}

void TestDefaultsProvider::strokeClasses()
{
    QFETCH(T, type);
    QFETCH(int, strokeClass);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<QVariant>, offered);
    settings();
    DefaultsProvider defaults;
    QCOMPARE(DefaultsProvider::strokeClass(type), strokeClass);
    const ObjectStrokeStruct stroke = defaults.pen(type);
    QCOMPARE(stroke.widthRange, qMakePair(low, high));
    QCOMPARE(stroke.widthPresets, offered);
    // Checked apart from the list comparison, because QVariant treats an int 1 and a double 1.0 as
    // equal.
    for (const QVariant& width : stroke.widthPresets)
        QCOMPARE(width.userType(), int(QMetaType::Double));
}

// The kind decides two things separately: the stroke class with its widths, and the tool whose
// stored pen is used. A content vector shows the difference, with the widths of class 2 but the
// pen stored for Null.
void TestDefaultsProvider::penOfObjectKind_data()
{
    QTest::addColumn<quint64>("kind");
    QTest::addColumn<int>("strokeClass");
    QTest::addColumn<T>("penTool");
    QTest::newRow("content rect") << quint64(OT::ContentRect) << 2 << T::ContentDrawRectTool;
    QTest::newRow("content ellipse") << quint64(OT::ContentCircle) << 2 << T::ContentDrawCircleTool;
    QTest::newRow("content line") << quint64(OT::ContentLine) << 0 << T::ContentDrawLineTool;
    QTest::newRow("content arrow") << quint64(OT::ContentArrow) << 1 << T::ContentDrawArrowTool;
    QTest::newRow("content vector") << quint64(OT::ContentVector) << 2 << T::Null;
    QTest::newRow("underline") << quint64(OT::AnnotUnderline) << 3 << T::AnnotsTextUnderlineTool;
    QTest::newRow("strikeout") << quint64(OT::AnnotStrikeout) << 3 << T::AnnotsTextStrikeoutTool;
    QTest::newRow("squiggly") << quint64(OT::AnnotSquiggly) << 3 << T::AnnotsTextWavyUnderlineTool;
    QTest::newRow("square") << quint64(OT::AnnotSquare) << 0 << T::AnnotsDrawRectTool;
    QTest::newRow("circle") << quint64(OT::AnnotCircle) << 0 << T::AnnotsDrawCircleTool;
    QTest::newRow("polygon") << quint64(OT::AnnotPolygon) << 0 << T::Null;
    QTest::newRow("polyline") << quint64(OT::AnnotPolyline) << 0 << T::Null;
    QTest::newRow("line") << quint64(OT::AnnotLine) << 0 << T::AnnotsDrawLineTool;
    QTest::newRow("arrow") << quint64(OT::AnnotArrow) << 1 << T::AnnotsDrawArrowTool;
    QTest::newRow("ink") << quint64(OT::AnnotInk) << 0 << T::AnnotsPencilTool;
    QTest::newRow("stamp") << quint64(OT::AnnotStamp) << 4 << T::Null;
    // The kinds are bit values that can be combined. With the square's bits added, the stamp still
    // has to win; matching the square would give class 0 and the rectangle tool's pen.
    QTest::newRow("stamp with a low bit") << (quint64(OT::AnnotStamp) | OT::AnnotSquare) << 4 << T::Null;
    QTest::newRow("free text") << quint64(OT::AnnotFreeText) << 4 << T::Null;
    QTest::newRow("unclassified") << quint64(0) << 4 << T::Null;
}

void TestDefaultsProvider::penOfObjectKind()
{
    QFETCH(quint64, kind);
    QFETCH(int, strokeClass);
    QFETCH(T, penTool);
    settings();
    // Ties the ranges to the shared class template, so the numbers stand only in
    // strokeClasses_data().
    const ObjectStrokeStruct expectedRange = DefaultsProvider::strokeTemplate(strokeClass);
    {
        // Without stored pens: the default pen.
        DefaultsProvider defaults;
        const ObjectStrokeStruct stroke = defaults.pen(OT::ObjectType(kind));
        QCOMPARE(stroke.widthRange, expectedRange.widthRange);
        QCOMPARE(stroke.widthPresets, expectedRange.widthPresets);
        QCOMPARE(stroke.pen.color(), QColor(Qt::black));
        QCOMPARE(stroke.pen.capStyle(), Qt::SquareCap);
        // Each tool type gets its own pen, so a kind that looks up the wrong tool fails in the
        // comparison below.
        for (T type : allToolTypes())
            defaults.setPen(type, penOf(type));
    }
    // A second provider, so the pens come from the settings and not from the first one's memory.
    DefaultsProvider defaults;
    QCOMPARE(defaults.pen(OT::ObjectType(kind)).pen, penOf(penTool));
}

// Values outside the limits are bounded on reading, while the file keeps what it holds.
void TestDefaultsProvider::storedValuesComeBackBounded()
{
    {
        // A plain QSettings stores the values unbounded, which the provider's setters would not
        // do. It is closed before settings() opens the same file.
        QSettings seed(iniPath(), QSettings::IniFormat);
        seed.setValue("DefObjectOpacity/AnnotsDrawRectTool", 1.5);
        seed.setValue("DefObjectOpacity/AnnotsDrawCircleTool", -0.2);
        seed.setValue("DefObjectOpacity/AnnotsPencilTool", "nan");
        seed.setValue("DefObjectPen/AnnotsDrawRectTool", QVariant::fromValue(QPen(Qt::red, 100.0)));
        seed.setValue("DefObjectPen/ContentDrawRectTool", QVariant::fromValue(QPen(Qt::red, -3.0)));
        seed.setValue("DefObjectPen/AnnotsTextUnderlineTool", QVariant::fromValue(QPen(Qt::red, 4.0)));
        seed.setValue("DefObjectPen/AnnotsDrawArrowTool", QVariant::fromValue(QPen(Qt::red, 9.0)));
        seed.setValue("DefObjectPen/AnnotsDrawLineTool",
                      QVariant::fromValue(QPen(Qt::red, std::numeric_limits<double>::quiet_NaN())));
        seed.setValue("defEraserDiameter", 0);
    }
    settings();
    DefaultsProvider defaults;
    QCOMPARE(defaults.opacity(T::AnnotsDrawRectTool), 1.0);
    QCOMPARE(defaults.opacity(T::AnnotsDrawCircleTool), 0.0);
    // NaN must not get through, as it would fail each later comparison. It ends at the lower
    // bound, like the NaN pen width that comes back as 0.2.
    QCOMPARE(defaults.opacity(T::AnnotsPencilTool), 0.0);
    // The limits are those of the tool's stroke class: 100 becomes 12 in class 0, -3 becomes 0 in
    // class 2, 4 becomes 1 in class 3 and 9 becomes 6 in class 1.
    QCOMPARE(defaults.pen(T::AnnotsDrawRectTool).pen.widthF(), 12.0);
    // The lookup by object kind finds the same stored pen and has to bound it as well.
    QCOMPARE(defaults.pen(OT::AnnotSquare).pen.widthF(), 12.0);
    QCOMPARE(defaults.pen(T::ContentDrawRectTool).pen.widthF(), 0.0);
    QCOMPARE(defaults.pen(T::AnnotsTextUnderlineTool).pen.widthF(), 1.0);
    QCOMPARE(defaults.pen(T::AnnotsDrawArrowTool).pen.widthF(), 6.0);
    QCOMPARE(defaults.pen(T::AnnotsDrawLineTool).pen.widthF(), 0.2);
    // Only the width is bounded; the rest of the stored pen is kept.
    QCOMPARE(defaults.pen(T::AnnotsDrawRectTool).pen.color(), QColor(Qt::red));
    // The diameter is held between 1 and 50: the stored 0 comes back as 1, and 500 from the setter
    // as 50.
    QCOMPARE(defaults.eraserDiameter(), 1);
    defaults.setEraserDiameter(500);
    QCOMPARE(defaults.eraserDiameter(), 50);

    // The stored value stays what the file says until a setter replaces it.
    QCOMPARE(settings().value("DefObjectOpacity/AnnotsDrawRectTool").toDouble(), 1.5);
    // opacity() already gives 1.0 here, yet the setter still has to write. Skipping the write
    // because the bounded value is unchanged would leave 1.5 in the file.
    defaults.setOpacity(T::AnnotsDrawRectTool, 1.0);
    QCOMPARE(settings().value("DefObjectOpacity/AnnotsDrawRectTool").toDouble(), 1.0);
}

void TestDefaultsProvider::settersBound_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");
    QTest::newRow("above 1") << 1.5 << 1.0;
    QTest::newRow("below 0") << -0.2 << 0.0;
    // NaN compares false with both limits, so it needs a defined result; infinity simply ends at
    // the upper limit.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
    QTest::newRow("inside") << 0.4 << 0.4;
}

// Unlike values read from a file, values given to a setter are bounded before they are stored, so
// the raw settings entry is checked too.
void TestDefaultsProvider::settersBound()
{
    QFETCH(double, given);
    QFETCH(double, stored);
    settings();
    {
        DefaultsProvider defaults;
        defaults.setOpacity(T::AnnotsAreaHighlightTool, given);
        QCOMPARE(defaults.opacity(T::AnnotsAreaHighlightTool), stored);
    }
    QCOMPARE(settings().value("DefObjectOpacity/AnnotsAreaHighlightTool").toDouble(), stored);
}

// A key that is present but unreadable gives the type's empty value, not the built-in default that
// a missing key gets.
void TestDefaultsProvider::wrongTypesDegrade()
{
    writeIni("[DefObjectOpacity]\nAnnotsDrawRectTool=abc\nAnnotsDrawLineTool=0.5\n"
             "[DefObjectPen]\nAnnotsDrawRectTool=not a pen\n"
             "[DefObjectBrush]\nAnnotsDrawRectTool=@Variant(garbage)\nAnnotsDrawLineTool=red\n");
    settings();
    DefaultsProvider defaults;
    // The text abc converts to 0.0, whereas a missing key would give 1.0. The readable 0.5 next to
    // it is not affected.
    QCOMPARE(defaults.opacity(T::AnnotsDrawRectTool), 0.0);
    QCOMPARE(defaults.opacity(T::AnnotsDrawLineTool), 0.5);
    // QPen() has width 1, which lies inside 0.2 to 12, so bounding leaves it unchanged.
    QPen qtDefault;
    QCOMPARE(defaults.pen(T::AnnotsDrawRectTool).pen, qtDefault);
    QCOMPARE(defaults.brush(T::AnnotsDrawRectTool), QBrush());
    // A colour name is not a stored brush either. The result has no fill at all, not the light
    // blue default.
    QCOMPARE(defaults.brush(T::AnnotsDrawLineTool), QBrush());
    QCOMPARE(defaults.brush(T::AnnotsDrawLineTool).style(), Qt::NoBrush);
}

// A setter writes the one key of its tool type, so entries it doesn't know survive.
void TestDefaultsProvider::writersKeepOtherKeys()
{
    {
        QSettings seed(iniPath(), QSettings::IniFormat);
        seed.setValue("DefObjectPen/AnnotsDrawRectTool", QVariant::fromValue(penOf(T::AnnotsDrawRectTool)));
        seed.setValue("DefObjectPen/NoSuchTool", "kept as written");
    }
    settings();
    {
        DefaultsProvider defaults;
        defaults.setPen(T::AnnotsPencilTool, penOf(T::AnnotsPencilTool));
        // The same pen again writes nothing new.
        defaults.setPen(T::AnnotsPencilTool, penOf(T::AnnotsPencilTool));
    }
    reopen();
    // Until endGroup() the keys are relative to this group. childGroups() below depends on the
    // group being closed again, since it lists only what is under the current one.
    settings().beginGroup("DefObjectPen");
    QStringList keys = settings().childKeys();
    // Sorted so that the comparison doesn't depend on the order in which QSettings returns keys.
    keys.sort();
    QCOMPARE(keys, (QStringList{"AnnotsDrawRectTool", "AnnotsPencilTool", "NoSuchTool"}));
    QCOMPARE(settings().value("NoSuchTool").toString(), QStringLiteral("kept as written"));
    QCOMPARE(settings().value("AnnotsDrawRectTool").value<QPen>(), penOf(T::AnnotsDrawRectTool));
    settings().endGroup();
    // Setting a pen must not store opacities or brushes as a side effect.
    QVERIFY(!settings().childGroups().contains("DefObjectOpacity"));
    QVERIFY(!settings().childGroups().contains("DefObjectBrush"));
}

void TestDefaultsProvider::recentColorsFromFile_data()
{
    QTest::addColumn<QList<QColor>>("stored");
    QTest::addColumn<QList<QColor>>("expected");
    const QList<QColor> seven{Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::gray};
    QTest::newRow("seven keep the first five") << seven << seven.mid(0, 5);
    QTest::newRow("two get three free places")
        << QList<QColor>{Qt::red, Qt::green} << QList<QColor>{Qt::red, Qt::green, QColor(), QColor(), QColor()};
    // mid(2, 5) takes blue to gray, a full list that needs neither cutting nor filling.
    QTest::newRow("five stay") << seven.mid(2, 5) << seven.mid(2, 5);
}

void TestDefaultsProvider::recentColorsFromFile()
{
    QFETCH(QList<QColor>, stored);
    QFETCH(QList<QColor>, expected);
    settings().set_recentColorsList(stored);
    DefaultsProvider defaults;
    QCOMPARE(defaults.recentColors(), expected);
    // The provider also writes the corrected list back while loading, so file and memory agree.
    QCOMPARE(settings().get_recentColorsList(), expected);
}

void TestDefaultsProvider::addRecentColor_data()
{
    QTest::addColumn<QList<QColor>>("before");
    QTest::addColumn<QColor>("added");
    QTest::addColumn<QList<QColor>>("after"); // empty: nothing changes
    const QList<QColor> full{Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
    // Blue leaves the third place and goes to the front, so the list keeps its length and has no
    // duplicate.
    QTest::newRow("third moves to the front")
        << full << QColor(Qt::blue) << QList<QColor>{Qt::blue, Qt::red, Qt::green, Qt::cyan, Qt::magenta};
    // Yellow goes in front, the others move one place back and magenta, the sixth, drops out.
    QTest::newRow("new pushes the last out")
        << full << QColor(Qt::yellow) << QList<QColor>{Qt::yellow, Qt::red, Qt::green, Qt::blue, Qt::cyan};
    QTest::newRow("first changes nothing") << full << QColor(Qt::red) << QList<QColor>();
    // The single red is first filled up to five places. Green then goes in front and one free
    // place falls off the end.
    QTest::newRow("into free places") << QList<QColor>{Qt::red}
                                      << QColor(Qt::green)
                                      << QList<QColor>{Qt::green, Qt::red, QColor(), QColor(), QColor()};
}

void TestDefaultsProvider::addRecentColor()
{
    QFETCH(QList<QColor>, before);
    QFETCH(QColor, added);
    QFETCH(QList<QColor>, after);
    settings().set_recentColorsList(before);
    DefaultsProvider defaults;
    // Taken from the provider and not from before, because loading may have filled up the list.
    const QList<QColor> start = defaults.recentColors();
    // Both spies start after the provider has loaded, so a write-back during loading is not
    // counted.
    QSignalSpy changed(&defaults, &DefaultsProvider::recentColorsChanged);
    QSignalSpy stored(&settings(), &SettingsProvider::recentColorsListChanged);
    defaults.addRecentColor(added);
    if (after.isEmpty()) {
        QCOMPARE(changed.size(), 0);
        QCOMPARE(stored.size(), 0);
        QCOMPARE(defaults.recentColors(), start);
        return;
    }
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QList<QColor>>(), after);
    QCOMPARE(defaults.recentColors(), after);
    // Replaces the settings object, so from here on only the stored list is looked at.
    reopen();
    QCOMPARE(settings().get_recentColorsList(), after);
}

// The annotation format is stored under the typewriter key. Its size is bounded on reading, so 500
// points come back as 72.
void TestDefaultsProvider::charFormatsAndEraser()
{
    CharFormatStruct_v2 huge;
    huge.hasPointSize = true;
    huge.pointSize = 500;
    huge.hasColor = true;
    huge.color = Qt::blue;
    settings().set_typewriterCharFormat_v2(huge);
    settings().set_defEraserDiameter(25);
    CharFormatStruct_v2 content;
    content.hasBold = true;
    content.bold = true;
    content.hasPointSize = true;
    content.pointSize = 14;
    {
        DefaultsProvider defaults;
        QCOMPARE(defaults.annotCharFormat().pointSize, 72.0);
        QCOMPARE(defaults.annotCharFormat().color, QColor(Qt::blue));
        QCOMPARE(defaults.eraserDiameter(), 25);
        QSignalSpy contentStored(&settings(), &SettingsProvider::contentCharFormat_v2Changed);
        defaults.setContentCharFormat(content);
        defaults.setContentCharFormat(content);
        // The second call passes an equal format and must not store it again.
        QCOMPARE(contentStored.size(), 1);
        defaults.setEraserDiameter(10);
    }
    // The first provider is gone by now, so the values below can come only from the file.
    reopen();
    DefaultsProvider defaults;
    QCOMPARE(defaults.contentCharFormat(), content);
    QCOMPARE(defaults.eraserDiameter(), 10);
}

void TestDefaultsProvider::logAndCreator()
{
    settings();
    // Lets the info lines through that quietLog() blocks in the other cases.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Has to exist before the provider, which logs its report while it is constructed.
    LogCapture capture;
    DefaultsProvider defaults;
    QStringList lines;
    for (const LogCapture::Message& m : capture.messages())
        if (m.type == QtInfoMsg && m.category == QLatin1String("default"))
            lines << m.text;
    // One headline and seven value lines. The loop below skips the headline with i + 1.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines.at(0), QStringLiteral("Defaults loaded:"));
    const QStringList labels{" - opacities:     ", " - pens:          ", " - brushes:       ", " - recent colors: ",
                             " - eraser:        ", " - content chars: ", " - annot chars:   "};
    for (int i = 0; i < labels.size(); ++i)
        QVERIFY2(lines.at(i + 1).startsWith(labels.at(i)), qPrintable(lines.at(i + 1)));
    QCOMPARE(DefaultsProvider::creator(), QStringLiteral("Wynfield PDF Editor 1.2.3"));
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Declared after the application object, so it is destroyed first and takes its temporary
    // directory with it.
    TestDefaultsProvider test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_defaultsprovider.moc"
