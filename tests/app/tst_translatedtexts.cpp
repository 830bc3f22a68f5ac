// Every text of the main window, of its side panels in each tool and of its dialogs is looked up in a
// translation context and under a source text that the translation file holds: a text looked up
// anywhere else would stay English in a translated interface.

#include "application.h"
#include "core/docwrapper.h"
#include "core/toolmodesprovider.h"
#include "ui/contextmenus/pagecontextmenu.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/createdocumentdialog.h"
#include "ui/dialogs/createstampdialog.h"
#include "ui/dialogs/docpropertiesdialog.h"
#include "ui/dialogs/docsecuritydialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/settingsdialog.h"
#include "ui/mainwindow/abstractsidewidget.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/sidebarpages/stampsgallerywidget.h"
#include "ui/models/stampsmodel.h"
#include "ui/ui.h"
#include "ui/widgets/fontfamiliescombobox.h"

#include "appfixture.h"
#include "applicationmain.h"
#include "wynuitest.h"

#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynmessagebox.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// No side page of the window has a refresh due.
bool sidePagesRefreshed(QWidget* window)
{
    const QList<AbstractSideWidget*> pages = window->findChildren<AbstractSideWidget*>();
    return std::none_of(pages.begin(), pages.end(), [](AbstractSideWidget* page) { return page->isUpdatePending(); });
}

const QString Marker = QStringLiteral("[T]");

// Marks the texts that the translation file lists under the context they are looked up in; every
// other lookup stays unmarked and is remembered.
class MarkingTranslator : public QTranslator {
public:
    bool loadTs(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QXmlStreamReader xml(&file);
        QString context;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                m_known.insert(qMakePair(context, xml.readElementText()));
        }
        return !xml.hasError() && !m_known.isEmpty();
    }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        const QPair<QString, QString> key(QString::fromUtf8(context), QString::fromUtf8(sourceText));
        if (m_known.contains(key)) {
            QMutexLocker lock(&m_mutex);
            m_contexts.insert(key.first);
            return Marker + key.second;
        }
        // Qt's own classes are translated by Qt's files.
        if (!key.first.startsWith(QLatin1Char('Q'))) {
            QMutexLocker lock(&m_mutex);
            m_missed.insert(key.first + QStringLiteral(" / ") + key.second);
        }
        return QString();
    }
    // The contexts of the marked lookups since the last call.
    QSet<QString> takeContexts()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_contexts, {});
    }
    QStringList missed() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out = m_missed.values();
        out.sort();
        return out;
    }

private:
    QSet<QPair<QString, QString>> m_known;
    mutable QMutex m_mutex;
    mutable QSet<QString> m_missed;
    mutable QSet<QString> m_contexts;
};

// A widget is shown with its window unless it or a parent inside that window is hidden.
bool shownWithWindow(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->isWindow())
            return true;
        if (w->isHidden())
            return false;
    }
    return true;
}

// The texts a user can see in a window: titles, labels, button texts, placeholders, tab texts and
// tool tips, of every widget shown with its window (popup menus included).
QStringList visibleTexts(QWidget* window)
{
    QStringList texts;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    // Font names are not translated.
    QSet<QWidget*> fontItems;
    for (FontFamiliesComboBox* fonts : window->findChildren<FontFamiliesComboBox*>()) {
        fontItems.insert(fonts);
        for (const auto& item : fonts->items())
            fontItems.insert(item.second);
    }
    for (QWidget* w : qAsConst(widgets)) {
        if (!shownWithWindow(w) || fontItems.contains(w))
            continue;
        if (w->isWindow())
            texts << w->windowTitle();
        texts << w->toolTip();
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << (dynamic_cast<WynLabel*>(w) ? static_cast<WynLabel*>(w)->text() : shownText(label));
        if (auto* button = dynamic_cast<WynButton*>(w))
            texts << button->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            texts << edit->placeholderText();
        if (auto* bar = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < bar->count(); ++i)
                texts << bar->tabText(i) << bar->tabToolTip(i);
    }
    return texts;
}

// Texts without words (numbers, sizes, percentages, colour names) have nothing to translate.
bool needsTranslation(const QString& text)
{
    static const QRegularExpression wordless(QStringLiteral("^([\\d\\s.,:;%/()+\\-×x*]*|#[0-9a-fA-F]{6,8})$"));
    return !wordless.match(text).hasMatch();
}

} // namespace

