// pdfcore-check: a small command-line driver of the engine for tests and benchmarks.
//   pdfcore-check info FILE [--password P] [--pages]
//   pdfcore-check render FILE PAGE DPI OUT.png [--password P] [--repeat N] [--aliased]
//   pdfcore-check save FILE OUT [--password P] [--user P --owner P | --decrypt] [--repeat N]
//   pdfcore-check bench FILE (dpi D | width W) [--password P] [--aliased]   every page, time per page
// Pages are drawn as the viewer draws them, line art anti-aliased; --aliased draws it without.
//   pdfcore-check annots FILE [PAGE] [--password P]   one line per annotation (pages counted from 1)
//   pdfcore-check pagecheck FILE [--password P]   the bad pages (counted from 1) of the engine's check
//                                          of the whole file and of the page-by-page check, and
//                                          the time of each
//   pdfcore-check freetext FILE OUT TEXT   one free text in the default style on page 1, its page's
//                                          fonts embedded as a save of the program does, then saved
// One line per fact on standard output. On failure the engine's error-code name goes to standard
// error and the exit code is 2 (1 for wrong usage).

#include <sx/sx.h>

#include "sx/sxdebug.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {

// Holds one reference to an engine object and gives it back at the end of the scope, also when an
// engine exception unwinds through a command. It takes no reference of its own, so give it only a
// pointer whose reference the caller has to release, such as a page from Item or a bitmap from
// CopyToBitmap.
template <class T>
class Ref {
public:
    explicit Ref(T* p = nullptr) : m_p(p) {}
    ~Ref()
    {
        if (m_p)
            m_p->Release();
    }
    // Not copyable, because two owners of the same pointer would release it twice.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }

private:
    T* m_p;
};

