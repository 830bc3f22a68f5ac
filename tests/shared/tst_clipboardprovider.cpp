/*
 * Checks which clipboard commands the provider offers for the widget that has the keyboard focus,
 * and that the commands reach it. One provider and one window are made before the first test and
 * shared from then on. A test typically builds widgets into the window's layout, moves the focus
 * to one and reads the provider's state, its current object or the number of stateChanged signals.
 * Afterwards cleanup parks the focus on a plain button and deletes the other widgets. The
 * clipboard keeps its content between tests, so those that depend on it set it first.
 */
#include "shared/clipboardprovider.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A widget that takes part itself, as the viewer host and the thumbnails do.
class AwareWidget : public QWidget, public AbstractClipboardAwareObject {
public:
    AwareWidget() { setFocusPolicy(Qt::StrongFocus); }
    void cut() override { ++cuts; }
    void copy() const override { ++copies; }
    void paste() override { ++pastes; }
    // Reports the three want flags as they are at this moment. Changing a flag later has no effect
    // until this runs again, so the tests set the flags before they give the widget the focus.
    void updateClipboardActions() override { setClipboardState(wantCut, wantCopy, wantPaste); }
    QString clipboardContextText() const override { return QStringLiteral("AwareWidget"); }

    bool wantCut = false;
    bool wantCopy = false;
    bool wantPaste = false;
    int cuts = 0;
    // Mutable because copy() is const and still has to count its calls.
    mutable int copies = 0;
    int pastes = 0;
};

// A template because setReadOnly() and selectAll() are declared by each edit class separately and
// not by a common base. The edit is returned with its own type, so callers can build and prepare
// it in one expression.
template <class Edit>
Edit* prepared(Edit* edit, bool select, bool readOnly)
{
    edit->setReadOnly(readOnly);
    if (select)
        edit->selectAll();
    return edit;
}

enum class Target { LineEdit, SpinBox, PlainTextEdit, TextEdit, Button };

} // namespace

// Lets QTest carry a Target in a data column and QFETCH read it back. The macro has to stand at
// global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Target)

// Cut, Copy and Paste follow the focus: text fields by kind, selection, read-only state and
// clipboard content; objects that take part themselves; changes announced once.
class TestClipboardProvider : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    // Owned by the window, so this pointer is dead once m_window is reset.
    QVBoxLayout* m_layout = nullptr;
    std::unique_ptr<ClipboardProvider> m_provider;

    // Moves the focus and waits until the application reports it, since activation can arrive late
    // from the window system. The macro's return on failure leaves only this helper, not the test
    // that called it.
    void focus(QWidget* widget)
    {
        // The reason matters: a line edit that gets the focus by Tab selects all its text, which
        // would spoil the rows that need nothing selected.
        widget->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }
    // Builds a widget of the given kind in the shared window, which then owns it. The select and
    // readOnly arguments are ignored for a button.
    QWidget* make(Target target, const QString& text, bool select, bool readOnly)
    {
        QWidget* widget = nullptr;
        switch (target) {
        case Target::LineEdit:
            widget = prepared(new QLineEdit(text), select, readOnly);
            break;
        case Target::SpinBox: {
            auto* spin = new QSpinBox;
            // The range comes before the value: a spin box starts with 0 to 99, so "12345" would
            // otherwise be cut down to 99.
            spin->setRange(0, 99999);
            spin->setValue(text.toInt());
            // Clears any selection in the inner editor, so that only the select argument decides
            // whether there is one.
            spin->findChild<QLineEdit*>()->deselect();
            widget = prepared(spin, select, readOnly);
            break;
        }
        case Target::PlainTextEdit:
            widget = prepared(new QPlainTextEdit(text), select, readOnly);
            break;
        case Target::TextEdit:
            widget = prepared(new QTextEdit(text), select, readOnly);
            break;
        case Target::Button:
            widget = new QPushButton(text);
            widget->setFocusPolicy(Qt::StrongFocus);
            break;
        }
        m_layout->addWidget(widget);
        // A child added to a window that is already visible stays hidden until shown, and a hidden
        // widget cannot take the focus.
        widget->show();
        return widget;
    }