class TestTranslatedTexts : public QObject {
    Q_OBJECT

public:
    explicit TestTranslatedTexts(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTextMarked_data();
    void everyTextMarked();

private:
    Application* app() const { return Application::instance(); }
    MainWindow* window() const { return qobject_cast<MainWindow*>(WynUi::instance()->mainWindow()); }
    // The texts that come out unmarked, apart from the document's own name.
    QStringList unmarked(QWidget* shown);
    int m_marked = 0; // marked texts seen, so that a row shows it looked at something

    QString m_dataDir;
    AppFixture::Fixture m_samples;
    MarkingTranslator m_translator;
    QPointer<DocWrapper> m_doc;
};

void TestTranslatedTexts::initTestCase()
{
    QVERIFY(m_translator.loadTs(QStringLiteral(WYN_TRANSLATIONS_SOURCE_DIR "/wynpdfeditor_de.ts")));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
    // The add-image tool asks for a file at once: nothing is chosen.
    WynUi::setFileDialogHook([](const WynUi::FileDialogRequest&) { return QStringList(); });
    qRegisterMetaType<Enums::ActionType>();
    QVERIFY(startMainWindow(m_dataDir));
    QVERIFY(window());
    // A change of language retranslates what was built: the texts below are the retranslated ones.
    app()->translateUi();
}

void TestTranslatedTexts::cleanupTestCase()
{
    for (DocWrapper* doc : app()->docWrappers())
        app()->closeDocWrapper(doc);
    flushDeletes();
    QCoreApplication::removeTranslator(&m_translator);
    WynUi::setFileDialogHook(nullptr);
}

QStringList TestTranslatedTexts::unmarked(QWidget* shown)
{
    QStringList out;
    // The document's name and path, and the program's name where a box has no title of its own.
    QStringList names{QCoreApplication::applicationName()};
    if (m_doc)
        names << m_doc->tabTitle() << QDir::toNativeSeparators(m_doc->fileInfo().absoluteFilePath());
    for (const QString& text : visibleTexts(shown)) {
        if (text.contains(Marker))
            ++m_marked;
        // A translated part after a number ("12 pt") counts as well.
        if (text.isEmpty() || !needsTranslation(text.left(text.indexOf(Marker))))
            continue;
        if (std::any_of(names.cbegin(), names.cend(), [&text](const QString& name) { return text.startsWith(name); }))
            continue;
        if (!out.contains(text))
            out << text;
    }
    return out;
}

void TestTranslatedTexts::everyTextMarked_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("context"); // the one a dialog's own texts are documented in
    QTest::newRow("main window, no document") << "window" << -1 << "";
    const QMetaEnum tools = QMetaEnum::fromType<Enums::ToolType>();
    for (int i = 0; i < tools.keyCount(); ++i) {
        if (tools.value(i) == int(Enums::ToolType::Null))
            continue;
        QTest::newRow(qPrintable(QStringLiteral("main window, %1").arg(QLatin1String(tools.key(i)))))
            << "window" << tools.value(i) << "";
    }
    const QList<QPair<const char*, const char*>> dialogs = {
        {"settings", "Dialog_Settings"},
        {"about", "Dialog_About"},
        {"document properties", "Dialog_DocumentProperties"},
        {"document security", "Dialog_Security"},
        {"password", "Dialog_Password"},
        {"create stamp", "Dialog_CreateStamp"},
        {"edit stamp", "Dialog_CreateStamp"},
        {"new document", "Dialog_CreateDocumentOrPage"},
        {"new page", "Dialog_CreateDocumentOrPage"},
        {"default application", "Dialog_RegisterAppAsDefault"},
        {"default application notice", "Dialog_RegisterAppAsDefault_Win8+"},
        {"save changes", "FileDialogs"},
        {"delete stamp", "MainWindow_StampsTool"},
        {"page context menu", "ContextMenu_Page"}};
    for (const auto& dialog : dialogs)
        QTest::newRow(dialog.first) << dialog.first << -1 << dialog.second;
}

