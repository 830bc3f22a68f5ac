// The stamps gallery over the application object and a blank document: the two lists, custom
// stamps added, imported, edited and removed as a user does it (each change in the stamps file at
// once), the stamp handed to the stamps tool, and the drag image at the document's zoom.

#include "application.h"
#include "core/docwrapper.h"
#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodesprovider.h"
#include "core/viewerconfig.h"
#include "shared/settingsprovider.h"
#include "sx/sxglobal.h"
#include "ui/dialogs/createstampdialog.h"
#include "ui/mainwindow/sidebarpages/stampsgallerywidget.h"
#include "ui/models/stampsmodel.h"
#include "ui/ui.h"

#include "applicationmain.h"
#include "dialogscript.h"
#include "wynuitest.h"

#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QtTest>

#include <memory>

namespace {

// Reads each row through StampRole, so the source model, the gallery's proxy and a model reread
// from the file can all be compared as string lists. A stamp without text is listed as "image".
QStringList texts(const QAbstractItemModel* model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        const Stamp s = model->index(row, 0).data(StampsModel::StampRole).value<Stamp>();
        out << (s.isTextStamp() ? s.text : QStringLiteral("image"));
    }
    return out;
}

// With no current row the index is invalid, and the result is a default-constructed Stamp rather
// than an error.
Stamp currentStamp(StampsGalleryWidget* gallery)
{
    return gallery->view()->currentIndex().data(StampsModel::StampRole).value<Stamp>();
}

// Handling one event can post another, so the queue is run three times. This does not wait for
// timers that are not yet due.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Types a text over the whole field and presses one footer button.
std::function<void(CreateStampDialog*)> typeAndPress(const QString& text, int button)
{
    // Text and button are captured by value, because the step runs later, when the dialog is open
    // and the caller's arguments may be gone.
    return [text, button](CreateStampDialog* d) {
        // The typed keys replace the selection: "Edited" typed over "Newest" gives "Edited", not
        // both words joined.
        d->textField()->selectAll();
        QTest::keyClicks(d->textField(), text);
        DialogSteps::press(d, button);
    };
}

} // namespace

// The application, its stamps model and one blank document live for the whole run, while the
// gallery is made anew for each test. Each test therefore has to leave only the standard stamps
// behind, which cleanup() sees to.
class TestStampsGallery : public QObject {
    Q_OBJECT
public:
    explicit TestStampsGallery(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensOnTheStandardStamps();
    void switchesBetweenTheLists();
    void addEditRemoveCustomStamps();
    void importsAnImage();
    void offeredActions();
    void itemSizes();
    void dragImageAtTheDocumentZoom();

private:
    Application* app() const { return Application::instance(); }
    StampsModel* model() const { return qobject_cast<Ui*>(WynUi::instance())->stampsModel(); }
    // A second model is built on the same path, so the result shows what has been written to disk,
    // not what the application's model holds in memory.
    QStringList fileTexts() const
    {
        StampsModel reread(model()->filePath());
        return texts(&reread);
    }
    // Null without a current document or when the tool has another type. The tests use the result
    // unchecked, relying on the check in initTestCase().
    AnnotsToolMode* stampsTool() const
    {
        DocWrapper* doc = app()->currentDocWrapper();
        return doc ? dynamic_cast<AnnotsToolMode*>(doc->toolModesProvider()->getTool(Enums::ToolType::AnnotsManageStampsTool))
                   : nullptr;
    }

    QString m_dataDir;
    std::unique_ptr<BoxAnswers> m_boxes;
    // The answer to the next message box. It is read when a box asks, so a test can change it
    // between two boxes; in the removal test 1 keeps the stamp and 2 deletes it.
    int m_answer = 0;
    // The files the file dialog hook returns. init() does not reset this, so a test that fills it
    // has to empty it again.
    QStringList m_chosenFiles;
    std::unique_ptr<StampsGalleryWidget> m_gallery;
};

void TestStampsGallery::initTestCase()
{
    useTestEngineAndSettings(m_dataDir);
    m_boxes.reset(new BoxAnswers([this](WynMessageBox*) { return m_answer; }));
    // The hook reads the member at each call, so setting m_chosenFiles before a dialog opens is
    // enough.
    WynUi::setFileDialogHook([this](const WynUi::FileDialogRequest&) { return m_chosenFiles; });
    QVERIFY(app()->init());
    QVERIFY(model());
    // The stamps tool is reached through the current document, so one has to exist before
    // stampsTool() can find it.
    app()->createNewDocument(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), 1);
    QVERIFY(app()->currentDocWrapper());
    QVERIFY(stampsTool());
}

