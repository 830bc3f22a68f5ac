#pragma once
// Documents, the page collection, pages and the viewable document.

#include "doccore.h"

#include "../core/stubs.h"

namespace pdfcore {

class RichContentImpl;

struct PageLists;
class RichContentImpl;

// The bounding box of what the lists draw, in page space; throws when their content had errors
// (IPage::RecognizeContentBox).
fz_rect listsContentBox(const PageLists& lists);
// A new content model of the page (IPage::GetRichContent), in the page space of ctm; the caller
// holds its one reference. Throws when the content cannot be read.
RichContentImpl* readPageContent(pdf_document* doc, pdf_obj* page, int num, const fz_matrix& ctm,
                                 const std::shared_ptr<DocCore>& core = nullptr);

// Throws where readPageContent would, building no model (the page check); pages of a copy only,
// which may get an empty resource dictionary as readPageContent gives them.
void probePageContent(pdf_document* doc, pdf_obj* page);

class DocumentImpl final : public SX::PDF::StubIDocument<> {
public:
    DocumentImpl();
    static DocumentImpl* fromCore(DocCore& core) { return core.owner; }
    const std::shared_ptr<DocCore>& core() const { return m_core; }

    unsigned long AddRef() override;
    unsigned long Release() override;
    int get_ObjectKind() override { return SX::object_kind_none; }

    void Open(const wchar_t* path, unsigned flags) override;
    SX::PDF::IPages* get_Pages() override;
    const wchar_t* get_DocumentText() override;
    SX::ISearchProvider* CreateSearchProvider() override; // search/search.cpp
    SX::Viewer::IViewableDocument* get_ViewableDocument() override;
    SX::PDF::IDocProperties* get_Properties() override;
    void set_EventSink(SX::IDocEvents* sink) override;
    void SaveAsFile(const wchar_t* path) override;
    SX::PDF::IForm* get_Form() override;
    SX::PDF::IObjectFactory* get_ObjectFactory() override;
    SX::IPrintProvider* CreatePrintProvider(const wchar_t* jobTitle, const wchar_t* printerName, void* deviceMode,
                                            SX::IStream* output) override;
    SX::PDF::IOutlineItem* get_OutlineRoot() override;    // in outline.cpp
    SX::PDF::IDest* FindNamedDest(const wchar_t* name) override;
    SX::PDF::IFontList* GetFonts(unsigned mask, bool withAnnots) override;
    bool CheckPageContents(SX::PDF::IPageCheckSink* sink) override; // content/pagecheck.cpp
    int get_FilePageCount() override;
    bool get_FileIncomplete() override;

private:
    ~DocumentImpl() override;
    std::shared_ptr<DocCore> m_core;
};

class PagesImpl final : public OwnedObject<SX::PDF::StubIPages<>> {
public:
    using OwnedObject::OwnedObject;
    unsigned get_Count() override;
    SX::PDF::IPage* Item(unsigned index) override;
    int IndexOf(SX::PDF::IPage* page) override;
    SX::PDF::IPage* Insert(unsigned index) override;
    void Remove(unsigned index) override;
    void Move(unsigned from, unsigned to) override;
    SX::PDF::IPage* InsertCopy(SX::PDF::IPage* source, unsigned at, unsigned flags) override;
    unsigned InsertFrom(SX::PDF::IDocument* source, unsigned first, unsigned count, unsigned at) override;
    bool get_MarkupFree(unsigned index) override;

    // The wrapper of a page object (new reference), under the mutex.
    PageImpl* wrap(pdf_obj* pageObj);

private:
    // The wrapper of a page just inserted at index (takes over the page object's reference).
    PageImpl* inserted(pdf_obj* pageObj, int index);
};

class PageImpl final : public CoreObject<SX::PDF::StubIPage<>> {
public:
    PageImpl(std::shared_ptr<DocCore> core, pdf_obj* obj, int num);
    pdf_obj* obj() const { return m_obj; }
    int num() const { return m_num; }
    DocCore* owner() const { return m_core.get(); }
    void markDeleted() { m_deleted = true; }
    bool deleted() const { return m_deleted; }

    SX::Content::IRichContent* GetRichContent(unsigned flags) override;
    void RecognizeContentBox(SX::sx_rect* box, unsigned flags) override;
    int get_Rotation() override;
    void set_Rotation(int degrees) override;
    double get_Width() override;
    double get_Height() override;
    void get_PageRect(SX::sx_rect* rect) override;
    void GetPageMatrix(double zoom, int rotation, const SX::sx_point& offset, double dpi, SX::sx_matrix* out) override;
    SX::Graphics::IBitmapData* CopyToBitmap(const SX::sx_color& background, const SX::sx_matrix& matrix,
                                            unsigned drawOptions, unsigned drawFlags) override;
    void get_MediaBox(SX::sx_rect* box) override;
    void SetMediaBox(double x, double y, double width, double height) override;
    void get_CropBox(SX::sx_rect* box) override;
    void SetCropBox(double x, double y, double width, double height) override;
    SX::IString* get_Tag() override;
    void set_Tag(const wchar_t* tag) override;
    SX::PDF::IAnnots* get_Annots() override;
    SX::PDF::IFontList* GetFonts(unsigned mask, bool withAnnots) override;
    void PrepareFonts() override;

private:
    ~PageImpl() override;
    void detach() override;
    // Checks under the lock that the page still exists.
    void checkAlive();
    int index();
    // Before a change of rotation or boxes: content holding shapes is read in the page space it
    // was written in, so that the change carries the shapes' geometry along.
    void readShapesBeforeGeometryChange();
    // SetMediaBox and SetCropBox: key set to the box (what names the call in errors).
    void setBox(const char* what, pdf_obj* key, double x, double y, double width, double height);

    pdf_obj* m_obj;
    int m_num;
    bool m_deleted = false;
};

// The size of every page as the viewer lays it out (its box turned by its rotation), in order.
// Under the document's lock; throws engine errors.
void readPageSizes(DocCore& core, std::vector<SX::sx_size>& sizes);

class ViewableDocumentImpl final : public CoreObject<SX::Viewer::StubIViewableDocument<>> {
public:
    using CoreObject::CoreObject;
    unsigned get_PageCount() override;
    void GetPageSize(unsigned page, SX::sx_size* size) override;
    SX::PDF::IDocument* get_Document() override;
    const std::shared_ptr<DocCore>& core() const { return m_core; }

private:
    void detach() override;
    void refresh();
    uint64_t m_gen = 0;
    std::vector<SX::sx_size> m_sizes;
};

} // namespace pdfcore