private slots:
    void initTestCase()
    {
        m_provider = std::make_unique<ClipboardProvider>();
        QCOMPARE(ClipboardProvider::instance(), m_provider.get());
        m_window = std::make_unique<QWidget>();
        m_layout = new QVBoxLayout(m_window.get());
        m_window->resize(300, 400);
        m_window->show();
        // Focus exists only in an active window. Without this wait, every later call of focus()
        // could time out.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanupTestCase()
    {
        // The window goes first, so the provider is still alive while the remaining widgets are
        // destroyed. After its own end instance() must be null again.
        m_window.reset();
        m_provider.reset();
        QCOMPARE(ClipboardProvider::instance(), static_cast<ClipboardProvider*>(nullptr));
    }
    // Runs after each test function and after each data row.
    void cleanup()
    {
        // A neutral focus between rows.
        QWidget* neutral = make(Target::Button, QStringLiteral("neutral"), false, false);
        // The focus leaves the old widget before the loop deletes it, so no row ends with the
        // deletion of a focused widget.
        focus(neutral);
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // here, the widget first because it is reached through the item. A widget that a test
        // deleted itself has already left the layout.
        while (QLayoutItem* item = m_layout->takeAt(0)) {
            if (item->widget() != neutral)
                delete item->widget();
            delete item;
        }
        // The loop deleted the button's layout item as well. Adding it again lets the next cleanup
        // find and delete it.
        m_layout->addWidget(neutral);
    }

    void abilities_data()
    {
        // The first four columns are the input, the last three the expected abilities. Values in a
        // row must follow this order.
        QTest::addColumn<Target>("target");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("clipboardText");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("paste");
        QTest::newRow("line, selected") << Target::LineEdit << true << false << true << true << true << true;
        QTest::newRow("line, nothing selected") << Target::LineEdit << false << false << true << false << false << true;
        // A read-only line edit is expected to keep Paste on while the clipboard has text, unlike
        // the read-only plain text edit below.
        QTest::newRow("line, read-only, selected") << Target::LineEdit << true << true << true << false << true << true;
        QTest::newRow("line, empty clipboard") << Target::LineEdit << true << false << false << true << true << false;
        QTest::newRow("spin editor, selected") << Target::SpinBox << true << false << true << true << true << true;
        QTest::newRow("spin editor, read-only") << Target::SpinBox << true << true << false << false << true << false;
        QTest::newRow("plain, selected") << Target::PlainTextEdit << true << false << true << true << true << true;
        QTest::newRow("plain, read-only") << Target::PlainTextEdit << true << true << true << false << true << false;
        QTest::newRow("plain, nothing selected") << Target::PlainTextEdit << false << false << true << false << false
                                                 << true;
        QTest::newRow("rich, selected") << Target::TextEdit << true << false << true << true << true << true;
        QTest::newRow("rich, read-only") << Target::TextEdit << true << true << false << false << true << false;
        // Text is on the clipboard, yet Paste stays off because no clipboard object has the focus.
        QTest::newRow("button") << Target::Button << false << false << true << false << false << false;
    }
    void abilities()
    {
        QFETCH(Target, target);
        QFETCH(bool, select);
        QFETCH(bool, readOnly);
        QFETCH(bool, clipboardText);
        QFETCH(bool, cut);
        QFETCH(bool, copy);
        QFETCH(bool, paste);
        if (clipboardText)
            QApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
        else
            QApplication::clipboard()->clear();
        // Digits, because the spin box converts the text to a number; 12345 also fits its range.
        QWidget* widget = make(target, QStringLiteral("12345"), select, readOnly);
        focus(widget);
        QCOMPARE(m_provider->canCut(), cut);
        QCOMPARE(m_provider->canCopy(), copy);
        QCOMPARE(m_provider->canPaste(), paste);
        QCOMPARE(m_provider->currentObject() != nullptr, target != Target::Button);
    }

    // Leaving a text field with a selection for a widget without clipboard support turns Cut and
    // Copy off with one announcement; Paste follows the clipboard at once.
    void announcements()
    {
        // With an empty clipboard Paste is off from the start, so the first part sees only Cut and
        // Copy change, and the last part can turn Paste on.
        QApplication::clipboard()->clear();
        auto* edit = static_cast<QLineEdit*>(make(Target::LineEdit, QStringLiteral("abc"), true, false));
        QWidget* button = make(Target::Button, QStringLiteral("b"), false, false);
        focus(edit);
        QVERIFY(m_provider->canCut());
        // Created after the first focus change, so only the move to the button is counted.
        QSignalSpy spy(m_provider.get(), &ClipboardProvider::stateChanged);
        focus(button);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!m_provider->canCut() && !m_provider->canCopy());

        // Leaving the field dropped its selection; selecting again turns Cut and Copy on.
        focus(edit);
        spy.clear();
        edit->selectAll();
        // Read without waiting, so a selection change must take effect at once. The clipboard
        // change further down may arrive through the event loop and is therefore polled.
        QVERIFY(m_provider->canCut() && m_provider->canCopy());
        QCOMPARE(spy.count(), 1);

        spy.clear();
        QVERIFY(!m_provider->canPaste());
        QApplication::clipboard()->setText(QStringLiteral("new"));
        QTRY_VERIFY(m_provider->canPaste());
        QCOMPARE(spy.count(), 1);
    }

    // Between two objects with equal abilities nothing is announced.
    void equalAbilitiesAnnounceNothing()
    {
        auto* first = new AwareWidget;
        auto* second = new AwareWidget;
        for (AwareWidget* aware : {first, second}) {
            aware->wantCut = aware->wantCopy = true;
            m_layout->addWidget(aware);
            aware->show();
        }
        // Both objects have had the focus before counting starts. The counted move goes from Cut
        // and Copy on, Paste off, to exactly the same state.
        focus(second);
        focus(first);
        QSignalSpy spy(m_provider.get(), &ClipboardProvider::stateChanged);
        focus(second);
        QCOMPARE(spy.count(), 0);
        // Shows that the silence comes from equal abilities and not from a lost object.
        QVERIFY(m_provider->canCut());
    }

    // Deleting the focused field turns all three off.
    void deletedFieldTurnsAllOff()
    {
        // Text on the clipboard turns Paste on too, so each of the three has something to lose.
        QApplication::clipboard()->setText(QStringLiteral("x"));
        QWidget* edit = make(Target::LineEdit, QStringLiteral("doomed"), true, false);
        focus(edit);
        QVERIFY(m_provider->canCut() && m_provider->canCopy() && m_provider->canPaste());
        delete edit;
        QVERIFY(!m_provider->canCut() && !m_provider->canCopy() && !m_provider->canPaste());
    }

    // A widget that takes part is used as it is; commands reach it only while its ability is on, and
    // its destruction while focused leaves no dangling object behind.
    void awareObject()
    {
        auto* aware = new AwareWidget;
        aware->wantCopy = true;
        m_layout->addWidget(aware);
        aware->show();
        QSignalSpy spy(m_provider.get(), &ClipboardProvider::stateChanged);
        focus(aware);
        QCOMPARE(m_provider->currentObject(), static_cast<AbstractClipboardAwareObject*>(aware));
        QVERIFY(spy.count() >= 1);
        // All three commands are sent while only Copy is on, so the counters must end at 0, 1 and
        // 0.
        m_provider->cut();
        m_provider->copy();
        m_provider->paste();
        QCOMPARE(aware->cuts, 0);
        QCOMPARE(aware->copies, 1);
        QCOMPARE(aware->pastes, 0);

        spy.clear();
        delete aware;
        QCOMPARE(m_provider->currentObject(), static_cast<AbstractClipboardAwareObject*>(nullptr));
        QVERIFY(!m_provider->canCopy());
        // At least one, because the exact number of announcements is not fixed here.
        QVERIFY(spy.count() >= 1);
    }

    // A menu opened over the focused object works on it: while the menu has the keyboard, the
    // clipboard still serves that object, so the menu's Copy is offered and copies it.
    void menuKeepsTheObject()
    {
        auto* aware = new AwareWidget;
        aware->wantCopy = true;
        m_layout->addWidget(aware);
        aware->show();
        focus(aware);
        // A child of the window but on the stack: it is destroyed at the end of the test, together
        // with its entry, and leaves its parent by itself.
        QWidget menu(m_window.get(), Qt::Popup);
        auto* entry = new QPushButton(QStringLiteral("Copy"), &menu);
        entry->setFocusPolicy(Qt::StrongFocus);
        menu.show();
        entry->setFocus(Qt::PopupFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry));
        // The focus widget is now the menu entry, but the current object must still be the widget
        // beneath.
        QCOMPARE(m_provider->currentObject(), static_cast<AbstractClipboardAwareObject*>(aware));
        QVERIFY(m_provider->canCopy());
        m_provider->copy();
        QCOMPARE(aware->copies, 1);
        menu.hide();
        focus(aware);
        QCOMPARE(m_provider->currentObject(), static_cast<AbstractClipboardAwareObject*>(aware));
    }

    // Commands reach the text field.
    void commandsReachTheField()
    {
        // Different from the field's text: if cut() did not reach the clipboard, paste() would
        // bring back "pasted" instead of "cut me".
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        auto* edit = static_cast<QLineEdit*>(make(Target::LineEdit, QStringLiteral("cut me"), true, false));
        focus(edit);
        m_provider->cut();
        QCOMPARE(edit->text(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("cut me"));
        m_provider->paste();
        QCOMPARE(edit->text(), QStringLiteral("cut me"));
    }

    void contextTexts()
    {
        auto* named = new QLineEdit;
        named->setObjectName(QStringLiteral("searchField"));
        // Used directly, without provider or focus. The wrapper outlives the field, so it has to
        // notice the deletion and change its text.
        ClipboardAwareQWidgetWrapper wrapper(named, nullptr);
        QCOMPARE(wrapper.clipboardContextText(), QStringLiteral("searchField"));
        delete named;
        QCOMPARE(wrapper.clipboardContextText(), QStringLiteral("ClipboardAwareQWidgetWrapper{nullptr}"));
        QLineEdit unnamed;
        ClipboardAwareQWidgetWrapper other(&unnamed, nullptr);
        // Without an object name the text begins with the class name; what follows is left open.
        QVERIFY(other.clipboardContextText().startsWith(QStringLiteral("QLineEdit")));
    }
};

QTEST_MAIN(TestClipboardProvider)
#include "tst_clipboardprovider.moc"
