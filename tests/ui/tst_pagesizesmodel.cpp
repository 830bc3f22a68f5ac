// The page formats and orientations offered for new documents and pages, and the text of a page size.
#include "ui/models/pagesizesmodel.h"

#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

class TestPageSizesModel : public QObject {
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        // The display text is the name, the separator, then the size in brackets with its unit.
        QTest::newRow("A0") << 0 << int(QPageSize::A0) << QString::fromUtf8("A0|(841×1189 mm)");
        QTest::newRow("A4") << 4 << int(QPageSize::A4) << QString::fromUtf8("A4|(210×297 mm)");
        QTest::newRow("A10") << 10 << int(QPageSize::A10) << QString::fromUtf8("A10|(26×37 mm)");
        QTest::newRow("Letter") << 16 << int(QPageSize::Letter) << QString::fromUtf8("Letter|(8.5×11 in)");
        QTest::newRow("ISO B5") << 21 << int(QPageSize::B5) << QString::fromUtf8("ISO B5|(176×250 mm)");
        QTest::newRow("Comm10E") << 28 << int(QPageSize::Comm10E) << QString::fromUtf8("Comm10E|(4.12×9.5 in)");
        // Letter's id sits in two rows, 16 and 33, with different names. Going from row to id is
        // unambiguous, but going from id to row is not; lookups_data() fixes which row wins.
        QTest::newRow("AnsiA is Letter") << 33 << int(QPageSize::Letter) << QString::fromUtf8("AnsiA (Letter)|(8.5×11 in)");
        QTest::newRow("AnsiE, the last") << 37 << int(QPageSize::AnsiE) << QString::fromUtf8("AnsiE|(34×44 in)");
    }
    void rows()
    {
        QFETCH(int, row);
        QFETCH(int, id);
        QFETCH(QString, text);
        PageSizesModel model;
        QCOMPARE(model.rowCount(), 38);
        QCOMPARE(model.rowCount(model.index(0, 0)), 38);
        // Needed before the texts are compared: until the first retranslation they carry no unit.
        model.retranslate();
        const QModelIndex index = model.index(row, 0);
        QCOMPARE(model.data(index).toString(), text);
        const QVariant data = model.data(index, Qt::UserRole);
        // The variant must hold the enum type itself. An int with the same number would fail here.
        QCOMPARE(QMetaType::typeName(data.userType()), "QPageSize::PageSizeId");
        QCOMPARE(int(data.value<QPageSize::PageSizeId>()), id);
    }

    void unitsOnlyAfterRetranslation()
    {
        PageSizesModel model;
        QCOMPARE(model.objectName(), QStringLiteral("PageSizesModel"));
        // The unit is still empty, so the space that comes before it is left standing in front of
        // the bracket.
        QCOMPARE(model.data(model.index(4, 0)).toString(), QString::fromUtf8("A4|(210×297 )"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.retranslate();
        // One signal covers the whole list, from row 0 to row 37, instead of one signal per row.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 37);
        QCOMPARE(model.data(model.index(4, 0)).toString(), QString::fromUtf8("A4|(210×297 mm)"));
        QCOMPARE(PageSizesModel::textSeparator(), QLatin1Char('|'));
    }

    void lookups_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("row"); // -1: none
        QTest::newRow("A4") << int(QPageSize::A4) << 4;
        // The id is found at row 16 before row 33, so a page in Letter size selects the plain name
        // and not the AnsiA alias.
        QTest::newRow("Letter, not AnsiA") << int(QPageSize::Letter) << 16;
        QTest::newRow("Ledger, not AnsiB") << int(QPageSize::Ledger) << 17;
        QTest::newRow("AnsiC") << int(QPageSize::AnsiC) << 35;
        // Executive is a real Qt page size that the model does not list. Such an id gives an
        // invalid index, not a fallback row.
        QTest::newRow("not offered") << int(QPageSize::Executive) << -1;
        QTest::newRow("custom") << int(QPageSize::Custom) << -1;
    }
    void lookups()
    {
        QFETCH(int, id);
        QFETCH(int, row);
        PageSizesModel model;
        const QModelIndex index = model.indexOf(QPageSize::PageSizeId(id));
        // An invalid index is turned into -1, the value the table uses for no match.
        QCOMPARE(index.isValid() ? index.row() : -1, row);
        if (index.isValid())
            QCOMPARE(index.column(), 0);
    }

    void nothingOutsideTheRows()
    {
        PageSizesModel sizes;
        PageOrientationsModel orientations;
        // The casts are needed because a braced list in a range-for must have one element type,
        // and the two models are different classes.
        for (const QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&sizes),
                                                 static_cast<QAbstractItemModel*>(&orientations)}) {
            QVERIFY(!model->data(QModelIndex()).isValid());
            // One row past the end: 38 for the sizes and 2 for the orientations.
            QVERIFY(!model->data(model->index(model->rowCount(), 0)).isValid());
            QVERIFY(!model->data(model->index(0, 0), Qt::DecorationRole).isValid());
            // The edit role does not fall back to the display text.
            QVERIFY(!model->data(model->index(0, 0), Qt::EditRole).isValid());
        }
    }

    void orientations()
    {
        PageOrientationsModel model;
        QCOMPARE(model.objectName(), QStringLiteral("PageOrientationsModel"));
        QCOMPARE(model.rowCount(), 2);
        // Unlike the units of the sizes, the orientation names are there without a call to
        // retranslate().
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Landscape"));
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Portrait"));
        const QVariant data = model.data(model.index(0, 0), Qt::UserRole);
        QCOMPARE(QMetaType::typeName(data.userType()), "QPageLayout::Orientation");
        QCOMPARE(data.value<QPageLayout::Orientation>(), QPageLayout::Landscape);
        // The rows run opposite to Qt's enum, where Portrait is 0 and Landscape is 1. A row number
        // therefore cannot be cast to an orientation; go through indexOf() or the user role.
        QCOMPARE(model.indexOf(QPageLayout::Portrait).row(), 1);
        QCOMPARE(model.indexOf(QPageLayout::Landscape).row(), 0);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.retranslate();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    }

    void sizeText_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QString>("text");
        // A point is 1/72 inch, so 595 points are 209.9 mm and 842 points are 297.04 mm, which
        // gives 210×297.
        QTest::newRow("A4") << QSizeF(595, 842) << QString::fromUtf8("A4 (210×297 mm)");
        // A turned page is still recognised, and its text keeps the short side first.
        QTest::newRow("A4 turned") << QSizeF(842, 595) << QString::fromUtf8("A4 (210×297 mm)");
        QTest::newRow("A4 a little off") << QSizeF(595.3, 841.9) << QString::fromUtf8("A4 (210×297 mm)");
        // With no matching format the text falls back to the bare size in points, without a name
        // or brackets.
        QTest::newRow("no standard size") << QSizeF(300, 400) << QString::fromUtf8("300×400 pt");
    }
    void sizeText()
    {
        QFETCH(QSizeF, points);
        QFETCH(QString, text);
        QCOMPARE(pageSizeText(points), text);
    }

    // A language may put the unit before the number: only the unit word is kept.
    void translatedTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("dialogs_de"), QStringLiteral(FIXTURE_QM_DIR)));
        // Installed before the models are made and retranslated, so that their texts are looked up
        // in the fixture's language.
        QCoreApplication::installTranslator(&translator);
        PageSizesModel sizes;
        PageOrientationsModel orientations;
        sizes.retranslate();
        const QString a4 = sizes.data(sizes.index(4, 0)).toString();
        const QString letter = sizes.data(sizes.index(16, 0)).toString();
        const QString portrait = orientations.data(orientations.index(1, 0)).toString();
        const QString unit = pageSizeUnitText(QPageSize(QPageSize::A5));
        // The texts were copied into locals while the translator was installed. A failed QCOMPARE
        // returns from the test at once, and by then the translation is already gone.
        QCoreApplication::removeTranslator(&translator);
        // The translated unit keeps its colon, and the name changes as well. The Letter row keeps
        // its source text.
        QCOMPARE(a4, QString::fromUtf8("DIN A4|(210×297 Millimeter:)"));
        QCOMPARE(letter, QString::fromUtf8("Letter|(8.5×11 in)"));
        QCOMPARE(portrait, QStringLiteral("Hochformat"));
        // This unit comes from the free function for a size, not from a model row.
        QCOMPARE(unit, QStringLiteral("Millimeter:"));
    }
};

QTEST_MAIN(TestPageSizesModel)
#include "tst_pagesizesmodel.moc"
