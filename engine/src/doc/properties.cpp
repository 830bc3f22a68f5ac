/*
 * Answers questions about a whole PDF document (identifiers, version, information entries, opening
 * action, metadata, viewer preferences) by looking them up afresh in the trailer and catalogue on
 * each call, and holds the switches used for saving. A typical getter enters guarded, takes the
 * document lock through PROPS_OP, copies what it needs into plain C++ locals inside fzCall, and
 * builds its result object afterwards while the lock is still held. The pdf_obj pointers found on
 * the way are borrowed from the document, so they must not be used after the lock is gone unless a
 * reference is kept, as RawPropsImpl does. SetNamedProperty is the one method here that edits the
 * PDF itself, and it reports this with m_core.changed().
 */
#include "properties.h"

#include "destinations.h"
#include "objstreams.h"
#include "passwords.h"

#include <QString>

#include <cstring>
#include <ctime>

namespace pdfcore {

// ---- save options

#define SAVE_FLAG(Name, field) \
    bool SaveOptionsImpl::get_##Name() \
    { \
        std::lock_guard<std::recursive_mutex> lock(m_core.mutex); \
        return m_core.save.field; \
    } \
    void SaveOptionsImpl::set_##Name(bool on) \
    { \
        std::lock_guard<std::recursive_mutex> lock(m_core.mutex); \
        m_core.save.field = on; \
    }

// Each line expands to a getter and a setter for one field of m_core.save. The object itself holds
// no flags, so two SaveOptionsImpl on the same core see the same values. Only the mutex is taken
// here, without guarded or fzCall, because no MuPDF call is made; a setter does not call
// m_core.changed() either.
SAVE_FLAG(AutoUpdateID, autoUpdateID)
SAVE_FLAG(AutoUpdateMDate, autoUpdateMDate)
SAVE_FLAG(AutoUpdateMetadata, autoUpdateMetadata)
SAVE_FLAG(AutoDowngradeSecurity, autoDowngradeSecurity)
SAVE_FLAG(AutoResetModified, autoResetModified)
SAVE_FLAG(Linearized, linearized)
SAVE_FLAG(ObjectStreams, objectStreams)
SAVE_FLAG(Intermediate, intermediate)

// ---- dates

bool parseDate(const char* text, SX::sx_date* out)
{
    // Null and empty text both mean that there is no date. Every failure returns before the first
    // write to out, so the caller's structure keeps its old contents.
    if (!text || !*text)
        return false;
    int64_t secs = 0;
    bool ok = true;
    fz_context* c = ctx();
    // secs is assigned inside fz_try and read after it; without fz_var its value could be lost
    // when MuPDF leaves the block by longjmp.
    fz_var(secs);
    fz_try(c)
    {
        secs = pdf_parse_date(c, text);
    }
    fz_catch(c)
    {
        ok = false;
    }
    // Zero stands for no date as well, so a text that parses to exactly 1970-01-01 00:00:00 UTC
    // also gives false.
    if (!ok || secs == 0)
        return false;
    const time_t t = static_cast<time_t>(secs);
    struct tm local = {};
    // Converts to the time zone of the running process, not the offset written in the PDF text.
    // The _r form fills our own struct, so that other threads calling localtime cannot overwrite
    // it.
    if (!localtime_r(&t, &local))
        return false;
    // struct tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2 and
    // leaves as 2024 and 3. The day of the week needs no shift and starts with Sunday as 0.
    out->year = static_cast<uint16_t>(local.tm_year + 1900);
    out->month = static_cast<uint16_t>(local.tm_mon + 1);
    out->dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out->day = static_cast<uint16_t>(local.tm_mday);
    out->hour = static_cast<uint16_t>(local.tm_hour);
    out->minute = static_cast<uint16_t>(local.tm_min);
    out->second = static_cast<uint16_t>(local.tm_sec);
    out->milliseconds = 0;
    return true;
}

namespace {

// Typed access by key to one PDF dictionary, which stays live: each call reads the dictionary as
// it is at that moment, so an index from get_Count can go stale after an edit. The shared core
// passed to the base keeps the document alive for as long as a caller holds this object.
class RawPropsImpl final : public CoreObject<SX::PDF::StubIRawProps<>> {
public:
    RawPropsImpl(std::shared_ptr<DocCore> core, pdf_obj* dict) : CoreObject(std::move(core)), m_dict(pdf_keep_obj(ctx(), dict)) {}
    ~RawPropsImpl() override
    {
        // An exception leaving a destructor would end the process, so anything thrown while the
        // reference is given back is swallowed. This body runs before the base is destroyed, so
        // the dictionary is released ahead of this object's share in the core.
        try {
            pdf_drop_obj(ctx(), m_dict);
        } catch (...) {
        }
    }
    unsigned get_Count() override
    {
        return guarded("IRawProps::get_Count", [&]() -> unsigned {
            DocLock lock(*m_core);
            int n = 0;
            fzCall([&](fz_context* c) { n = pdf_dict_len(c, m_dict); });
            return static_cast<unsigned>(n);
        });
    }
    SX::IString* GetKey(unsigned index) override
    {
        return guarded("IRawProps::GetKey", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring key;
            // The lambda only records whether the index was in range; the error is raised after
            // fzCall has returned.
            bool ok = false;
            fzCall([&](fz_context* c) {
                if (static_cast<int>(index) < pdf_dict_len(c, m_dict)) {
                    key = widen(pdf_to_name(c, pdf_dict_get_key(c, m_dict, static_cast<int>(index))));
                    ok = true;
                }
            });
            if (!ok)
                fail(SX::SxErrorOutOfRange, "key index out of range");
            return newString(key);
        });
    }
    int GetType(const wchar_t* key) override
    {
        return guarded("IRawProps::GetType", [&]() -> int {
            DocLock lock(*m_core);
            int type = 0;
            const std::string k = toUtf8(key);
            fzCall([&](fz_context* c) {
                pdf_obj* v = pdf_dict_gets(c, m_dict, k.c_str());
                // The order of the tests matters: MuPDF also answers yes to pdf_is_dict for a
                // reference to a stream, so the stream test (7) has to come before the dictionary
                // test (5). A missing key gives 0, and so does a value of a kind not listed, such
                // as null.
                if (!v) type = 0;
                else if (pdf_is_name(c, v)) type = 1;
                else if (pdf_is_string(c, v)) type = 2;
                else if (pdf_is_number(c, v)) type = 3;
                else if (pdf_is_bool(c, v)) type = 4;
                else if (pdf_is_stream(c, v)) type = 7;
                else if (pdf_is_dict(c, v)) type = 5;
                else if (pdf_is_array(c, v)) type = 6;
            });
            return type;
        });
    }
    SX::IString* GetString(const wchar_t* key) override
    {
        return guarded("IRawProps::GetString", [&]() -> SX::IString* {
            DocLock lock(*m_core);
            std::wstring text;
            const std::string k = toUtf8(key);
            fzCall([&](fz_context* c) { text = textOf(c, pdf_dict_gets(c, m_dict, k.c_str())); });
            return newString(text);
        });
    }
    double GetNumber(const wchar_t* key) override
    {
        return guarded("IRawProps::GetNumber", [&]() -> double {
            DocLock lock(*m_core);
            double v = 0;
            const std::string k = toUtf8(key);
            // pdf_to_real answers 0 for a missing key or a value that is not a number, so a caller
            // who must tell that from a stored 0 has to ask GetType first.
            fzCall([&](fz_context* c) { v = pdf_to_real(c, pdf_dict_gets(c, m_dict, k.c_str())); });
            return v;
        });
    }
    bool GetBool(const wchar_t* key) override
    {
        return guarded("IRawProps::GetBool", [&]() -> bool {
            DocLock lock(*m_core);
            bool v = false;
            const std::string k = toUtf8(key);
            // Anything but a PDF boolean reads as false, including a missing key.
            fzCall([&](fz_context* c) { v = pdf_to_bool(c, pdf_dict_gets(c, m_dict, k.c_str())); });
            return v;
        });
    }

private:
    // An owned reference, taken in the constructor and given back in the destructor.
    pdf_obj* m_dict;
};

// A snapshot of two numbers taken by get_ViewerOptions. It does not follow later edits and touches
// no document, so its getters need no lock.
class ViewerOptionsImpl final : public RefObject<SX::PDF::StubIViewerOptions<>> {
public:
    ViewerOptionsImpl(int layout, unsigned flags) : m_layout(layout), m_flags(flags) {}
    int get_PageLayout() override { return m_layout; }
    unsigned get_UIFlags() override { return m_flags; }

private:
    int m_layout;
    unsigned m_flags;
};

// Carries only the number of requirements found when get_Requirements ran.
class CountImpl final : public RefObject<SX::PDF::StubIRequirements<>> {
public:
    explicit CountImpl(unsigned n) : m_n(n) {}
    unsigned get_Count() override { return m_n; }

private:
    unsigned m_n;
};

// Carries only the number of document scripts found when get_Scripts ran.
class ScriptsImpl final : public RefObject<SX::PDF::StubIScripts<>> {
public:
    explicit ScriptsImpl(unsigned n) : m_n(n) {}
    unsigned get_Count() override { return m_n; }

private:
    unsigned m_n;
};

// Counts the entries of a PDF name tree by adding up the leaves below node. The depth limit ends
// the recursion when damaged Kids arrays lead back to a parent: with the root at 0, levels 0 to 32
// are counted and anything deeper adds 0.
int nameTreeCount(fz_context* c, pdf_obj* node, int depth)
{
    if (!pdf_is_dict(c, node) || depth > 32)
        return 0;
    // Names alternates key and value, so an array of 6 elements holds 3 entries. A node without
    // Names has length 0 here, and its count comes from Kids alone.
    int n = pdf_array_len(c, pdf_dict_get(c, node, PDF_NAME(Names))) / 2;
    pdf_obj* kids = pdf_dict_get(c, node, PDF_NAME(Kids));
    for (int i = 0; i < pdf_array_len(c, kids); ++i)
        n += nameTreeCount(c, pdf_array_get(c, kids, i), depth + 1);
    return n;
}

// Writes the bytes of a PDF string as upper-case hexadecimal, two digits a byte; anything that is
// not a string, a missing entry included, gives empty text.
std::wstring hexOf(fz_context* c, pdf_obj* s)
{
    static const char* digits = "0123456789ABCDEF";
    std::wstring out;
    if (!pdf_is_string(c, s))
        return out;
    // Read as unsigned, since a byte of 0x80 or more could be negative as a plain char and then
    // index outside digits.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pdf_to_str_buf(c, s));
    const size_t n = pdf_to_str_len(c, s);
    for (size_t i = 0; i < n; ++i) {
        // High half first: byte 0x4F gives 4 and then 15, written as "4F".
        out.push_back(static_cast<wchar_t>(digits[p[i] >> 4]));
        out.push_back(static_cast<wchar_t>(digits[p[i] & 15]));
    }
    return out;
}

} // namespace

