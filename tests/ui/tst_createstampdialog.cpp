// The create stamp dialog with its style selector and preview: the form as it opens, what the user's
// edits enable and show, edit mode, and the result codes of its buttons.
#include "ui/dialogs/createstampdialog.h"
#include "ui/widgets/stamppreviewwidget.h"
#include "ui/widgets/stampstyleselector.h"

#include "shared/style.h"

#include "dialogscript.h"
#include "editortest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Background and foreground of three of the selector's styles, by button: Red is 0, Green is 2 and
// also the default, Grey is 4. The expected check marks below depend on these places.
const QColor Green(0xEE, 0xF7, 0xE6), GreenDark(0x8C, 0xC6, 0x54);
const QColor Red(0xEF, 0xCE, 0xCE), RedDark(0xC7, 0x50, 0x50);
const QColor Grey(0xD9, 0xD7, 0xD4), GreyDark(0x76, 0x70, 0x63);

// Gives one flag per button in button order. Comparing the whole vector shows both that the right
// style is checked and that no other one is.
QVector<bool> checkedStyles(const StampStyleSelector& selector)
{
    QVector<bool> out;
    for (const WynButton* button : selector.styleButtons())
        out << button->isChecked();
    return out;
}

// Fills just the fields of a text stamp. The image name and pixmap keep their defaults, so the
// stamp does not count as an image.
Stamp textStamp(const QString& text, const QColor& background, const QColor& foreground, bool date, bool time)
{
    Stamp s;
    s.text = text;
    s.backgroundColor = background;
    s.foregroundColor = foreground;
    s.addDate = date;
    s.addTime = time;
    return s;
}

} // namespace