void line(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// Turns an engine string into a QString and releases it, so each string may be passed in once and
// not used afterwards. Null gives an empty text.
QString str(SX::IString* s)
{
    // The characters are copied by length before the Release, since the buffer belongs to the
    // string object.
    const QString t = s ? QString::fromWCharArray(s->get_Buffer(), static_cast<int>(s->get_Length())) : QString();
    if (s)
        s->Release();
    return t;
}

// The result is the exit code for wrong usage, so a command can end with "return usage()".
int usage()
{
    std::fputs("usage: pdfcore-check info FILE [--password P] [--pages]\n"
               "       pdfcore-check render FILE PAGE DPI OUT.png [--password P] [--repeat N] [--aliased]\n"
               "       pdfcore-check save FILE OUT [--password P] [--user P --owner P | --decrypt] [--repeat N]\n"
               "       pdfcore-check bench FILE (dpi D | width W) [--password P] [--aliased]\n"
               "       pdfcore-check annots FILE [PAGE] [--password P]\n"
               "       pdfcore-check pagecheck FILE [--password P]\n"
               "       pdfcore-check freetext FILE OUT TEXT\n",
               stderr);
    return 1;
}

// Takes an option and the word after it out of args, so that only the positional arguments stay
// behind. From "a.pdf --password x" it answers "x" and leaves "a.pdf". A missing option gives a
// null text and sets present to false; a name that ends the list gives a null text too, but sets
// present to true. Commands call it before they check args.size().
QString option(QStringList& args, const QString& name, bool* present = nullptr)
{
    const int i = args.indexOf(name);
    if (present)
        *present = i >= 0;
    if (i < 0)
        return QString();
    QString value;
    if (i + 1 < args.size()) {
        value = args.at(i + 1);
        // The value goes first, so that i still points at the name for the second removal.
        args.removeAt(i + 1);
    }
    args.removeAt(i);
    return value;
}

bool flag(QStringList& args, const QString& name)
{
    return args.removeAll(name) > 0;
}

const char* securityName(int type)
{
    switch (type) {
    case SX::doc_security_none: return "none";
    case SX::doc_security_password: return "password";
    case SX::doc_security_pki: return "pki";
    case SX::doc_security_custom: return "custom";
    default: return "undefined";
    }
}

// Opens the file and authenticates with the password given (the empty one when none is).
SX::PDF::IDocument* openDocument(SX::IFactory* factory, const QString& path, const QString& password, QString* rights)
{
    SX::PDF::IDocument* doc = factory->CreateDocument();
    try {
        doc->Open(QFileInfo(path).absoluteFilePath().toStdWString().c_str(), 0);
        *rights = QStringLiteral("full");
        // Without a password handler the rights stay "full". Otherwise the same password is tried
        // as user and as owner password, and owner wins when both fit. If neither fits, the rights
        // are "none" and the document is still returned, so a caller that cares has to look at
        // them.
        if (SX::PDF::IPasswordSecurity* handler = doc->get_Properties()->get_Security()->get_PasswordSecurity()) {
            const std::wstring pw = password.toStdWString();
            const bool user = handler->SetUserPassword(pw.c_str());
            const bool owner = handler->SetOwnerPassword(pw.c_str());
            *rights = owner ? QStringLiteral("owner") : user ? QStringLiteral("user") : QStringLiteral("none");
        }
    } catch (...) {
        // The caller has no pointer yet when opening fails, so the reference is dropped here.
        // After a normal return the caller owns it.
        doc->Release();
        throw;
    }
    return doc;
}

// The draw options of the viewer's tiles, or none with --aliased.
unsigned drawOptions(QStringList& args)
{
    // Reading the flag also removes it from args, so this has to run before the positional
    // arguments are counted.
    return flag(args, QStringLiteral("--aliased")) ? 0u : unsigned(SX::draw_opt_allow_smooth_lines);
}

int info(SX::IFactory* factory, QStringList args)
{
    // Tells a wrong password from none at all: without --password, a file that opens with rights
    // "none" is still described.
    bool hasPassword = false;
    const QString password = option(args, QStringLiteral("--password"), &hasPassword);
    const bool pages = flag(args, QStringLiteral("--pages"));
    if (args.size() != 1)
        return usage();
    QElapsedTimer timer;
    timer.start();
    QString rights;
    Ref<SX::PDF::IDocument> doc(openDocument(factory, args.at(0), password, &rights));
    if (hasPassword && rights == QLatin1String("none")) {
        // A password that opens nothing is refused, as every other command refuses it.
        std::fputs("error SxErrorPermDenied\n", stderr);
        return 2;
    }
    SX::PDF::IDocProperties* props = doc->get_Properties();
    SX::PDF::IDocSecurity* security = props->get_Security();
    const unsigned count = doc->get_Pages()->get_Count();
    line(QStringLiteral("pages %1").arg(count));
    line(QStringLiteral("version %1").arg(str(props->get_FormatVersion())));
    line(QStringLiteral("security %1").arg(QLatin1String(securityName(security->get_Type()))));
    line(QStringLiteral("rights %1").arg(rights));
    // The handler and permissions lines appear only for a document with password security.
    if (SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity()) {
        line(QStringLiteral("handler %1").arg(str(security->get_HandlerFormat())));
        line(QStringLiteral("permissions 0x%1").arg(handler->get_Permissions(), 0, 16));
    }
    // Nothing has been edited at this point, so a document that already counts as modified is
    // reported as repaired.
    line(QStringLiteral("repaired %1").arg(props->get_Modified() ? QStringLiteral("yes") : QStringLiteral("no")));
    line(QStringLiteral("revisions %1").arg(props->get_RevisionsCount()));
    line(QStringLiteral("id %1 %2").arg(str(props->get_ID1()), str(props->get_ID2())));
    for (unsigned i = 0; i < props->get_NamedPropertyCount(); ++i) {
        const QString key = str(props->GetNamedPropertyName(i));
        line(QStringLiteral("info %1 %2").arg(key, str(props->GetNamedProperty(key.toStdWString().c_str()))));
    }
    // Without --pages only the first page is listed, and a document with no pages lists none.
    for (unsigned i = 0; i < count && (pages || i == 0); ++i) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
        SX::sx_rect r;
        page->get_PageRect(&r);
        line(QStringLiteral("page %1 %2 x %3 rotate %4").arg(i + 1).arg(r.width).arg(r.height).arg(page->get_Rotation()));
    }
    line(QStringLiteral("time-ms %1").arg(timer.elapsed()));
    return 0;
}