// ---- properties

#define PROPS_OP(name) \
    DocLock lock(m_core); \
    pdf_document* doc = m_core.doc()

SX::IString* DocPropertiesImpl::get_ID1()
{
    return guarded("IDocProperties::get_ID1", [&]() -> SX::IString* {
        // The macro declares the lock in this very scope, so it is held until the lambda returns,
        // and doc is valid for the same span. It has to stand as a statement of its own, before
        // any use of doc.
        PROPS_OP();
        std::wstring id;
        fzCall([&](fz_context* c) { id = hexOf(c, pdf_array_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(ID)), 0)); });
        return newString(id);
    });
}

SX::IString* DocPropertiesImpl::get_ID2()
{
    return guarded("IDocProperties::get_ID2", [&]() -> SX::IString* {
        PROPS_OP();
        std::wstring id;
        fzCall([&](fz_context* c) { id = hexOf(c, pdf_array_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(ID)), 1)); });
        return newString(id);
    });
}

SX::IString* DocPropertiesImpl::get_FormatVersion()
{
    return guarded("IDocProperties::get_FormatVersion", [&]() -> SX::IString* {
        PROPS_OP();
        int version = 17;
        fzCall([&](fz_context* c) {
            // pdf_version answers the catalog's /Version whenever there is one, also a lower one.
            version = doc->version;
            const char* v = pdf_to_name(c, pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(Version)));
            // Versions are compared as major * 10 + minor. A header of 1.4 (14) with a catalogue
            // entry of 1.7 (17) answers 1.7, while an entry of 1.3 leaves 14. Without a /Version
            // the name reads as an empty string, sscanf does not match two numbers, and the
            // header's version stands.
            int major = 0, minor = 0;
            if (sscanf(v, "%d.%d", &major, &minor) == 2 && major * 10 + minor > version)
                version = major * 10 + minor;
        });
        return newString(QStringLiteral("%1.%2").arg(version / 10).arg(version % 10).toStdWString());
    });
}

