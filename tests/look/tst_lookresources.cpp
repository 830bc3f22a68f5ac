// Every icon shipped in the framework's and the application's resources loads, at the size its
// name promises ("name-20.svg" is 20 × 20).

#include "painting/wyniconsprovider.h"

#include <QApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

// Walks three resource roots recursively and turns each file found into a data row, so every file
// is loaded, measured and reported as a test case of its own. One provider, made before the first
// row, serves all rows. The walk cannot notice a file that is gone, so a fixed list of paths is
// checked separately.
class TestLookResources : public QObject {
    Q_OBJECT

    WynIconsProvider* m_provider = nullptr;

private slots:
    void initTestCase() { m_provider = new WynIconsProvider(this); }

    void icons_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* root : {":/wynui", ":/svg", ":/_"}) {
            QDirIterator it(QString::fromLatin1(root), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QTest::newRow(qPrintable(path)) << path;
            }
        }
    }
    void icons()
    {
        QFETCH(QString, path);
        const WynIcon icon = m_provider->icon(path);
        QVERIFY(!icon.isNull());
        // The number must stand right before the extension: "close-10.svg" must measure 10 × 10,
        // while "checkbox.svg" does not match and skips the size check.
        const QRegularExpressionMatch sized = QRegularExpression(QStringLiteral("-(\\d+)\\.\\w+$")).match(path);
        if (sized.hasMatch()) {
            const int side = sized.captured(1).toInt();
            QCOMPARE(icon.size(), QSize(side, side));
        }
        // The ratio of 2.0 counts in device pixels, so a 20 × 20 icon must yield a 40 × 40 pixmap.
        const QPixmap pixmap = icon.pixmap(2.0, QSize(), QColor(), WynPainting::CheckedHover);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), icon.size() * 2);
    }

    void theNamesTheProgramUsesExist()
    {
        for (const char* path : {":/wynui/subcontrols/close-10.svg", ":/wynui/subcontrols/checkbox.svg",
                                 ":/wynui/subcontrols/radio.svg", ":/wynui/subcontrols/Message_Info.png",
                                 ":/wynui/subcontrols/WindowClose.png", ":/svg/mainicon.svg",
                                 ":/svg/tool-select-20.svg", ":/svg/titlebar-close.svg", ":/_/message-info.png",
                                 ":/_/annot-unknown-20.png"})
            QVERIFY2(QFile::exists(QString::fromLatin1(path)), path);
    }
};

QTEST_MAIN(TestLookResources)
#include "tst_lookresources.moc"
