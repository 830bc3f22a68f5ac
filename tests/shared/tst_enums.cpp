/*
 * Pins down the names, values and order of the shared enumerations by way of their meta-object,
 * because stored settings and log lines depend on them. One table row per enumeration gives its
 * key count, first and last key and a sample from between, and keysAndValues() checks each row.
 * The last test covers registered type names, the debug form and the bytes written to a data
 * stream.
 */
#include "shared/enums.h"
#include "shared/settingsprovider.h"

#include <QtTest>

// Key names and values of the shared enumerations are part of the settings file and the log.
class TestEnums : public QObject {
    Q_OBJECT

private slots:
    void enumerationsInOrder();
    void keysAndValues_data();
    void keysAndValues();
    void metaTypesAndDebugForm();
};

// Compares the complete list, so an enumeration that is added, removed or moved fails here until
// the list is updated.
void TestEnums::enumerationsInOrder()
{
    const QMetaObject& meta = Enums::staticMetaObject;
    QStringList names;
    for (int i = 0; i < meta.enumeratorCount(); ++i) {
        QVERIFY(!meta.enumerator(i).isFlag());
        names << QString::fromLatin1(meta.enumerator(i).name());
    }
    QCOMPARE(names, (QStringList{"AutoSaveInterval", "ViewerLayoutMode", "ViewerZoom", "ToolMode", "ToolType",
                                 "NavBarTab", "ActionType", "TrackerZone", "ObjectPropertyType"}));
}

// Count and last value are separate columns because values may have gaps or start below zero:
// ActionType has 40 keys but ends at 41, and ViewerZoom has FitPage at -1.
void TestEnums::keysAndValues_data()
{
    QTest::addColumn<QString>("enumeration");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("lastKey");
    QTest::addColumn<int>("lastValue");
    QTest::addColumn<QString>("someKey");
    QTest::addColumn<int>("someValue");
    QTest::newRow("AutoSaveInterval") << "AutoSaveInterval" << 7 << "Every_1_mins" << "Every_20_mins" << 6
                                      << "Every_10_mins" << 4;
    QTest::newRow("ViewerLayoutMode") << "ViewerLayoutMode" << 2 << "Continuous" << "FacingContinuous" << 1
                                      << "Continuous" << 0;
    QTest::newRow("ViewerZoom") << "ViewerZoom" << 15 << "FitWidth" << "Fixed_1000" << 1000 << "FitPage" << -1;
    QTest::newRow("ToolMode") << "ToolMode" << 5 << "Null" << "ManagePagesMode" << 4 << "FormsMode" << 3;
    QTest::newRow("ToolType") << "ToolType" << 28 << "Null" << "ManagePagesDummyTool" << 27
                              << "AnnotsTextWavyUnderlineTool" << 17;
    QTest::newRow("NavBarTab") << "NavBarTab" << 5 << "TabsClosed" << "Search" << 4 << "AnnotsList" << 3;
    QTest::newRow("ActionType") << "ActionType" << 40 << "Empty_Action" << "Settings_ShowServiceWindow" << 41
                                << "Help_ShowHelp" << 23;
    QTest::newRow("TrackerZone") << "TrackerZone" << 13 << "None" << "ShapeHandle" << 12 << "SizeLeft" << 8;
    QTest::newRow("ObjectPropertyType") << "ObjectPropertyType" << 9 << "Geometry" << "EraserDiameter" << 8
                                        << "AnnotDescription" << 7;
}

void TestEnums::keysAndValues()
{
    QFETCH(QString, enumeration);
    QFETCH(int, count);
    QFETCH(QString, firstKey);
    QFETCH(QString, lastKey);
    QFETCH(int, lastValue);
    QFETCH(QString, someKey);
    QFETCH(int, someValue);
    const QMetaEnum e =
        Enums::staticMetaObject.enumerator(Enums::staticMetaObject.indexOfEnumerator(enumeration.toLatin1()));
    // An unknown name gives index -1 and so an invalid QMetaEnum. Stopping here keeps the later
    // checks from reporting misleading differences.
    QVERIFY(e.isValid());
    QCOMPARE(e.keyCount(), count);
    QCOMPARE(QString::fromLatin1(e.key(0)), firstKey);
    QCOMPARE(QString::fromLatin1(e.key(count - 1)), lastKey);
    QCOMPARE(e.value(count - 1), lastValue);
    // Looked up in both directions, since text is turned into values and values into text.
    QCOMPARE(e.keyToValue(someKey.toLatin1()), someValue);
    QCOMPARE(QString::fromLatin1(e.valueToKey(someValue)), someKey);
    // Strictly rising values also rule out two keys with the same value, for which valueToKey()
    // could return only one.
    for (int i = 1; i < count; ++i)
        QVERIFY2(e.value(i) > e.value(i - 1), e.key(i)); // declaration order is value order
}

void TestEnums::metaTypesAndDebugForm()
{
    QCOMPARE(Enums::keyName(Enums::Fixed_100), QStringLiteral("Fixed_100"));
    QCOMPARE(Enums::keyName(Enums::ToolType::AnnotsPencilTool), QStringLiteral("AnnotsPencilTool"));
    // The registered name includes the scope. A stored variant of a custom type is identified by
    // this name, so a change would make old entries unreadable.
    QCOMPARE(QMetaType::typeName(qMetaTypeId<Enums::ViewerZoom>()), "Enums::ViewerZoom");
    QCOMPARE(QMetaType::typeName(qMetaTypeId<Enums::ToolMode>()), "Enums::ToolMode");
    QString text;
    QDebug(&text) << QVariant::fromValue(Enums::FacingContinuous);
    QVERIFY2(text.contains(QLatin1String("FacingContinuous")), qPrintable(text));

    // The stored form: a variant of the named type holding one signed 32-bit integer.
    registerSettingsTypes();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << Enums::FitWidth;
    }
    // QDataStream writes the high byte first, so these four bytes are -3, the value of FitWidth.
    QCOMPARE(bytes, QByteArray::fromHex("fffffffd"));
}

// The test needs no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestEnums)
#include "tst_enums.moc"