bool DocPropertiesImpl::get_Linearized()
{
    return guarded("IDocProperties::get_Linearized", [&]() -> bool {
        PROPS_OP();
        bool lin = false;
        fzCall([&](fz_context* c) { lin = pdf_doc_was_linearized(c, doc) != 0; });
        return lin;
    });
}

namespace {

// Finds a developer extension in the catalogue. An empty prefix picks the first entry of the
// dictionary, whichever that is. The result is borrowed, and null when nothing fits, which the
// callers pass straight on to pdf_dict_gets since that accepts null.
pdf_obj* extension(fz_context* c, pdf_document* doc, const std::string& prefix)
{
    pdf_obj* ext = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), "Extensions");
    if (!pdf_is_dict(c, ext))
        return nullptr;
    if (prefix.empty())
        return pdf_dict_len(c, ext) ? pdf_dict_get_val(c, ext, 0) : nullptr;
    return pdf_dict_gets(c, ext, prefix.c_str());
}

} // namespace

SX::IString* DocPropertiesImpl::GetExtensionVersion(const wchar_t* prefix)
{
    return guarded("IDocProperties::GetExtensionVersion", [&]() -> SX::IString* {
        PROPS_OP();
        std::wstring v;
        const std::string p = toUtf8(prefix);
        fzCall([&](fz_context* c) { v = textOf(c, pdf_dict_gets(c, extension(c, doc, p), "BaseVersion")); });
        return newString(v);
    });
}

