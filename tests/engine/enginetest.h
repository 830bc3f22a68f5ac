/*
 * Gives the engine tests one shared engine root, an owner for counted references, and helpers that
 * turn engine strings, files and bitmaps into Qt values. A usual test gets a document from open(),
 * holds it in a Ref, reads strings through text() and writes with saveChecked(). All helpers reach
 * the engine through the one root, so settings changed by one test still hold for the next in the
 * same process unless they are put back.
 */
#pragma once
// Shared helpers of the engine tests: the root, engine exceptions, text and references.

#include "../support/thrown.h"

#include <sx/sx.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtTest>

#include <string>

namespace EngineTest {

inline SX::IRoot* root()
{
    // EntryPoint runs on the first call and its result is kept until the process ends.
    static SX::IRoot* r = EntryPoint();
    return r;
}

inline SX::IFactory* factory()
{
    return root()->get_Factory();
}

using SxTest::thrownCode;

inline std::wstring wide(const QString& s)
{
    return s.toStdWString();
}

// Takes over one reference; releases it at the end.
template <class T>
class Ref {
public:
    Ref(T* p = nullptr) : m_p(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }
    void reset(T* p = nullptr)
    {
        // The held reference goes first, so p must bring a reference of its own.
        if (m_p)
            m_p->Release();
        m_p = p;
    }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p;
};

inline QString text(SX::IString* s)
{
    if (!s)
        return QString();
    // The characters are copied before Release, and by length rather than up to a terminator.
    const QString t = QString::fromWCharArray(s->get_Buffer(), static_cast<int>(s->get_Length()));
    s->Release();
    return t;
}

inline SX::PDF::IDocument* open(const QString& path)
{
    SX::PDF::IDocument* doc = factory()->CreateDocument();
    // When Open throws, the caller has no pointer to release yet, so the reference is dropped
    // here.
    try {
        doc->Open(wide(path).c_str(), 0);
    } catch (...) {
        doc->Release();
        throw;
    }
    return doc;
}

inline void save(SX::PDF::IDocument* doc, const QString& path)
{
    doc->SaveAsFile(wide(path).c_str());
}

// Runs an independent tool; an empty result when it is not installed.
inline bool haveTool(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

inline QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// Saves doc to path and checks the file with qpdf when it is installed; the file's size.
inline qint64 saveChecked(SX::PDF::IDocument* doc, const QString& path)
{
    save(doc, path);
    if (haveTool(QStringLiteral("qpdf"))) {
        int code = -1;
        const QByteArray out = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
        if (code != 0)
            qWarning() << out;
        // QCOMPARE returns without a value on failure, which needs a void function. The failure is
        // recorded, and saveChecked still returns the size.
        [&] { QCOMPARE(code, 0); }();
    }
    return QFileInfo(path).size();
}

inline SX::sx_color rgb(uint8_t r, uint8_t g, uint8_t b)
{
    SX::sx_color c = {};
    c.tag = SX::color_ti_rgb;
    c.data[0] = r;
    c.data[1] = g;
    c.data[2] = b;
    return c;
}

inline SX::sx_matrix scaleMatrix(SX::PDF::IPage* page, double zoom, double dpi = 72)
{
    SX::sx_matrix m;
    page->GetPageMatrix(zoom, 0, SX::sx_point{0, 0}, dpi, &m);
    return m;
}

// The page's pixels at 100 %, on white.
inline QByteArray pixels(SX::PDF::IPage* page)
{
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page, 1.0), 0, 0));
    // Copies stride times height bytes, since bmp is released on return.
    return QByteArray(reinterpret_cast<const char*>(bmp->get_Bits()), int(bmp->get_Stride() * bmp->get_Height()));
}

// Records document events.
class EventLog : public SX::IDocEvents {
public:
    bool OnEvent(SX::IDocEvent* e) override
    {
        types.append(e->get_Type());
        pages.append(e->get_PageIndex());
        return false;
    }
    QList<int> types;
    QList<int> pages;
};

} // namespace EngineTest