int render(SX::IFactory* factory, QStringList args)
{
    const QString password = option(args, QStringLiteral("--password"));
    // A missing option or one that is no number converts to 0, which becomes one run.
    const int repeat = std::max(1, option(args, QStringLiteral("--repeat")).toInt());
    const unsigned options = drawOptions(args);
    if (args.size() != 4)
        return usage();
    bool okPage = false, okDpi = false;
    const int pageNo = args.at(1).toInt(&okPage);
    const double dpi = args.at(2).toDouble(&okDpi);
    // Written as !(dpi > 0) so that NaN, which fails every comparison, is refused along with zero
    // and negative values.
    if (!okPage || !okDpi || pageNo < 1 || !(dpi > 0) || dpi > 10000)
        return usage();
    QElapsedTimer timer;
    timer.start();
    QString rights;
    Ref<SX::PDF::IDocument> doc(openDocument(factory, args.at(0), password, &rights));
    const qint64 opened = timer.elapsed();
    // Pages count from 1 on the command line and from 0 in the engine.
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(static_cast<unsigned>(pageNo - 1)));
    SX::sx_matrix m;
    page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, dpi, &m);
    SX::sx_color white = {};
    white.tag = SX::color_ti_rgb;
    white.data[0] = white.data[1] = white.data[2] = 255;
    SX::Graphics::IBitmapData* last = nullptr;
    for (int i = 0; i < repeat; ++i) {
        // The previous bitmap is released before the next is drawn, so repeats don't add up in
        // memory and the last one remains for the output.
        if (last)
            last->Release();
        last = page->CopyToBitmap(white, m, options, 0);
    }
    // The loop runs at least once, so there is a bitmap to take over here.
    Ref<SX::Graphics::IBitmapData> bmp(last);
    // Taken before the PNG is written, so encoding and disk time stay out of render-ms.
    const qint64 rendered = timer.elapsed();
    // QImage only wraps the bitmap's memory and copies nothing, so bmp has to stay alive until the
    // image has been saved.
    const QImage image(bmp->get_Bits(), static_cast<int>(bmp->get_Width()), static_cast<int>(bmp->get_Height()),
                       static_cast<int>(bmp->get_Stride()), QImage::Format_RGBA8888);
    // An output name of "-" writes no file, for runs where only the times matter.
    if (args.at(3) != QLatin1String("-") && !image.save(args.at(3), "PNG")) {
        std::fputs("error cannot write the image\n", stderr);
        return 2;
    }
    line(QStringLiteral("size %1 x %2").arg(bmp->get_Width()).arg(bmp->get_Height()));
    line(QStringLiteral("open-ms %1").arg(opened));
    // This is the total of all repeats plus fetching the page, not an average: 10 repeats of 20 ms
    // print about 200.
    line(QStringLiteral("render-ms %1").arg(rendered - opened));
    return 0;
}

