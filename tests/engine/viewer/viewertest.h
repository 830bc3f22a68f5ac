/*
 * Puts an engine viewer on a document for a test, records the events it sends and takes pictures
 * of what it shows. Fixture opens the document, creates the viewer window inside a host widget,
 * makes a Recorder its event sink and only then attaches the document. A test then sends window
 * messages, looks through the recorded events or grabs images. The destructor takes it all down in
 * a fixed order, with the document last.
 */
#pragma once
// Helpers of the viewer tests: a host widget with an engine viewer, an event recorder and
// generated documents.

#include "enginetest.h"
#include "../../support/pdfbuild.h"

#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

extern "C" void pdfcoreTestLockDocument(SX::Viewer::IViewableDocument* doc, int lock);
// A nonzero result ends the wait in Fixture::settled.
extern "C" int pdfcoreTestViewerComplete(SX::Viewer::IWinViewer* viewer);
extern "C" int pdfcoreTestViewerTiles(SX::Viewer::IWinViewer* viewer, int page);
extern "C" void pdfcoreTestPrefetchQuiet(int ms);

namespace ViewerTest {

using namespace EngineTest;
using namespace SX::Viewer;

// One event, its values copied out while OnEvent has it, so that a test can check them later.
// Fields that the event's type does not fill keep their defaults.
struct Seen {
    int type;
    unsigned value = 0;   // page of 5, mouse code of 4100, key of 4101, mode of 4102's tool state
    int x = 0, y = 0;
    unsigned activity = 0;
    // Filled for tool events only, as the plain pointer the event gave; no reference is added.
    IToolState* state = nullptr;
};

class Recorder : public IViewerEvents {
public:
    bool OnEvent(IViewerEvent* e) override
    {
        Seen s{e->get_Type()};
        switch (s.type) {
        case SX::viewer_event_change_act_page:
            s.value = static_cast<IViewerEvent_ChangeActPage*>(e)->get_PageIndex();
            break;
        case SX::viewer_event_mouse_activity: {
            auto* m = static_cast<IViewerEvent_MouseActivity*>(e);
            s.value = m->get_MouseCode();
            m->GetPosition(&s.x, &s.y);
            break;
        }
        case SX::viewer_event_keyboard_activity:
            s.value = static_cast<IViewerEvent_KeyboardActivity*>(e)->get_KeyCode();
            break;
        case SX::viewer_event_tool_activity:
            s.state = static_cast<IViewerEvent_ToolActivity*>(e)->get_ToolState();
            s.value = static_cast<unsigned>(s.state->get_ToolMode());
            s.activity = s.state->get_Activity();
            break;
        default: break;
        }
        // Appended before the handler runs, so a handler finds the current event as the last entry
        // of seen.
        seen.append(s);
        if (handler)
            handler(e);
        return false;
    }
    QList<int> types() const
    {
        QList<int> t;
        for (const Seen& s : seen)
            t << s.type;
        return t;
    }
    QList<Seen> seen;
    std::function<void(IViewerEvent*)> handler;
};

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    // The QFile closes on leaving the function, so the bytes are flushed before the caller can
    // open the path.
    return path;
}

// A host widget with a viewer on an opened document.
class Fixture {
public:
    // prepare (when given) sees the document before the viewer does.
    explicit Fixture(const QString& path, int width = 400, int height = 300,
                     const std::function<void(SX::PDF::IDocument*)>& prepare = {})
    {
        host.resize(width, height);
        host.show();
        doc.reset(open(path));
        if (prepare)
            prepare(doc.get());
        win = factory()->CreateWinViewer(0, 0, width, height, wynwin::HwndFromWidget(&host), 2);
        win->AddRef();   // the window owns one reference; the fixture keeps one of its own
        viewer.reset(win->get_Viewer());
        viewer->get_Settings()->set_HighResDelay(0);
        viewer->get_Settings()->Apply();
        win->set_EventSink(&events);
        viewable = doc->get_ViewableDocument();
        viewer->AttachDocument(viewable);
        viewableRef.reset(viewable);
        // The sink was in place before the document was attached; whatever that reported is
        // dropped, and a test starts from an empty list.
        events.seen.clear();
    }
    ~Fixture()
    {
        // A test may have destroyed the window already, hence the check. The fixture's own
        // reference keeps win usable in both cases.
        if (wynwin::IsWindow(win->get_Window()))
            wynwin::DestroyWindow(win->get_Window());
        win->set_EventSink(nullptr);
        viewer.reset();
        win->Release();
        viewableRef.reset();
        // Each pointer a test puts in held is released once here, so the test hands over one
        // reference with it.
        for (SX::IRefObject* o : held)
            o->Release();
        doc.reset();
    }
    ICanvas* canvas() const { return viewer->get_Canvas(); }
    wynwin::HWND hwnd() const { return win->get_Window(); }
    QRect pageRect(unsigned page) const
    {
        SX::sx_rect r;
        canvas()->GetPageRect(page, &r);
        // The conversion to int drops any fraction: 10.7 becomes 10.
        return QRect(int(r.x), int(r.y), int(r.width), int(r.height));
    }
    QImage grab() const { return wynwin::PrintWindowToImage(hwnd(), wynwin::PW_CLIENTONLY); }
    // Grabs until every visible tile is rendered from the current document.
    QImage settled(int timeoutMs = 10000) const
    {
        QElapsedTimer t;
        t.start();
        QImage image = grab();
        // Each round lets events run before grabbing again. On timeout the last image is returned
        // with no failure reported, so a test that needs complete tiles has to check for them
        // itself.
        while (!pdfcoreTestViewerComplete(win) && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::qWait(5);
            image = grab();
        }
        return image;
    }
    wynwin::LRESULT send(wynwin::UINT msg, wynwin::WPARAM wp, wynwin::LPARAM lp) const
    {
        return wynwin::SendMessageW(hwnd(), msg, wp, lp);
    }

    // Declared first and so destroyed last, after the destructor body has destroyed the viewer
    // window inside it.
    QWidget host;
    Ref<SX::PDF::IDocument> doc;
    IWinViewer* win = nullptr;
    Ref<IViewer> viewer;
    IViewableDocument* viewable = nullptr;
    Ref<IViewableDocument> viewableRef;
    Recorder events;
    std::vector<SX::IRefObject*> held;   // released before the document
};

} // namespace ViewerTest