void TestTranslatedTexts::everyTextMarked()
{
    QFETCH(QString, what);
    QFETCH(int, tool);
    QFETCH(QString, context);
    if (what == QLatin1String("window") && tool < 0) {
        for (DocWrapper* doc : app()->docWrappers())
            app()->closeDocWrapper(doc);
        flushDeletes();
    } else if (!m_doc) {
        m_doc = openCurrentDocument(m_samples.path(AppFixture::Sample::Words));
        QVERIFY(m_doc);
    }
    QStringList left;
    m_marked = 0;
    m_translator.takeContexts();
    BoxAnswers boxes([&left, this](WynMessageBox* box) {
        left << unmarked(box);
        return 0;
    });
    Ui* ui = qobject_cast<Ui*>(WynUi::instance());
    std::unique_ptr<QWidget> dialog;
    if (what == QLatin1String("window")) {
        if (tool >= 0)
            m_doc->toolModesProvider()->setCurrentToolType(Enums::ToolType(tool));
        // The side pages refresh on their update timers: the texts are read once none is due.
        QCoreApplication::processEvents();
        QTRY_VERIFY(sidePagesRefreshed(window()));
        left << unmarked(window());
    } else if (what == QLatin1String("settings")) {
        dialog.reset(new SettingsDialog(window()));
    } else if (what == QLatin1String("about")) {
        dialog.reset(new AboutDialog(window()));
    } else if (what == QLatin1String("document properties")) {
        dialog.reset(new DocPropertiesDialog(window()));
    } else if (what == QLatin1String("document security")) {
        dialog.reset(new DocSecurityDialog(window()));
    } else if (what == QLatin1String("password")) {
        dialog.reset(new PasswordDialog(window()));
    } else if (what == QLatin1String("create stamp")) {
        dialog.reset(new CreateStampDialog(CreateStampDialog::Create, window()));
    } else if (what == QLatin1String("edit stamp")) {
        dialog.reset(new CreateStampDialog(CreateStampDialog::Edit, window()));
    } else if (what == QLatin1String("page context menu")) {
        // Its provider gives it its texts once it is made.
        auto* menu = new PageContextMenu(window());
        menu->translateUi();
        dialog.reset(menu);
    } else if (what == QLatin1String("new document")) {
        dialog.reset(new CreateDocumentDialog(0, window()));
    } else if (what == QLatin1String("new page")) {
        dialog.reset(new CreateDocumentDialog(1, window()));
    } else if (what == QLatin1String("default application")) {
        bool always = true;
        ui->askRegisterAsDefaultApp(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"), &always);
    } else if (what == QLatin1String("default application notice")) {
        bool always = true;
        ui->showNotDefaultAppNotice(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"), QString(), &always);
    } else if (what == QLatin1String("save changes")) {
        m_doc->setModified();
        window()->askSaveChanges(m_doc);
    } else if (what == QLatin1String("delete stamp")) {
        // The confirmation of the custom stamps' Delete key.
        auto* gallery = window()->findChild<StampsGalleryWidget*>();
        QVERIFY(gallery);
        gallery->proxy()->setShowCustom(true);
        Stamp mine;
        mine.text = QStringLiteral("MINE");
        mine.backgroundColor = Qt::white;
        mine.foregroundColor = Qt::black;
        const QModelIndex added = ui->stampsModel()->addStamp(mine);
        QVERIFY(added.isValid());
        gallery->view()->setCurrentIndex(gallery->proxy()->mapFromSource(added));
        QVERIFY(gallery->canRemoveCurrentStamp());
        gallery->removeCurrentStamp();
        QCOMPARE(boxes.boxes.size(), 1);
        gallery->proxy()->setShowCustom(false);
        ui->stampsModel()->removeStamp(added);
    }
    if (dialog) {
        dialog->show();
        QCoreApplication::processEvents();
        left << unmarked(dialog.get());
    }
    if (what != QLatin1String("window") && !dialog)
        QVERIFY(!boxes.boxes.isEmpty());
    QVERIFY(m_marked > 0);
    if (!context.isEmpty()) {
        const QSet<QString> used = m_translator.takeContexts();
        QVERIFY2(used.contains(context), qPrintable(QStringList(used.values()).join(QStringLiteral(", "))));
    }
    left.removeDuplicates();
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("unmarked:\n  %1\nlooked up outside the file:\n  %2")
                                            .arg(left.join(QStringLiteral("\n  ")),
                                                 m_translator.missed().join(QStringLiteral("\n  ")))));
}

APPLICATION_TEST_MAIN(TestTranslatedTexts)
#include "tst_translatedtexts.moc"