unsigned DocPropertiesImpl::GetExtensionLevel(const wchar_t* prefix)
{
    return guarded("IDocProperties::GetExtensionLevel", [&]() -> unsigned {
        PROPS_OP();
        int level = 0;
        const std::string p = toUtf8(prefix);
        fzCall([&](fz_context* c) { level = pdf_to_int(c, pdf_dict_gets(c, extension(c, doc, p), "ExtensionLevel")); });
        // Clamped before the cast, because a negative level such as -1 would turn into 4294967295.
        return static_cast<unsigned>(std::max(0, level));
    });
}

unsigned DocPropertiesImpl::get_RevisionsCount()
{
    return guarded("IDocProperties::get_RevisionsCount", [&]() -> unsigned {
        PROPS_OP();
        int n = 1;
        fzCall([&](fz_context* c) { n = pdf_count_versions(c, doc); });
        // At least one revision is reported, which get_CurrentRevision relies on: its subtraction
        // can then not wrap below zero.
        return static_cast<unsigned>(std::max(1, n));
    });
}

// The zero-based index of the newest revision: a file with 3 revisions answers 2. Lock and error
// handling come from get_RevisionsCount.
unsigned DocPropertiesImpl::get_CurrentRevision()
{
    return get_RevisionsCount() - 1;
}

SX::PDF::IDest* DocPropertiesImpl::get_OpenDest()
{
    return guarded("IDocProperties::get_OpenDest", [&]() -> SX::PDF::IDest* {
        PROPS_OP();
        pdf_obj* open = nullptr;
        fzCall([&](fz_context* c) {
            open = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), "OpenAction");
            // OpenAction may hold either a destination array or an action dictionary. This getter
            // takes only the array and get_OpenAction only the dictionary, so at most one of them
            // answers non-null for the same entry.
            if (!pdf_is_array(c, open))
                open = nullptr;
        });
        return open ? newDest(m_core, open) : nullptr;
    });
}

SX::PDF::IPDFAction* DocPropertiesImpl::get_OpenAction()
{
    return guarded("IDocProperties::get_OpenAction", [&]() -> SX::PDF::IPDFAction* {
        PROPS_OP();
        pdf_obj* open = nullptr;
        fzCall([&](fz_context* c) {
            open = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), "OpenAction");
            if (!pdf_is_dict(c, open))
                open = nullptr;
        });
        return open ? newAction(m_core, open) : nullptr;
    });
}