void TestStampsGallery::cleanupTestCase()
{
    // The hook holds a pointer to this object and must not outlive it.
    WynUi::setFileDialogHook(nullptr);
    // No document stays current while the documents are being closed.
    app()->setCurrentDocWrapper(nullptr);
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
}

void TestStampsGallery::init()
{
    // Boxes recorded by an earlier test would upset the counts, which expect exactly one box or
    // none.
    m_boxes->boxes.clear();
    m_answer = 0;
    m_gallery.reset(new StampsGalleryWidget);
    m_gallery->resize(260, 600);
    m_gallery->show();
    m_gallery->activateWindow();
    // Key presses and focus checks need an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_gallery.get()));
    settle();
}

void TestStampsGallery::cleanup()
{
    // The gallery goes first, so that no view follows the rows removed below and hands their
    // neighbours to the stamps tool.
    m_gallery.reset();
    // Back to the standard stamps only.
    for (int row = model()->rowCount() - 1; row >= 0; --row)
        if (!model()->index(row).data(StampsModel::IsStandardRole).toBool())
            model()->removeStamp(model()->index(row));
    // The next test compares the file as well as the model, so the restored list has to be on disk
    // too.
    QVERIFY(model()->writeToFile());
}

void TestStampsGallery::opensOnTheStandardStamps()
{
    QCOMPARE(m_gallery->title(), QStringLiteral("Stamps"));
    QVERIFY(m_gallery->standardButton()->isChecked());
    QVERIFY(!m_gallery->customButton()->isChecked());
    QCOMPARE(m_gallery->standardButton()->text(), QStringLiteral("Standard"));
    QCOMPARE(m_gallery->addButton()->text(), QStringLiteral("Add new stamp"));
    QVERIFY(m_gallery->addButton()->isHidden());
    // Rows 0 to 8, from "Accepted" to "Forbidden".
    QCOMPARE(m_gallery->view()->model()->rowCount(), 9);
    QCOMPARE(m_gallery->view()->currentIndex().row(), 0);
    QCOMPARE(currentStamp(m_gallery.get()).text, QStringLiteral("Accepted"));
    // The first stamp is the one the stamps tool places.
    QCOMPARE(stampsTool()->stamp().text, QStringLiteral("Accepted"));
    // Changing the current row is enough to hand its stamp to the tool; no click is needed.
    m_gallery->view()->setCurrentIndex(m_gallery->view()->model()->index(8, 0));
    QCOMPARE(stampsTool()->stamp().text, QStringLiteral("Forbidden"));
    QVERIFY(m_gallery->descriptionArea()->isHidden());

    // A fresh configuration has them in its stamps file.
    QCOMPARE(QFileInfo(model()->filePath()).absoluteFilePath(),
             QDir(WynApplication::appConfigLocation()).absoluteFilePath(QStringLiteral("stamps.dat")));
    QCOMPARE(fileTexts().size(), 9);
    QCOMPARE(fileTexts().first(), QStringLiteral("Accepted"));
}

void TestStampsGallery::switchesBetweenTheLists()
{
    m_gallery->customButton()->setCheckedAndNotify(true);
    settle();
    QVERIFY(!m_gallery->standardButton()->isChecked());
    QVERIFY(m_gallery->proxy()->showCustom());
    QVERIFY(!m_gallery->addButton()->isHidden());
    // Only the filtered list is empty; the model behind it still holds the nine standard stamps.
    QCOMPARE(m_gallery->view()->model()->rowCount(), 0);

    // Delete with nothing to delete asks nothing.
    m_gallery->view()->setFocus();
    QTest::keyClick(m_gallery->view(), Qt::Key_Delete);
    QVERIFY(m_boxes->boxes.isEmpty());

    m_gallery->standardButton()->setCheckedAndNotify(true);
    settle();
    QVERIFY(!m_gallery->customButton()->isChecked());
    QVERIFY(m_gallery->addButton()->isHidden());
    QCOMPARE(m_gallery->view()->model()->rowCount(), 9);
    // A standard stamp cannot be deleted.
    QTest::keyClick(m_gallery->view(), Qt::Key_Delete);
    QVERIFY(m_boxes->boxes.isEmpty());
    // Counted on the application's model, so a removal hidden by the filter would show as well.
    QCOMPARE(model()->rowCount(), 9);
}