// The parts are tested from the inside out: first the selector and its swatches, then the
// preview's geometry and painting, then the whole dialog in both modes. The dialog tests follow
// one path, in which an edit changes the form, the form changes the preview's stamp and the accept
// button, and stamp() reads the result back.
class TestCreateStampDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(new Style); }

    // A style is a pair of colours with one button. A click reports the pair through styleChanged,
    // whereas setStyle() only moves the check mark, so the count of 1 from the first click has to
    // hold to the end.
    void selectorChoosesOneStyle()
    {
        StampStyleSelector selector;
        selector.resize(300, 48);
        // The clicks below use the real cursor position, so the selector must be on screen and
        // active before them.
        QVERIFY(EditorTest::showActive(&selector));
        QSignalSpy changed(&selector, &StampStyleSelector::styleChanged);
        QCOMPARE(checkedStyles(selector), QVector<bool>({false, false, true, false, false}));
        QCOMPARE(selector.backgroundColor(), Green);
        QCOMPARE(selector.foregroundColor(), GreenDark);
        QCOMPARE(selector.height(), 48);

        EditorTest::click(selector.styleButtons().at(0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QColor>(), Red);
        QCOMPARE(changed.at(0).at(1).value<QColor>(), RedDark);
        QCOMPARE(checkedStyles(selector), QVector<bool>({true, false, false, false, false}));
        // A second click on the checked button must not uncheck it or report again, or the
        // selector would be left with no style.
        EditorTest::click(selector.styleButtons().at(0));
        QCOMPARE(changed.count(), 1);
        QVERIFY(selector.styleButtons().at(0)->isChecked());

        selector.setStyle(Grey, GreyDark);
        QCOMPARE(checkedStyles(selector), QVector<bool>({false, false, false, false, true}));
        // Each colour belongs to a style, but not to the same one. A mixed pair matches no button,
        // so all five are unchecked and both colours read as invalid.
        selector.setStyle(Grey, RedDark);
        QCOMPARE(checkedStyles(selector), QVector<bool>(5, false));
        QVERIFY(!selector.backgroundColor().isValid());
        QVERIFY(!selector.foregroundColor().isValid());
        QCOMPARE(changed.count(), 1);
    }

    // A swatch is 36 logical pixels wide, so the bitmap needs 36 times the ratio: 36 x 1.25 = 45
    // and 36 x 1.75 = 63. All the ratios give whole numbers, so no rounding is involved.
    void swatchesAreSharpAtEachScale_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("pixels");
        QTest::newRow("100%") << 1.0 << 36;
        QTest::newRow("125%") << 1.25 << 45;
        QTest::newRow("150%") << 1.5 << 54;
        QTest::newRow("175%") << 1.75 << 63;
        QTest::newRow("200%") << 2.0 << 72;
    }
    void swatchesAreSharpAtEachScale()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, pixels);
        const QPixmap swatch = StampStyleSelector::swatch(StampStyleSelector::styles().at(3), ratio);
        QCOMPARE(swatch.size(), QSize(pixels, pixels));
        QCOMPARE(swatch.devicePixelRatio(), ratio);
        const QImage image = swatch.toImage();
        QCOMPARE(QColor(image.pixel(pixels / 2, pixels / 2)), QColor(0xC5, 0xCC, 0xEC));
        // The middle of the top edge must have the exact border colour. A bitmap scaled up from
        // another size would show a blend here. These colour comparisons ignore alpha; the corner
        // check below is the one that reads it, and it expects nothing painted there.
        QCOMPARE(QColor(image.pixel(pixels / 2, 0)).rgb(), QColor(0x2F, 0x49, 0xBB).rgb());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    // The date line makes the stamp 26 pixels higher, 112 instead of 86, and leaves the width
    // alone. The image row expects the same size as plain text.
    void previewFillsEightyPercent_data()
    {
        QTest::addColumn<bool>("date");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QSize>("size");
        QTest::newRow("text") << false << false << QSize(290, 86);
        QTest::newRow("with date") << true << false << QSize(290, 112);
        QTest::newRow("image") << false << true << QSize(290, 86);
    }
    void previewFillsEightyPercent()
    {
        QFETCH(bool, date);
        QFETCH(bool, image);
        QFETCH(QSize, size);
        Stamp stamp = textStamp(QStringLiteral("Big"), Green, GreenDark, date, false);
        if (image) {
            // Starts again from an empty stamp so that no text is left beside the image. The
            // pixmap is ten times as high as wide, yet the expected rectangle stays 290 by 86: it
            // does not follow the picture's proportions.
            stamp = Stamp();
            stamp.imageName = QStringLiteral("picture");
            QPixmap pixmap(10, 100);
            pixmap.fill(Qt::red);
            stamp.pixmap = pixmap;
        }
        StampPreviewWidget preview;
        QCOMPARE(preview.minimumSize(), QSize(383, 137));
        preview.resize(383, 137);
        preview.setStamp(stamp);
        // stampRect() is static and works from the rectangle and stamp given to it, so the size
        // can be checked apart from the painting. The pixels below then show that the widget
        // paints at that place.
        const QRect r = StampPreviewWidget::stampRect(preview.contentsRect(), stamp);
        QCOMPARE(r.size(), size);
        QCOMPARE(r.center(), preview.rect().center());

        const QImage shot = preview.grab().toImage();
        // The point (5, 5) is outside the centred stamp and shows the white ground; (0, 60) is on
        // the left edge and shows the grey frame.
        QCOMPARE(QColor(shot.pixel(5, 5)), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(0, 60)), QColor(0xE2, 0xE2, 0xE2));
        // Only a text stamp is checked for a border in its foreground colour, at the middle of its
        // top edge. An image stamp has no such colours set here.
        if (!image)
            QCOMPARE(QColor(shot.pixel(r.center().x(), r.top())).rgb(), GreenDark.rgb());
    }

    // The form is usable without any edit: it has a text, the default style and an enabled accept
    // button. stamp() and the preview must agree from the start, before any change signal has been
    // sent.
    void createModeOpensReady()
    {
        CreateStampDialog dialog(CreateStampDialog::Create, nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("CreateStampDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create custom stamp"));
        QCOMPARE(dialog.textField()->text(), QStringLiteral("Enter text here"));
        // The sample text is selected, so the user's first key replaces it.
        QCOMPARE(dialog.textField()->selectedText(), QStringLiteral("Enter text here"));
        QCOMPARE(dialog.textField()->placeholderText(), QStringLiteral("Enter text here"));
        QCOMPARE(dialog.textField()->maxLength(), 256);
        QVERIFY(!dialog.dateBox()->isChecked() && !dialog.timeBox()->isChecked());
        QCOMPARE(dialog.dateBox()->text(), QStringLiteral("Date"));
        QCOMPARE(dialog.timeBox()->text(), QStringLiteral("Time"));
        QVERIFY(dialog.acceptButton()->isEnabled());
        QCOMPARE(dialog.acceptButton()->text(), QStringLiteral("ADD"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("CANCEL"));
        QVERIFY(dialog.importButton());
        QCOMPARE(dialog.importButton()->text(), QStringLiteral("IMPORT IMAGE"));
        // The button numbers are also the dialog's result codes: 0 cancel, 1 accept, 2 import.
        QCOMPARE(dialog.button(0), dialog.cancelButton());
        QCOMPARE(dialog.button(1), dialog.acceptButton());
        QCOMPARE(dialog.button(2), dialog.importButton());
        // Footer order: import, cancel, accept.
        QHBoxLayout* footer = dialog.footerLayout();
        // Compares places in the layout and not coordinates, so the dialog need not be shown.
        QVERIFY(footer->indexOf(dialog.importButton()) < footer->indexOf(dialog.cancelButton()));
        QVERIFY(footer->indexOf(dialog.cancelButton()) < footer->indexOf(dialog.acceptButton()));

        const Stamp stamp = dialog.stamp();
        QVERIFY(!stamp.standard);
        QCOMPARE(stamp.text, QStringLiteral("Enter text here"));
        QCOMPARE(stamp.backgroundColor, Green);
        QCOMPARE(stamp.foregroundColor, GreenDark);
        QVERIFY(stamp.isTextStamp());
        QCOMPARE(dialog.preview()->stamp().text, stamp.text);
    }

    // The accept button follows the stamps model's rule: a stamp needs a text, a date line alone
    // would be refused by the model and lost.
    void editsEnableAndShow()
    {
        CreateStampDialog dialog(CreateStampDialog::Create, nullptr);
        dialog.show();
        // One Backspace empties the field because the whole sample text is selected when the
        // dialog opens.
        QTest::keyClick(dialog.textField(), Qt::Key_Backspace);
        QCOMPARE(dialog.textField()->text(), QString());
        QVERIFY(!dialog.acceptButton()->isEnabled());
        dialog.dateBox()->toggle();
        // The toggle reaches the dialog from the event loop, so the box, the button and the
        // preview are read only after it has run.
        EditorTest::settle();
        QVERIFY(dialog.dateBox()->isChecked());
        QVERIFY(!dialog.acceptButton()->isEnabled());
        QVERIFY(dialog.preview()->stamp().addDate);

        QTest::keyClicks(dialog.textField(), QStringLiteral("Ok"));
        QVERIFY(dialog.acceptButton()->isEnabled());
        QCOMPARE(dialog.preview()->stamp().text, QStringLiteral("Ok"));
        // Removing one letter shows that the preview follows each edit: "Ok" becomes "O", and the
        // accept button was enabled again by the typed text.
        QTest::keyClick(dialog.textField(), Qt::Key_Backspace);
        QCOMPARE(dialog.preview()->stamp().text, QStringLiteral("O"));

        EditorTest::click(dialog.styleSelector()->styleButtons().at(4));
        QCOMPARE(dialog.preview()->stamp().backgroundColor, Grey);
        const Stamp stamp = dialog.stamp();
        QCOMPARE(stamp.foregroundColor, GreyDark);
        QVERIFY(stamp.addDate && !stamp.addTime);
        QVERIFY(stamp.isValid());

        // The field already holds "O", so of the 300 typed letters 255 fit before the limit of 256
        // is reached.
        QTest::keyClicks(dialog.textField(), QString(300, QLatin1Char('x')));
        QCOMPARE(dialog.textField()->text().size(), 256);
    }

    // Edit mode has no import button, so button(2) is null too. Filling the form from a stamp and
    // reading it back must give the same text, colours and time flag.
    void editModeShowsTheStamp()
    {
        CreateStampDialog dialog(CreateStampDialog::Edit, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Stamp properties"));
        QVERIFY(!dialog.importButton());
        QVERIFY(!dialog.button(2));
        QCOMPARE(dialog.acceptButton()->text(), QStringLiteral("OK"));

        const Stamp edited = textStamp(QStringLiteral("Checked"), Red, RedDark, false, true);
        // The spy is attached before setStamp() to show that filling the field sends no
        // textChanged, which would pass for an edit by the user.
        QSignalSpy edits(dialog.textField(), &QLineEdit::textChanged);
        dialog.setStamp(edited);
        QCOMPARE(edits.count(), 0);
        QCOMPARE(dialog.textField()->text(), QStringLiteral("Checked"));
        QCOMPARE(dialog.textField()->selectedText(), QStringLiteral("Checked"));
        QCOMPARE(checkedStyles(*dialog.styleSelector()), QVector<bool>({true, false, false, false, false}));
        QVERIFY(!dialog.dateBox()->isChecked() && dialog.timeBox()->isChecked());
        QCOMPARE(dialog.preview()->stamp().text, QStringLiteral("Checked"));
        const Stamp back = dialog.stamp();
        QCOMPARE(back.text, edited.text);
        QCOMPARE(back.backgroundColor, edited.backgroundColor);
        QCOMPARE(back.addTime, true);

        // An image stamp is no form content.
        Stamp image;
        image.imageName = QStringLiteral("picture");
        image.pixmap = QPixmap(4, 4);
        // The image stamp is ignored as a whole: the earlier text stays in the field and stamp()
        // still gives a text stamp.
        dialog.setStamp(image);
        QCOMPARE(dialog.textField()->text(), QStringLiteral("Checked"));
        QVERIFY(dialog.stamp().isTextStamp());
    }

    void resultCodes_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("cancel") << 0 << 0;
        QTest::newRow("add") << 1 << 1;
        QTest::newRow("import image") << 2 << 2;
        // The -1 is no button but a mark for the Escape key, which must end the dialog with the
        // same result as cancel.
        QTest::newRow("escape") << -1 << 0;
    }
    void resultCodes()
    {
        QFETCH(int, button);
        QFETCH(int, result);
        CreateStampDialog dialog(CreateStampDialog::Create, nullptr);
        // Set from inside the script, which runs during exec(). Without it, a dialog that closed
        // by itself with code 0 could pass for a cancelled one.
        bool pressed = false;
        DialogScript<CreateStampDialog> script({[&](CreateStampDialog* d) {
            if (button < 0) {
                QTest::keyClick(d, Qt::Key_Escape);
                pressed = true;
            } else {
                pressed = DialogSteps::press(d, button);
            }
        }});
        // exec() blocks until the script's step has closed the dialog, so both variables captured
        // by reference are still alive when the step uses them.
        QCOMPARE(dialog.exec(), result);
        QVERIFY(pressed);
        QVERIFY(!script.leftOpen);
    }
};

QTEST_MAIN(TestCreateStampDialog)
#include "tst_createstampdialog.moc"