SX::PDF::IPDFActions* DocPropertiesImpl::GetActions(unsigned trigger)
{
    return guarded("IDocProperties::GetActions", [&]() -> SX::PDF::IPDFActions* {
        PROPS_OP();
        pdf_obj* action = nullptr;
        fzCall([&](fz_context* c) {
            pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
            pdf_obj* aa = pdf_dict_get(c, root, PDF_NAME(AA));
            // Opening is the odd one out: its action stands directly in the catalogue, while the
            // others are in its AA dictionary. An unknown trigger leaves action null, and so does
            // a missing AA.
            switch (trigger) {
            case SX::pdf_event_doc_open: action = pdf_dict_gets(c, root, "OpenAction"); break;
            case SX::pdf_event_doc_close: action = pdf_dict_gets(c, aa, "WC"); break;
            case SX::pdf_event_doc_before_save: action = pdf_dict_gets(c, aa, "WS"); break;
            case SX::pdf_event_doc_after_save: action = pdf_dict_gets(c, aa, "DS"); break;
            case SX::pdf_event_doc_before_print: action = pdf_dict_gets(c, aa, "WP"); break;
            case SX::pdf_event_doc_after_print: action = pdf_dict_gets(c, aa, "DP"); break;
            default: break;
            }
            // Filters out an OpenAction that is a destination array, so the open trigger gives
            // null for it; get_OpenDest covers that form.
            if (!pdf_is_dict(c, action))
                action = nullptr;
        });
        return action ? actionList(m_core, action) : nullptr;
    });
}

SX::IString* DocPropertiesImpl::get_Metadata()
{
    return guarded("IDocProperties::get_Metadata", [&]() -> SX::IString* {
        PROPS_OP();
        fz_buffer* buf = nullptr;
        unsigned char* data = nullptr;
        size_t n = 0;
        fzCall([&](fz_context* c) {
            pdf_obj* md = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(Metadata));
            // Returning here leaves buf and data null and n at 0; the code below then yields empty
            // text, and dropping a null buffer does nothing.
            if (!pdf_is_stream(c, md))
                return;
            // A metadata stream stored in the clear must bypass the key, or decrypting would
            // garble it. That holds only if the stream is typed as Metadata, has no crypt filter
            // of its own and the document's protection says so; in every other case the normal
            // load is right.
            const bool clear = pdf_name_eq(c, pdf_dict_get(c, md, PDF_NAME(Type)), PDF_NAME(Metadata)) && !hasCryptFilter(c, md) &&
                               metadataInTheClear(c, doc);
            buf = clear ? loadWithoutKey(c, doc, pdf_to_num(c, md), false) : pdf_load_stream(c, md);
            n = fz_buffer_storage(c, buf, &data);
        });
        std::wstring text;
        // data points into buf, so the buffer may be dropped only after the text has been copied
        // out. The conversion can throw for lack of memory, hence the drop on both ways out.
        try {
            text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(n)).toStdWString();
        } catch (...) {
            fz_drop_buffer(ctx(), buf);
            throw;
        }
        fz_drop_buffer(ctx(), buf); // dropping never throws
        return newString(text);
    });
}

SX::IString* DocPropertiesImpl::get_BaseURI()
{
    return guarded("IDocProperties::get_BaseURI", [&]() -> SX::IString* {
        PROPS_OP();
        std::wstring text;
        fzCall([&](fz_context* c) {
            pdf_obj* uri = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(URI));
            text = textOf(c, pdf_dict_gets(c, uri, "Base"));
        });
        return newString(text);
    });
}

namespace {

// The information dictionary, borrowed, or null when it is missing or of another type. Readers may
// pass the null on, as MuPDF treats it as an empty dictionary; SetNamedProperty has to check,
// because it writes.
pdf_obj* infoDict(fz_context* c, pdf_document* doc)
{
    pdf_obj* info = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Info));
    return pdf_is_dict(c, info) ? info : nullptr;
}