int save(SX::IFactory* factory, QStringList args)
{
    const QString password = option(args, QStringLiteral("--password"));
    bool hasUser = false, hasOwner = false;
    const QString user = option(args, QStringLiteral("--user"), &hasUser);
    const QString owner = option(args, QStringLiteral("--owner"), &hasOwner);
    const bool decrypt = flag(args, QStringLiteral("--decrypt"));
    const int repeat = std::max(1, option(args, QStringLiteral("--repeat")).toInt());
    // Removing the security and setting new passwords exclude each other, so the combination is
    // wrong usage.
    if (args.size() != 2 || (decrypt && (hasUser || hasOwner)))
        return usage();
    QElapsedTimer timer;
    timer.start();
    QString rights;
    Ref<SX::PDF::IDocument> doc(openDocument(factory, args.at(0), password, &rights));
    SX::PDF::IDocSecurity* security = doc->get_Properties()->get_Security();
    if (decrypt) {
        security->ChangeSecurity(SX::doc_security_none);
    } else if (hasUser || hasOwner) {
        security->ChangeSecurity(SX::doc_security_password);
        // The handler is fetched after the switch to password security, as the document may have
        // had none before. If only one of --user and --owner was given, the other password is set
        // to the empty text.
        SX::PDF::IPasswordSecurity* handler = security->get_PasswordSecurity();
        handler->SetUserPassword(user.toStdWString().c_str());
        handler->SetOwnerPassword(owner.toStdWString().c_str());
    }
    // Opening and changing the security end here, so save-ms covers the saving alone.
    const qint64 opened = timer.elapsed();
    // Each repeat saves the same open document to the same path, so the last save is the one that
    // stays on disk.
    for (int i = 0; i < repeat; ++i)
        doc->SaveAsFile(QFileInfo(args.at(1)).absoluteFilePath().toStdWString().c_str());
    line(QStringLiteral("saved %1").arg(args.at(1)));
    line(QStringLiteral("security %1").arg(QLatin1String(securityName(security->get_Type()))));
    // A whole-number average: 250 ms over 3 saves prints 83.
    line(QStringLiteral("save-ms %1").arg((timer.elapsed() - opened) / repeat));
    return 0;
}

// Renders every page, at a resolution or fitted into a width (then converted as thumbnails are).
int bench(SX::IFactory* factory, QStringList args)
{
    const QString password = option(args, QStringLiteral("--password"));
    const unsigned options = drawOptions(args);
    if (args.size() != 3)
        return usage();
    const bool byWidth = args.at(1) == QLatin1String("width");
    bool ok = false;
    const double value = args.at(2).toDouble(&ok);
    if (!ok || !(value > 0) || (!byWidth && args.at(1) != QLatin1String("dpi")))
        return usage();
    QString rights;
    Ref<SX::PDF::IDocument> doc(openDocument(factory, args.at(0), password, &rights));
    SX::sx_color white = {};
    white.tag = SX::color_ti_rgb;
    white.data[0] = white.data[1] = white.data[2] = 255;
    QElapsedTimer timer;
    // Started after the open, so the figure covers fetching, drawing and releasing the pages but
    // not reading the file.
    timer.start();
    const unsigned count = doc->get_Pages()->get_Count();
    for (unsigned i = 0; i < count; ++i) {
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
        SX::sx_matrix m;
        if (byWidth) {
            SX::sx_rect r;
            page->get_PageRect(&r);
            // The zoom that brings the page to the width asked for, at 72 dpi: a page 612 wide
            // with "width 153" gets 0.25.
            page->GetPageMatrix(value / r.width, 0, SX::sx_point{0, 0}, 72, &m);
            Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white, m, options, 0x7FFD));
            // The copy is not used further; making it is part of the time being measured.
            Ref<SX::Graphics::IBitmapData> copy(bmp->CopyAs(SX::PixelFormat_RGBA));
        } else {
            page->GetPageMatrix(1.0, 0, SX::sx_point{0, 0}, value, &m);
            Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white, m, options, 0));
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    line(QStringLiteral("pages %1").arg(count));
    // A document with no pages prints 0 instead of dividing by zero.
    line(QStringLiteral("ms-per-page %1").arg(count ? ms / count : 0.0, 0, 'f', 4));
    return 0;
}