void TestStampsGallery::addEditRemoveCustomStamps()
{
    m_gallery->customButton()->setCheckedAndNotify(true);
    settle();
    {
        // The script is in place before the dialog opens, and its block ends before the next
        // script is made. In these steps button 1 accepts the dialog, 0 cancels it and 2 imports
        // an image.
        DialogScript<CreateStampDialog> script({typeAndPress(QStringLiteral("Approved"), 1)});
        // The first stamp goes through the button's signal, the second calls addNewStamp()
        // directly.
        m_gallery->addButton()->clicked();
        settle();
        QVERIFY(!script.leftOpen);
        QCOMPARE(script.dialogs, 1);
    }
    {
        DialogScript<CreateStampDialog> script({typeAndPress(QStringLiteral("Newest"), 1)});
        m_gallery->addNewStamp();
        QVERIFY(!script.leftOpen);
    }
    // A new stamp goes to the front, so the one added last is in row 0 and becomes current.
    QCOMPARE(texts(m_gallery->view()->model()), QStringList({QStringLiteral("Newest"), QStringLiteral("Approved")}));
    QCOMPARE(m_gallery->view()->currentIndex().row(), 0);
    QCOMPARE(stampsTool()->stamp().text, QStringLiteral("Newest"));
    // In the file, too, custom stamps stand before the standard ones.
    QCOMPARE(fileTexts().mid(0, 2), QStringList({QStringLiteral("Newest"), QStringLiteral("Approved")}));

    // Cancel adds nothing.
    {
        DialogScript<CreateStampDialog> script({typeAndPress(QStringLiteral("Dropped"), 0)});
        m_gallery->addNewStamp();
    }
    QCOMPARE(m_gallery->view()->model()->rowCount(), 2);

    // Edit keeps the row and reaches the file and the tool.
    {
        // A failed comparison in this step returns from the lambda only, before the button is
        // pressed; the test function itself goes on.
        DialogScript<CreateStampDialog> script({[](CreateStampDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Stamp properties"));
            QCOMPARE(d->textField()->text(), QStringLiteral("Newest"));
            // The stamp was added without its time, so one toggle turns it on.
            d->timeBox()->toggle();
            typeAndPress(QStringLiteral("Edited"), 1)(d);
        }});
        m_gallery->editCurrentStamp();
        QVERIFY(!script.leftOpen);
    }
    QCOMPARE(texts(m_gallery->view()->model()), QStringList({QStringLiteral("Edited"), QStringLiteral("Approved")}));
    QCOMPARE(m_gallery->view()->currentIndex().row(), 0);
    QVERIFY(currentStamp(m_gallery.get()).addTime);
    QCOMPARE(stampsTool()->stamp().text, QStringLiteral("Edited"));
    // fileTexts() gives only the texts; the time flag needs the whole stamp from the file.
    StampsModel reread(model()->filePath());
    QCOMPARE(reread.index(0).data(StampsModel::StampRole).value<Stamp>().text, QStringLiteral("Edited"));
    QVERIFY(reread.index(0).data(StampsModel::StampRole).value<Stamp>().addTime);

    // Removing asks first; only "DELETE" removes.
    m_answer = 1;
    // The dialogs may have taken the activation, and the Delete key must reach the view.
    m_gallery->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_gallery.get()));
    m_gallery->view()->setFocus();
    QVERIFY(m_gallery->view()->hasFocus());
    QTest::keyClick(m_gallery->view(), Qt::Key_Delete);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).text, QStringLiteral("Are you really want to delete this stamp?"));
    QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("Confirmation"));
    QCOMPARE(m_gallery->view()->model()->rowCount(), 2);
    m_answer = 2;
    m_gallery->removeCurrentStamp();
    QCOMPARE(texts(m_gallery->view()->model()), QStringList{QStringLiteral("Approved")});
    // The remaining stamp becomes current and replaces the removed one in the tool.
    QCOMPARE(stampsTool()->stamp().text, QStringLiteral("Approved"));
    QCOMPARE(fileTexts().first(), QStringLiteral("Approved"));
    // One custom stamp and nine standard ones.
    QCOMPARE(fileTexts().size(), 10);
}

void TestStampsGallery::importsAnImage()
{
    m_gallery->customButton()->setCheckedAndNotify(true);
    settle();
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = m_dataDir + QStringLiteral("/picture.png");
    QVERIFY(image.save(path));
    // Set before the dialog step, which makes the gallery ask for a file.
    m_chosenFiles = QStringList{path};
    {
        DialogScript<CreateStampDialog> script({[](CreateStampDialog* d) { DialogSteps::press(d, 2); }});
        m_gallery->addNewStamp();
    }
    QCOMPARE(texts(m_gallery->view()->model()), QStringList{QStringLiteral("image")});
    QVERIFY(stampsTool()->stamp().hasImage());
    QCOMPARE(fileTexts().first(), QStringLiteral("image"));

    // A file that is no image: the user is told, nothing is added.
    const QString bad = m_dataDir + QStringLiteral("/bad.png");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    // Closing writes out the buffered bytes, so the import finds the complete file.
    file.close();
    m_chosenFiles = QStringList{bad};
    {
        DialogScript<CreateStampDialog> script({[](CreateStampDialog* d) { DialogSteps::press(d, 2); }});
        m_gallery->addNewStamp();
    }
    // The single box comes from the bad file; the good import raised none.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(m_boxes->boxes.at(0).text.startsWith(QStringLiteral("Sorry, import failed!\nFile:")));
    QCOMPARE(m_gallery->view()->model()->rowCount(), 1);
    // Later tests must not be given the bad file.
    m_chosenFiles.clear();
}