// Lists the keys whose values are strings, in dictionary order. Entries of other types, such as a
// Trapped name, are left out, so positions here differ from positions in the dictionary.
std::vector<std::wstring> textKeys(fz_context* c, pdf_document* doc)
{
    std::vector<std::wstring> keys;
    pdf_obj* info = infoDict(c, doc);
    const int n = pdf_dict_len(c, info);
    for (int i = 0; i < n; ++i)
        if (pdf_is_string(c, pdf_dict_get_val(c, info, i)))
            keys.push_back(widen(pdf_to_name(c, pdf_dict_get_key(c, info, i))));
    return keys;
}

} // namespace

unsigned DocPropertiesImpl::get_NamedPropertyCount()
{
    return guarded("IDocProperties::get_NamedPropertyCount", [&]() -> unsigned {
        PROPS_OP();
        std::vector<std::wstring> keys;
        fzCall([&](fz_context* c) { keys = textKeys(c, doc); });
        return static_cast<unsigned>(keys.size());
    });
}

SX::IString* DocPropertiesImpl::GetNamedPropertyName(unsigned index)
{
    return guarded("IDocProperties::GetNamedPropertyName", [&]() -> SX::IString* {
        PROPS_OP();
        std::vector<std::wstring> keys;
        // The list is built anew on each call, as in get_NamedPropertyCount. An index therefore
        // holds only until the next change of the information dictionary: removing an entry moves
        // the later ones down.
        fzCall([&](fz_context* c) { keys = textKeys(c, doc); });
        if (index >= keys.size())
            fail(SX::SxErrorOutOfRange, "property index out of range");
        return newString(keys[index]);
    });
}

SX::IString* DocPropertiesImpl::GetNamedProperty(const wchar_t* name)
{
    return guarded("IDocProperties::GetNamedProperty", [&]() -> SX::IString* {
        PROPS_OP();
        const std::string key = toUtf8(name);
        std::wstring value;
        if (!key.empty())
            fzCall([&](fz_context* c) { value = textOf(c, pdf_dict_gets(c, infoDict(c, doc), key.c_str())); });
        return newString(value);
    });
}

void DocPropertiesImpl::SetNamedProperty(const wchar_t* name, const wchar_t* value)
{
    guarded("IDocProperties::SetNamedProperty", [&] {
        const std::string key = toUtf8(name);
        // Refuses an empty name and the characters that would end or open a token in PDF syntax,
        // before the lock is taken or anything is changed.
        if (key.empty() || key.find_first_of(" /()<>[]{}%") != std::string::npos)
            fail(SX::SxErrorInvalidParam, "not a valid entry name");
        PROPS_OP();
        const std::wstring text = value ? std::wstring(value) : std::wstring();
        fzCall([&](fz_context* c) {
            pdf_obj* info = infoDict(c, doc);
            // Null and empty values both delete the entry. With no information dictionary there is
            // nothing to delete, and none is created for it.
            if (text.empty()) {
                if (info)
                    pdf_dict_dels(c, info, key.c_str());
                return;
            }
            if (!info) {
                // MuPDF's metadata setter needs an existing /Info.
                info = pdf_add_new_dict(c, doc, 8);
                // The trailer takes over the new reference; info stays usable below because the
                // trailer now keeps the dictionary alive.
                pdf_dict_put_drop(c, pdf_trailer(c, doc), PDF_NAME(Info), info);
            }
            pdf_dict_puts_drop(c, info, key.c_str(), newText(c, doc, text));
        });
        // Reached only when the edit went through, since an exception from fzCall skips it. A
        // deletion that found nothing still counts as a change.
        m_core.changed();
    });
}

// Shared by the two date getters, which supply the guarded wrapper; the lock is taken here. A
// missing or non-string entry leaves text empty, and parseDate turns that into false.
bool DocPropertiesImpl::date(const char* key, SX::sx_date* out)
{
    if (!out)
        fail(SX::SxErrorInvalidParam, "null date");
    PROPS_OP();
    std::string text;
    fzCall([&](fz_context* c) {
        pdf_obj* v = pdf_dict_gets(c, infoDict(c, doc), key);
        if (pdf_is_string(c, v))
            text.assign(pdf_to_str_buf(c, v), pdf_to_str_len(c, v));
    });
    return parseDate(text.c_str(), out);
}

bool DocPropertiesImpl::GetCreationDate(SX::sx_date* d)
{
    return guarded("IDocProperties::GetCreationDate", [&] { return date("CreationDate", d); });
}