// "annot PAGE INDEX KIND X Y W H author=... contents=..."; an entry that is no annotation is
// listed as invalid and the walk goes on.
int annots(SX::IFactory* factory, QStringList args)
{
    const QString password = option(args, QStringLiteral("--password"));
    if (args.isEmpty() || args.size() > 2)
        return usage();
    QString rights;
    Ref<SX::PDF::IDocument> doc(openDocument(factory, args.at(0), password, &rights));
    SX::PDF::IPages* pages = doc->get_Pages();
    // The range is half open and counts from 0. PAGE 3 becomes first 2 and last 3, which is one
    // pass of the loop.
    unsigned first = 0, last = pages->get_Count();
    if (args.size() == 2) {
        bool ok = false;
        const unsigned page = args.at(1).toUInt(&ok);
        if (!ok || page == 0)
            return usage();
        first = page - 1;
        last = page;
    }
    for (unsigned p = first; p < last; ++p) {
        Ref<SX::PDF::IPage> page(pages->Item(p));
        SX::PDF::IAnnots* list = page->get_Annots();
        const unsigned n = list->get_Count();
        for (unsigned i = 0; i < n; ++i) {
            SX::PDF::IAnnot* a = nullptr;
            // Only the fetch is guarded, so a bad entry costs one line while an error in reading a
            // good annotation still ends the command. The invalid entry keeps its index, and the
            // later ones keep theirs.
            try {
                a = list->Item(i);
            } catch (SX::IException*) {
                line(QStringLiteral("annot %1 %2 invalid").arg(p + 1).arg(i));
                continue;
            }
            Ref<SX::PDF::IAnnot> annot(a);
            SX::sx_rect r;
            annot->get_Rect(&r);
            QString author;
            // Only markup annotations have an author, and the cast below is valid only for them.
            if (annot->get_IsMarkup())
                author = str(static_cast<SX::PDF::IMarkupAnnot*>(annot.get())->get_Author());
            QString contents = str(annot->get_Description());
            // A carriage return is printed as a backslash and an r, so that it doesn't break up
            // the output line.
            contents.replace(QLatin1Char('\r'), QLatin1String("\\r"));
            // Author and contents go in through one arg call, which replaces both places in a
            // single pass. With separate calls a "%9" inside the author's text would be taken for
            // a placeholder.
            line(QStringLiteral("annot %1 %2 %3 %4 %5 %6 %7 author=%8 contents=%9")
                     .arg(p + 1)
                     .arg(i)
                     .arg(SX::Debug::annotTypeToString(annot->get_Type()))
                     .arg(r.x)
                     .arg(r.y)
                     .arg(r.width)
                     .arg(r.height)
                     .arg(author, contents));
        }
    }
    return 0;
}

// The bytes a saved free text adds: the file saved once without and once with it.
// Tells the engine's check to test every page and keeps the bad ones.
class AllPagesSink final : public SX::PDF::IPageCheckSink {
public:
    int OnNextPage(unsigned, unsigned) override { return SX::PDF::page_check_test; }
    void OnBadPage(unsigned index) override { bad << QString::number(index + 1); }
    QStringList bad;
};

int pagecheck(SX::IFactory* factory, QStringList args)
{
    const QString password = option(args, QStringLiteral("--password"));
    if (args.size() != 1)
        return usage();
    QString rights;
    QElapsedTimer timer;
    {
        Ref<SX::PDF::IDocument> doc(openDocument(factory, args.at(0), password, &rights));
        AllPagesSink sink;
        // Started after the open, so that both checks are timed without it.
        timer.start();
        // A false result means that the engine did not do the check, so "declined" is printed
        // instead of a list that would look like a file without bad pages.
        const bool checked = doc->CheckPageContents(&sink);
        const qint64 ms = timer.elapsed();
        line(checked ? QStringLiteral("whole %1").arg(sink.bad.join(QLatin1Char(' '))) : QStringLiteral("whole declined"));
        line(QStringLiteral("whole-ms %1").arg(ms));
    }
    // A fresh document: the check leaves nothing behind, but the page-by-page reading caches.
    Ref<SX::PDF::IDocument> doc(openDocument(factory, args.at(0), password, &rights));
    QStringList bad;
    timer.restart();
    const unsigned count = doc->get_Pages()->get_Count();
    for (unsigned i = 0; i < count; ++i) {
        // Caught page by page, so one unreadable page is noted and the walk goes on. A page is bad
        // when reading it throws or when it yields no content object, and it is listed once either
        // way.
        try {
            Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(i));
            SX::sx_rect box;
            // The box itself is not read; the call counts for its time and for the exception it
            // may throw.
            page->RecognizeContentBox(&box, 0);
            if (!page->GetRichContent(0))
                bad << QString::number(i + 1);
        } catch (SX::IException*) {
            bad << QString::number(i + 1);
        }
    }
    line(QStringLiteral("pages %1").arg(bad.join(QLatin1Char(' '))));
    line(QStringLiteral("pages-ms %1").arg(timer.elapsed()));
    return 0;
}