void TestStampsGallery::offeredActions()
{
    // A standard stamp is current here, and it can be neither edited nor removed.
    QVERIFY(!m_gallery->canEditCurrentStamp());
    QVERIFY(!m_gallery->canRemoveCurrentStamp());
    Stamp text;
    text.text = QStringLiteral("Mine");
    text.backgroundColor = Qt::white;
    text.foregroundColor = Qt::black;
    QVERIFY(model()->addStamp(text).isValid());
    Stamp image;
    image.imageName = QStringLiteral("picture");
    image.pixmap = QPixmap(10, 10);
    QVERIFY(model()->addStamp(image).isValid());
    m_gallery->customButton()->setCheckedAndNotify(true);
    settle();
    // The image was added last, so it is in row 0 and the text stamp in row 1. An image can be
    // removed but not edited.
    m_gallery->view()->setCurrentIndex(m_gallery->view()->model()->index(0, 0));
    QVERIFY(!m_gallery->canEditCurrentStamp());
    QVERIFY(m_gallery->canRemoveCurrentStamp());
    m_gallery->view()->setCurrentIndex(m_gallery->view()->model()->index(1, 0));
    QVERIFY(m_gallery->canEditCurrentStamp());
    QVERIFY(m_gallery->canRemoveCurrentStamp());
}

void TestStampsGallery::itemSizes()
{
    StampDelegate* delegate = m_gallery->view()->stampDelegate();
    Stamp stamp;
    stamp.text = QStringLiteral("Mine");
    stamp.backgroundColor = Qt::white;
    stamp.foregroundColor = Qt::black;
    QVERIFY(model()->addStamp(stamp).isValid());
    // The same structure is added again as a second stamp, now with a date.
    stamp.addDate = true;
    QVERIFY(model()->addStamp(stamp).isValid());
    QStyleOptionViewItem option;
    // The undated stamp was added first and has moved to row 1. The date makes row 0 taller by 12,
    // 58 against 46, at the same width.
    QCOMPARE(delegate->sizeHint(option, model()->index(1)), QSize(141, 46));
    QCOMPARE(delegate->sizeHint(option, model()->index(0)), QSize(141, 58));
    QCOMPARE(delegate->sizeHint(option, QModelIndex()), QSize());
}

void TestStampsGallery::dragImageAtTheDocumentZoom()
{
    ViewerConfig* config = app()->currentDocWrapper()->viewerConfig();
    QVERIFY(config);
    // Zoom is in percent, the scale a factor: 200 gives 2.0.
    config->setZoom(200);
    QCOMPARE(config->zoom(), 200);
    QCOMPARE(StampsView::documentScale(), 2.0);
    StampsView* view = m_gallery->view();
    const QModelIndex first = view->model()->index(0, 0);
    const QPixmap pixmap = view->dragPixmap(first, 2.0);
    // Dividing by the device pixel ratio gives the logical size on any screen: 135 x 40 at scale
    // 2.0 is 270 x 80.
    QCOMPARE(pixmap.size() / pixmap.devicePixelRatio(), QSize(270, 80));
    // The grabbed point of the stamp stays under the cursor, at the zoom.
    const QRect item = view->visualRect(first);
    // The stamp is centred in its item, so the grab is measured from the stamp's corner, not the
    // item's. A grab 10, 5 inside it becomes 20, 10 at scale 2.0.
    const QRect shown = WynPainting::alignedRect(Qt::AlignCenter, item, QSize(135, 40));
    QCOMPARE(view->dragHotSpot(first, 2.0, shown.topLeft() + QPoint(10, 5)), QPoint(20, 10));
    // A grab outside the stamp is held at its edge.
    QCOMPARE(view->dragHotSpot(first, 2.0, item.topLeft()), QPoint(0, 0));
    // The document is shared by the whole run, so its zoom is put back. The delegate's own scale
    // is 1.0 after drawing a drag image at 2.0.
    config->setZoom(100);
    QCOMPARE(view->stampDelegate()->scale(), 1.0);
}

APPLICATION_TEST_MAIN(TestStampsGallery)
#include "tst_stampsgallery.moc"