bool DocPropertiesImpl::GetModificationDate(SX::sx_date* d)
{
    return guarded("IDocProperties::GetModificationDate", [&] { return date("ModDate", d); });
}

SX::PDF::IRawProps* DocPropertiesImpl::GetRawProperties(const wchar_t* path, unsigned)
{
    return guarded("IDocProperties::GetRawProperties", [&]() -> SX::PDF::IRawProps* {
        // A null or empty path means the catalogue; any other path is refused instead of being
        // answered with the wrong dictionary.
        if (path && *path)
            fail(SX::SxErrorNotImplemented, "only the catalogue's entries are available");
        PROPS_OP();
        pdf_obj* root = nullptr;
        fzCall([&](fz_context* c) { root = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)); });
        // Passes shared ownership of the core, so the returned object can outlive this one.
        return new RawPropsImpl(m_core.shared_from_this(), root);
    });
}

SX::PDF::IViewerOptions* DocPropertiesImpl::get_ViewerOptions()
{
    return guarded("IDocProperties::get_ViewerOptions", [&]() -> SX::PDF::IViewerOptions* {
        PROPS_OP();
        bool present = false;
        int layout = -1;
        unsigned flags = 0;
        fzCall([&](fz_context* c) {
            pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
            pdf_obj* pl = pdf_dict_gets(c, root, "PageLayout");
            pdf_obj* vp = pdf_dict_gets(c, root, "ViewerPreferences");
            present = pl || vp;
            static const char* layouts[] = {"SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};
            // layout becomes the position in the table, so OneColumn gives 1. It stays -1 when
            // PageLayout is missing or not one of these names. The order of the table is thus part
            // of what callers see.
            for (int i = 0; i < 6; ++i)
                if (pdf_is_name(c, pl) && !strcmp(pdf_to_name(c, pl), layouts[i]))
                    layout = i;
            static const char* keys[] = {"HideToolbar", "HideMenubar", "HideWindowUI", "FitWindow", "CenterWindow", "DisplayDocTitle"};
            // Bit i belongs to keys[i]: HideToolbar and FitWindow both true give 1 + 8 = 9.
            // Reordering the table would change the meaning of the flags.
            for (int i = 0; i < 6; ++i)
                if (pdf_to_bool(c, pdf_dict_gets(c, vp, keys[i])))
                    flags |= 1u << i;
        });
        // Null means that the catalogue has neither entry; a ViewerPreferences with nothing
        // switched on still gives an object, with flags 0.
        return present ? new ViewerOptionsImpl(layout, flags) : nullptr;
    });
}

SX::PDF::IRequirements* DocPropertiesImpl::get_Requirements()
{
    return guarded("IDocProperties::get_Requirements", [&]() -> SX::PDF::IRequirements* {
        PROPS_OP();
        // -1 marks a missing entry and becomes null, whereas an empty array gives an object with
        // count 0. A value that is not an array counts as one requirement.
        int n = -1;
        fzCall([&](fz_context* c) {
            pdf_obj* r = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), "Requirements");
            if (r)
                n = pdf_is_array(c, r) ? pdf_array_len(c, r) : 1;
        });
        return n >= 0 ? new CountImpl(static_cast<unsigned>(n)) : nullptr;
    });
}

SX::PDF::IScripts* DocPropertiesImpl::get_Scripts()
{
    return guarded("IDocProperties::get_Scripts", [&]() -> SX::PDF::IScripts* {
        PROPS_OP();
        // As in get_Requirements, -1 separates a document without a JavaScript name tree (null)
        // from one whose tree is empty (count 0).
        int n = -1;
        fzCall([&](fz_context* c) {
            pdf_obj* names = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(Names));
            pdf_obj* js = pdf_dict_get(c, names, PDF_NAME(JavaScript));
            if (js)
                n = nameTreeCount(c, js, 0);
        });
        return n >= 0 ? new ScriptsImpl(static_cast<unsigned>(n)) : nullptr;
    });
}

bool DocPropertiesImpl::get_Modified()
{
    // Reads a flag of the core and not the PDF, so the mutex alone is enough, as for the save
    // options.
    std::lock_guard<std::recursive_mutex> lock(m_core.mutex);
    return m_core.modified;
}

} // namespace pdfcore
