// The document properties dialog: the shown information, when OK may be pressed, the returned
// record, and the way on to the security dialog.
#include "core/docproperties.h"
#include "core/docwrapper.h"
#include "metrics/metrics.h"
#include "shared/actionsprovider.h"
#include "shared/style.h"
#include "ui/dialogs/docpropertiesdialog.h"
#include "ui/ui.h"
#include "ui/widgets/folderlineedit.h"

#include "appfixture.h"
#include "dialogscript.h"
#include "pdfbuild.h"
#include "pdftools.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Tests the dialog at two levels. Some slots build it directly, load the record from sample() and
// read back its fields, labels and returned record; writesTheDocument and entriesWrittenBack go
// through Ui::showDocPropertiesDialog with a DocWrapper and look at the document or the saved
// file. Modal runs block, so their DialogScript is created first and plays its steps while the
// dialog is open. The slots share the application fixture, the Ui, the ActionsProvider and one
// temporary folder, which initTestCase sets up before any of them runs.
Q_DECLARE_METATYPE(QList<QSizeF>)

class TestDocPropertiesDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Empty until initTestCase has written the file; sample() depends on it for the folder, the
    // name and the size.
    QString m_file;
    // Declared before m_ui and m_actions: members are destroyed in reverse order, so those two go
    // before the fixture even when cleanupTestCase has not reset them.
    AppFixture::Fixture m_app;
    std::unique_ptr<Ui> m_ui;
    // securityLink watches the triggered signal of this object to see the request for the security
    // dialog.
    std::unique_ptr<ActionsProvider> m_actions;

    // Builds a fresh record on each call, so a test may change one entry and compare the rest with
    // another sample(). No modification date is set, and showsTheRecord relies on that for its
    // empty label.
    DocPropertiesStruct sample() const
    {
        DocPropertiesStruct props;
        props.fileInfo = QFileInfo(m_file);
        props.title = QStringLiteral("Title");
        props.subject = QStringLiteral("Subject");
        props.keywords = QStringLiteral("a, b");
        props.author = QStringLiteral("Author");
        props.producer = QStringLiteral("<b>maker</b>");
        props.application = QStringLiteral("Writer");
        props.pdfVersion = QStringLiteral("1.7");
        props.createdDate = QDateTime(QDate(2021, 3, 4), QTime(5, 6));
        props.pageCount = 3;
        // In points, 72 to the inch: 595 / 72 * 25.4 is about 210 mm and 842 / 72 * 25.4 about 297
        // mm, so these are three portrait A4 pages, matching the page count above.
        props.pagesPointSizes = {QSizeF(595, 842), QSizeF(595, 842), QSizeF(595, 842)};
        return props;
    }

    // Gives the text as the user reads it, without markup. securityLine shows the difference: this
    // result has no link in it, while text() of the same label contains the href.
    static QString shown(const WynLabel* label) { return shownText(label); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        // Installed before the Ui and the first dialog are built, so that widgets made later can
        // get their style from it. Each call of the factory makes a new Style.
        WynUi::setStyleFactory([]() -> WynStyle* { return new Style; });
        m_ui = std::make_unique<Ui>();
        m_actions = std::make_unique<ActionsProvider>();
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("report.pdf"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content is no PDF, as the direct tests need only the file's name, folder and size.
        // 2048 bytes make 2048 / 1024 = 2.0, the "2.0KB" that showsTheRecord expects. The QFile
        // writes out its buffer when it is destroyed at the end of this slot, before a test reads
        // the size.
        file.write(QByteArray(2048, 'x'));
    }
    void cleanupTestCase()
    {
        // Reverse order of initTestCase: the objects that were built on the running fixture go
        // first, the fixture last.
        m_actions.reset();
        m_ui.reset();
        m_app.stop();
    }

    // Loads one record and compares the widgets with it, without showing the dialog. The fields
    // are compared by their text, the value labels through shown().
    void showsTheRecord()
    {
        DocPropertiesDialog dialog(nullptr);
        // Its own name, so that its saved geometry is not the security dialog's.
        QCOMPARE(dialog.objectName(), QStringLiteral("DocPropertiesDialog"));
        dialog.setDocPropertiesStruct(sample());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Document Proprties"));
        // The temporary folder's path uses forward slashes, while the field shows the separators
        // of the platform, so the expected path is converted first.
        QCOMPARE(dialog.folderField()->path(), QDir::toNativeSeparators(m_dir.path()));
        QVERIFY(dialog.folderField()->isReadOnly());
        QCOMPARE(dialog.fileNameField()->text(), QStringLiteral("report.pdf"));
        QCOMPARE(dialog.titleField()->text(), QStringLiteral("Title"));
        QCOMPARE(dialog.subjectField()->text(), QStringLiteral("Subject"));
        QCOMPARE(dialog.keywordsField()->text(), QStringLiteral("a, b"));
        QCOMPARE(dialog.authorField()->text(), QStringLiteral("Author"));
        // This is the limit with a title shorter than it. Titles that are already longer in the
        // file are the matter of entriesWrittenBack.
        QCOMPARE(dialog.titleField()->maxLength(), 255);
        // The expected text is formatted with the default locale too, so the check does not depend
        // on the language of the machine.
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::Created)),
                 QLocale().toString(QDateTime(QDate(2021, 3, 4), QTime(5, 6)), QLocale::ShortFormat));
        // The record has no modification date, and the label stays empty although the file on disk
        // has one: the date is not taken from fileInfo.
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::Modified)), QString());
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::FileSize)), QStringLiteral("2.0KB"));
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::Version)), QStringLiteral("1.7"));
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::PageSize)), QString::fromUtf8("A4 (210×297 mm)"));
        // Entries of the file are text, never markup.
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::Producer)), QStringLiteral("<b>maker</b>"));
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::Pages)), QStringLiteral("3"));
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::Application)), QStringLiteral("Writer"));
        // Loading a record fills the fields but does not count as an edit, so there is nothing to
        // confirm yet.
        QVERIFY(!dialog.okButton()->isEnabled());
    }

    void pageSizes_data()
    {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<QString>("text");
        // An empty list has no first page to take a size from; the label must be empty then.
        QTest::newRow("no pages") << QList<QSizeF>() << QString();
        // Width and height are swapped against the portrait page, and the name and the order of
        // the millimetres stay those of portrait A4.
        QTest::newRow("landscape A4 is A4") << QList<QSizeF>{QSizeF(842, 595)} << QString::fromUtf8("A4 (210×297 mm)");
        // Either page alone would be shown as A4. Together they give "various", so turning one
        // page is enough to make the sizes differ.
        QTest::newRow("two sizes") << QList<QSizeF>{QSizeF(595, 842), QSizeF(842, 595)} << QStringLiteral("various");
    }
    // Replaces only the page sizes of the sample. The page count stays 3 even in the row without
    // pages, so the label has to follow the list and not the count.
    void pageSizes()
    {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(QString, text);
        DocPropertiesStruct props = sample();
        props.pagesPointSizes = sizes;
        DocPropertiesDialog dialog(nullptr);
        dialog.setDocPropertiesStruct(props);
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::PageSize)), text);
    }

    // Shown, the values of the left column keep their whole text next to long entries of the file.
    void valuesShownWhole_data()
    {
        QTest::addColumn<QString>("producer");
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::newRow("short entries, A4") << QStringLiteral("maker") << QList<QSizeF>{QSizeF(595, 842)};
        // 612 x 792 points are 8.5 x 11 inches, the Letter format. The long producer competes for
        // the width that the left column needs.
        QTest::newRow("long producer, Letter")
            << QStringLiteral("Acrobat Distiller 23.0 (Windows) with a long producer name") << QList<QSizeF>{QSizeF(612, 792)};
        // 500 x 700 points are about 176 x 247 mm; the row stands for a size without a format
        // name.
        QTest::newRow("long producer, custom size")
            << QStringLiteral("pdfTeX-1.40.24 and a long tail of words after it") << QList<QSizeF>{QSizeF(500, 700)};
    }
    void valuesShownWhole()
    {
        QFETCH(QString, producer);
        QFETCH(QList<QSizeF>, sizes);
        DocPropertiesStruct props = sample();
        props.producer = producer;
        // The same text goes into both labels that may wrap, so two rows of the dialog have to
        // grow at once.
        props.application = producer;
        props.pagesPointSizes = sizes;
        DocPropertiesDialog dialog(nullptr);
        dialog.setDocPropertiesStruct(props);
        // As a modal run shows it.
        dialog.showAndActivate(WynWindow::CenteredOnParent, false);
        // Label sizes mean something only after the window is on screen and its layout has run;
        // the processEvents call below handles what the showing has left in the queue.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        // Dates, sizes and counts on one line; the file's own texts may wrap, with room for every line.
        QList<QRect> shownRects;
        // Walks the enumerators by number, which needs them to run from 0 without gaps, with
        // ValueCount after the last one.
        for (int i = 0; i < DocPropertiesDialog::ValueCount; ++i) {
            const auto value = DocPropertiesDialog::Value(i);
            const WynLabel* label = dialog.valueLabel(value);
            // A label without text, such as the modification date that sample() leaves out, has
            // nothing that could be cut off or covered.
            if (label->text().isEmpty())
                continue;
            // Converted to the dialog's coordinates, since a label's own position is relative to
            // its parent and could not be compared with labels elsewhere or with the dialog's
            // rectangle.
            const QRect inDialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
            const bool wraps = value == DocPropertiesDialog::Producer || value == DocPropertiesDialog::Application;
            const int lineWidth = label->fontMetrics().horizontalAdvance(label->text());
            // A wrapping label needs the height its text takes at the present width. Any other
            // label needs the width of the whole text on one line: with a text of 100 px, a label
            // 90 px wide fails and one of 100 px passes.
            const bool whole = wraps ? label->height() >= label->heightForWidth(label->width()) : label->width() >= lineWidth;
            QVERIFY2(whole && dialog.rect().contains(inDialog),
                     qPrintable(QStringLiteral("'%1': %2 x %3 px for %4 x %5, at %6,%7 in a dialog %8 x %9")
                                    .arg(label->text()).arg(label->width()).arg(label->height()).arg(lineWidth)
                                    .arg(label->heightForWidth(label->width())).arg(inDialog.x()).arg(inDialog.y())
                                    .arg(dialog.width()).arg(dialog.height())));
            // Each label is compared with those accepted before it and then added to the list, so
            // every pair is tested once.
            for (const QRect& other : shownRects)
                QVERIFY2(!other.intersects(inDialog), qPrintable(label->text()));
            shownRects << inDialog;
        }
        dialog.close();
    }

    // A record without a file must leave the folder, name and size empty, and not show those of
    // the program's working folder or of the record before it.
    void newDocumentHasNoFolder()
    {
        DocPropertiesStruct props = sample();
        props.fileInfo = QFileInfo();
        DocPropertiesDialog dialog(nullptr);
        // Filled first on purpose: with the empty record alone, values left over from an earlier
        // load would go unnoticed.
        dialog.setDocPropertiesStruct(sample());
        dialog.setDocPropertiesStruct(props);
        QCOMPARE(dialog.folderField()->path(), QString());
        QCOMPARE(dialog.fileNameField()->text(), QString());
        QCOMPARE(shown(dialog.valueLabel(DocPropertiesDialog::FileSize)), QString());
    }

    void editing_data()
    {
        QTest::addColumn<QString>("typed");   // into the title field; "<" is a backspace
        QTest::addColumn<QString>("author");  // the author field's new text, or null for no change
        QTest::addColumn<bool>("okEnabled");
        // The author column tells null from empty. QString() is null and leaves the author field
        // alone, while the literal "" in the last row becomes an empty but non-null string and
        // clears it.
        QTest::newRow("nothing typed") << "" << QString() << false;
        QTest::newRow("title changed") << "!" << QString() << true;
        // OK goes back to disabled, so it depends on the comparison with the loaded record and not
        // on whether a key was ever pressed.
        QTest::newRow("typed and typed back") << "!<" << QString() << false;
        QTest::newRow("author emptied") << "" << "" << true;
    }
    void editing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, author);
        QFETCH(bool, okEnabled);
        DocPropertiesDialog dialog(nullptr);
        dialog.setDocPropertiesStruct(sample());
        // Puts the cursor behind the last character without selecting, so that "!" makes "Title!"
        // and a backspace takes exactly that character away again.
        dialog.titleField()->end(false);
        for (const QChar c : typed) {
            if (c == QLatin1Char('<'))
                QTest::keyClick(dialog.titleField(), Qt::Key_Backspace);
            else
                QTest::keyClicks(dialog.titleField(), QString(c));
        }
        if (!author.isNull()) {
            dialog.authorField()->selectAll();
            QTest::keyClick(dialog.authorField(), Qt::Key_Delete);
            // Types nothing in the row that empties the author; the Delete above has already done
            // the work.
            QTest::keyClicks(dialog.authorField(), author);
        }
        QCOMPARE(dialog.okButton()->isEnabled(), okEnabled);
        // Starts from the untouched sample, so the comparison of whole records also proves that
        // the entries which were not edited come back unchanged.
        DocPropertiesStruct expected = sample();
        expected.title = dialog.titleField()->text();
        expected.author = author.isNull() ? expected.author : author;
        QCOMPARE(dialog.docPropertiesStruct(), expected);
        // The expected title was taken from the field itself, so a field that lost the typing
        // would still agree with the record. This check ties it to a fixed text.
        QCOMPARE(expected.title, typed == QLatin1String("!") ? QStringLiteral("Title!") : QStringLiteral("Title"));
    }

    void securityLine_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("text");
        // The two protected rows end in a colon and this one does not. Either password alone is
        // enough for the protected wording.
        QTest::newRow("not protected") << false << false << "File is not protected (change security settings)";
        QTest::newRow("open password") << true << false << "File is protected (change security settings):";
        QTest::newRow("modify password") << false << true << "File is protected (change security settings):";
    }
    void securityLine()
    {
        QFETCH(bool, read);
        QFETCH(bool, modify);
        QFETCH(QString, text);
        DocSecurityStruct security;
        security.hasReadPassword = read;
        security.hasModifyPassword = modify;
        DocPropertiesDialog dialog(nullptr);
        dialog.setDocSecurityStruct(security);
        QCOMPARE(shown(dialog.securityLabel()), text);
        // The link has to be in the raw text, because shown() above has dropped the markup;
        // securityLink relies on this label for the way out of the dialog.
        QVERIFY(dialog.securityLabel()->text().contains(QStringLiteral("href='#'")));
    }

    // The link leaves the dialog for the security dialog; unsaved changes are asked about first.
    void securityLink_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer"); // 1 cancel, 2 discard, 3 save
        QTest::addColumn<int>("boxes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("result");
        QTest::newRow("no changes: straight on") << false << 0 << 0 << true << 0;
        QTest::newRow("changes, cancel: stays") << true << 1 << 1 << false << 0;
        // The answer 0 means that the box was closed without a choice, and it must act like
        // cancel. In the first row the same 0 is never used, as no box appears there.
        QTest::newRow("changes, box closed: stays") << true << 0 << 1 << false << 0;
        // The dialog ends with 0, the same result as a cancel, yet the security dialog still
        // follows. Only saving gives 1.
        QTest::newRow("changes, discard") << true << 2 << 1 << true << 0;
        QTest::newRow("changes, save") << true << 3 << 1 << true << 1;
    }
    void securityLink()
    {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(int, boxes);
        QFETCH(bool, closed);
        QFETCH(int, result);
        // Set up before the dialog runs, so that a request sent too early, during exec(), is
        // counted as well.
        QSignalSpy triggered(m_actions.get(), &ActionsProvider::triggered);
        // Answers each message box with the number from the row and keeps its title and text in
        // boxes for the checks below.
        BoxAnswers answers([answer](WynMessageBox*) { return answer; });
        DocPropertiesDialog dialog(nullptr);
        dialog.setDocPropertiesStruct(sample());
        dialog.setDocSecurityStruct(DocSecurityStruct());
        bool openAfterLink = false;
        // The steps are an optional edit, the click on the link, and a look at whether the dialog
        // is still visible. The signal is emitted directly, so no position of the link within the
        // label has to be found.
        DialogScript<DocPropertiesDialog> script({
            [changed](DocPropertiesDialog* d) {
                if (changed)
                    QTest::keyClicks(d->subjectField(), QStringLiteral("!"));
            },
            [](DocPropertiesDialog* d) { emit d->securityLabel()->linkActivated(QStringLiteral("#")); },
            [&](DocPropertiesDialog* d) { openAfterLink = d->isVisible(); },
        });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(answers.boxes.size(), boxes);
        if (boxes) {
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Save changes?"));
            QCOMPARE(answers.boxes.first().text, QStringLiteral("There are unsaved changes. Do you want to save it?"));
        }
        // In the rows where the dialog stays, the script runs out of steps with the dialog still
        // open, and exec() gives 0.
        QCOMPARE(script.leftOpen, !closed);
        QCOMPARE(openAfterLink, !closed);
        if (result == 1)
            QCOMPARE(dialog.docPropertiesStruct().subject, QStringLiteral("Subject!"));
        // The security dialog follows only after this one has ended.
        QCOMPARE(triggered.count(), 0);
        // Waits in the event loop for the request. The count was still 0 right after exec(), so
        // the request arrives later and not from within the link's handler.
        QTRY_COMPARE(triggered.count(), closed ? 1 : 0);
        if (closed)
            QCOMPARE(triggered.first().first().value<Enums::ActionType>(), Enums::DocSecurity_Show);
    }

    // Through the UI facade: the document's record is shown, and OK writes the edits into the document.
    void writesTheDocument_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("OK") << 1;
        QTest::newRow("cancel") << 0;
    }
    // Runs the same edits with both buttons. OK must change the title and the author, mark the
    // document as modified and send one metric; cancel must do none of this.
    void writesTheDocument()
    {
        QFETCH(int, button);
        QStringList metrics;
        // The observer writes into the local list by reference, so it is taken off right after the
        // run, before the list goes out of scope. An entry reads name=value, such as "props=1".
        MetricSender::setObserver([&](const QString& name, const QString& value, const QString&) {
            metrics << name + QLatin1Char('=') + value;
        });
        DocWrapper doc(m_app.path(AppFixture::Sample::Words), nullptr);
        QVERIFY(doc.isValid());
        // Taken before the dialog opens, as the values to expect after a cancel and for the
        // subject that is not touched.
        const DocPropertiesStruct before = doc.docProperties()->getDocPropertiesStruct();
        QString pages, fileName, securityLine;
        DialogScript<DocPropertiesDialog> script({
            [&](DocPropertiesDialog* d) {
                pages = shown(d->valueLabel(DocPropertiesDialog::Pages));
                fileName = d->fileNameField()->text();
                securityLine = shown(d->securityLabel());
                // With the whole title selected, the typing replaces it. The author field below
                // gets no selection, and its text is expected to be extended at the end.
                d->titleField()->selectAll();
                QTest::keyClicks(d->titleField(), QStringLiteral("New title"));
                QTest::keyClicks(d->authorField(), QStringLiteral(" & Co"));
            },
            [button](DocPropertiesDialog* d) { QVERIFY(DialogSteps::press(d, button)); },
        });
        // Returns only after the dialog has ended; the script above has filled the three strings
        // by then.
        m_ui->showDocPropertiesDialog(&doc);
        MetricSender::setObserver(nullptr);
        QVERIFY(!script.leftOpen);
        // The sample document has as many pages as AppFixture::words() has entries.
        QCOMPARE(pages, QString::number(AppFixture::words().size()));
        QCOMPARE(fileName, QFileInfo(m_app.path(AppFixture::Sample::Words)).fileName());
        QCOMPARE(securityLine, QStringLiteral("File is not protected (change security settings)"));
        const DocPropertiesStruct after = doc.docProperties()->getDocPropertiesStruct();
        QCOMPARE(after.title, button == 1 ? QStringLiteral("New title") : before.title);
        QCOMPARE(after.author, button == 1 ? before.author + QStringLiteral(" & Co") : before.author);
        QCOMPARE(after.subject, before.subject);
        QCOMPARE(doc.isModified(), button == 1);
        // Comparing the whole list also catches a metric sent twice, or one sent on cancel.
        QCOMPARE(metrics, button == 1 ? QStringList{"props=1"} : QStringList());
    }

    // What the file holds after the dialog and a save: an entry the user did not edit is written
    // back whole, however long; the limit holds only for what is typed.
    void entriesWrittenBack_data()
    {
        QTest::addColumn<int>("titleLength");  // of the file's title, all "a"
        QTest::addColumn<QString>("field");    // the field typed into
        QTest::addColumn<QString>("typed");    // "<" is a backspace
        QTest::addColumn<int>("savedTitle");   // the saved title: that many "a" ...
        QTest::addColumn<QString>("titleTail"); // ... and this
        QTest::addColumn<QString>("savedKeywords");
        // The keywords in the file are "k", so typing ", c" gives "k, c". The 480 letters of the
        // title are beyond the limit of 255 and must survive an edit of another field.
        QTest::newRow("long title, keywords typed") << 480 << "keywords" << ", c" << 480 << "" << "k, c";
        QTest::newRow("long title, keywords emptied") << 480 << "keywords" << "<" << 480 << "" << "";
        QTest::newRow("long title, one letter taken off it") << 480 << "title" << "<" << 479 << "" << "k";
        // The loaded length is the limit for a title that is already too long: the backspace
        // leaves 299 letters, the first "b" makes 300 again, and the second "b" is refused.
        QTest::newRow("long title, typed into: no longer") << 300 << "title" << "<bb" << 299 << "b" << "k";
        // 250 letters leave room for 255 - 250 = 5 more, so five of the ten "b" are kept.
        QTest::newRow("short title, typing stops at 255") << 250 << "title" << "bbbbbbbbbb" << 250 << "bbbbb" << "k";
    }
    void entriesWrittenBack()
    {
        QFETCH(int, titleLength);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, savedTitle);
        QFETCH(QString, titleTail);
        QFETCH(QString, savedKeywords);
        // Each row writes its own file, named after the row with hyphens for spaces: "long title,
        // keywords typed" becomes "long-long-title,-keywords-typed.pdf". A saved file of one row
        // is thus never the input of another.
        const QString path = m_dir.filePath(QStringLiteral("long-%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(PdfBuild::write(path, PdfBuild::document({PdfBuild::Page()}, "<< /Title (" + QByteArray(titleLength, 'a') +
                                                                               ") /Keywords (k) /Author (me) >>")));
        DocWrapper doc(path, nullptr);
        QVERIFY(doc.isValid());
        DialogScript<DocPropertiesDialog> script({
            [&](DocPropertiesDialog* d) {
                WynLineEdit* edit = field == QLatin1String("title") ? d->titleField() : d->keywordsField();
                edit->setFocus();
                // The cursor goes to the end without a selection, so the backspaces and letters
                // act on the tail of the text and leave the start alone.
                edit->end(false);
                for (const QChar c : typed) {
                    if (c == QLatin1Char('<'))
                        QTest::keyClick(edit, Qt::Key_Backspace);
                    else
                        QTest::keyClicks(edit, QString(c));
                }
            },
            [](DocPropertiesDialog* d) { QVERIFY(DialogSteps::press(d, 1)); },
        });
        m_ui->showDocPropertiesDialog(&doc);
        QVERIFY(!script.leftOpen);
        QCOMPARE(doc.save(), DocWrapper::SaveResult::Saved);
        // Read back from the file and not from the open document, since the question is what the
        // save has put on disk.
        const QMap<QString, QString> info = PdfTools::infoEntries(path);
        QCOMPARE(info.value(QStringLiteral("Title")), QString(savedTitle, QLatin1Char('a')) + titleTail);
        QCOMPARE(info.value(QStringLiteral("Keywords")), savedKeywords);
        // The author was never edited, so it must come through the save as it was.
        QCOMPARE(info.value(QStringLiteral("Author")), QStringLiteral("me"));
    }

    // Enter is pressed twice in one run. The first time nothing has changed and the dialog must
    // stay; after ", c" has been typed into the keywords, the second Enter ends it with 1.
    void enterOnlyWithChanges()
    {
        DocPropertiesDialog dialog(nullptr);
        dialog.setDocPropertiesStruct(sample());
        bool openAfterEnter = false;
        DialogScript<DocPropertiesDialog> script({
            [](DocPropertiesDialog* d) { DialogSteps::enter(d); },
            [&](DocPropertiesDialog* d) {
                // Noted inside the run, because after exec() the dialog is closed in either case.
                openAfterEnter = d->isVisible();
                QTest::keyClicks(d->keywordsField(), QStringLiteral(", c"));
            },
            [](DocPropertiesDialog* d) { DialogSteps::enter(d); },
        });
        QCOMPARE(dialog.exec(), 1);
        QVERIFY(openAfterEnter);
        QCOMPARE(dialog.docPropertiesStruct().keywords, QStringLiteral("a, b, c"));
    }
};

APPFIXTURE_MAIN(TestDocPropertiesDialog)
#include "tst_docpropertiesdialog.moc"