int freetext(SX::IFactory* factory, QStringList args)
{
    if (args.size() != 3)
        return usage();
    QString rights;
    const QString out = QFileInfo(args.at(1)).absoluteFilePath();
    {
        Ref<SX::PDF::IDocument> plain(openDocument(factory, args.at(0), QString(), &rights));
        plain->SaveAsFile(out.toStdWString().c_str());
    }
    // Read now because the second save goes to the same path and replaces this file.
    const qint64 before = QFileInfo(out).size();
    Ref<SX::PDF::IDocument> doc(openDocument(factory, args.at(0), QString(), &rights));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::sx_rect r;
    page->get_PageRect(&r);
    Ref<SX::PDF::IAnnot> annot(page->get_Annots()->Insert(SX::PDF::annot_type_freetext, 0));
    // Leaves 20 on either side but keeps a width of at least 40: a page 612 wide gives 572, one 60
    // wide gives 40.
    annot->set_Rect({20, 20, std::max(40.0, r.width - 40), 40});
    annot->set_Description(args.at(2).toStdWString().c_str());
    {
        // The fonts are listed after the annotation has its text, so that those it brings to the
        // page can be embedded before the save.
        Ref<SX::PDF::IFontList> fonts(page->GetFonts(63, true));
        for (unsigned i = 0; i < fonts->get_Count(); ++i) {
            Ref<SX::PDF::IFont> f(fonts->Item(i));
            f->Embed(0, 0);
        }
    }
    doc->SaveAsFile(out.toStdWString().c_str());
    line(QStringLiteral("plain-bytes %1").arg(before));
    line(QStringLiteral("bytes %1").arg(QFileInfo(out).size()));
    // A new QFileInfo reads the size afresh; one made before the save could answer with its cached
    // value.
    line(QStringLiteral("added-bytes %1").arg(QFileInfo(out).size() - before));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit fails with EFBIG, reported as a full disk is.
    ::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    // The command's name is taken off, so each command finds its first argument, FILE, at index 0.
    const QString command = args.takeFirst();
    try {
        // Inside the try, so that an engine error while starting is reported like one from a
        // command.
        SX::IFactory* factory = EntryPoint()->get_Factory();
        if (command == QLatin1String("info"))
            return info(factory, args);
        if (command == QLatin1String("render"))
            return render(factory, args);
        if (command == QLatin1String("save"))
            return save(factory, args);
        if (command == QLatin1String("bench"))
            return bench(factory, args);
        if (command == QLatin1String("annots"))
            return annots(factory, args);
        if (command == QLatin1String("pagecheck"))
            return pagecheck(factory, args);
        if (command == QLatin1String("freetext"))
            return freetext(factory, args);
        return usage();
    } catch (SX::IException* e) {
        std::fprintf(stderr, "error %s\n", SX::Debug::exceptionToString(e).toLatin1().constData());
        return 2;
    } catch (...) {
        // Whatever is not an engine exception, such as std::bad_alloc, ends up here and still
        // gives an error line and exit code 2.
        std::fputs("error SxErrorUndefined\n", stderr);
        return 2;
    }
}
