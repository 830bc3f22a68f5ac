#include "savecheck.h"

#include "objstreams.h"
#include "passwords.h"
#include "properties.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <set>
#include <unistd.h>
#include <vector>

namespace pdfcore {

namespace {

// ---- object graph

// A generous bound of the stack one level of MuPDF's recursive marking takes (about 100 bytes
// measured), so that the bound holds in other builds too.
constexpr size_t kBytesPerLevel = 512;
constexpr size_t kStackMargin = 256 << 10;

// How deep the writer may recurse on the calling thread's stack.
int depthBudget()
{
    size_t room = 8u << 20;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0 && low) {
            const char here = 0;
            const char* top = &here;
            if (top > static_cast<const char*>(low))
                room = static_cast<size_t>(top - static_cast<const char*>(low));
        }
        pthread_attr_destroy(&attr);
    }
    return room > kStackMargin ? static_cast<int>(std::min<size_t>((room - kStackMargin) / kBytesPerLevel, 1u << 24)) : 0;
}

// A /Length that refers to anything but a number (the stream itself, a chain back to it, a loop)
// makes the writer put the referred object into the stream's dictionary and recurse into it
// without end. Without the entry the stream is read up to its endstream; the writer writes the
// length anew.
void mendLength(fz_context* c, pdf_obj* stream)
{
    pdf_obj* length = pdf_dict_get(c, stream, PDF_NAME(Length));
    if (pdf_is_indirect(c, length) && !pdf_is_number(c, pdf_resolve_indirect_chain(c, length)))
        pdf_dict_del(c, stream, PDF_NAME(Length));
}

// A /DecodeParms array shorter than the /Filter array it goes with (an empty one is common)
// makes MuPDF's recompression fail half way, after it changed the filters of the live stream.
// Missing parameters are null.
void mendDecodeParms(fz_context* c, pdf_obj* stream)
{
#ifdef PDFCORE_TEST_HOOKS
    // Lets a test see the write that MuPDF fails.
    if (getenv("PDFCORE_TEST_NO_PARMS_MEND"))
        return;
#endif
    pdf_obj* filters = pdf_dict_get(c, stream, PDF_NAME(Filter));
    pdf_obj* parms = pdf_dict_get(c, stream, PDF_NAME(DecodeParms));
    if (!pdf_is_array(c, parms))
        parms = pdf_dict_get(c, stream, PDF_NAME(DP));
    if (!pdf_is_array(c, filters) || !pdf_is_array(c, parms))
        return;
    while (pdf_array_len(c, parms) < pdf_array_len(c, filters))
        pdf_array_push(c, parms, PDF_NULL);
}

// MuPDF's writer puts the value right after a key that is the empty name: "/" and 25 come out
// as the name /25, and the whole dictionary no longer reads. No reader can look such a key up;
// the entry goes.
void mendEmptyKeys(fz_context* c, pdf_obj* dict)
{
    for (int i = pdf_dict_len(c, dict) - 1; i >= 0; --i) {
        pdf_obj* key = pdf_dict_get_key(c, dict, i);
        if (pdf_is_name(c, key) && !*pdf_to_name(c, key))
            pdf_dict_del(c, dict, key);
    }
}

enum WalkResult { WalkDone, WalkTooDeep, WalkCycle };

struct Frame {
    pdf_obj* obj;
    int next;
};

bool nextChild(fz_context* c, Frame& f, pdf_obj** child)
{
    if (pdf_is_dict(c, f.obj)) {
        if (f.next >= pdf_dict_len(c, f.obj))
            return false;
        *child = pdf_dict_get_val(c, f.obj, f.next++);
        return true;
    }
    if (f.next >= pdf_array_len(c, f.obj))
        return false;
    *child = pdf_array_get(c, f.obj, f.next++);
    return true;
}

// Walks what the writer's garbage collection walks, in its order (depth first, entries in order,
// each object once), mending stream lengths, decode parameters and empty keys on the way. Stops at a container nested in itself
// and at nesting deeper than budget.
int walkForWrite(fz_context* c, pdf_document* doc, int budget)
{
    const int count = pdf_xref_len(c, doc);
    unsigned char* seen = nullptr;
    Frame* stack = nullptr;
    int depth = 0;
    int capacity = 64;
    int result = WalkDone;
    fz_var(seen);
    fz_var(stack);
    fz_var(depth);
    fz_var(capacity);
    fz_var(result);
    fz_try(c)
    {
        seen = static_cast<unsigned char*>(fz_calloc(c, static_cast<size_t>(count) + 1, 1));
        stack = static_cast<Frame*>(fz_malloc(c, capacity * sizeof(Frame)));
        // Containers on the path are kept: a repair the walk sets off may drop the cached objects.
        pdf_obj* trailer = pdf_keep_obj(c, pdf_trailer(c, doc));
        mendEmptyKeys(c, trailer);
        pdf_mark_obj(c, trailer);
        stack[depth++] = Frame{trailer, 0};
        while (depth > 0 && result == WalkDone) {
            pdf_obj* child = nullptr;
            if (!nextChild(c, stack[depth - 1], &child)) {
                --depth;
                pdf_unmark_obj(c, stack[depth].obj);
                pdf_drop_obj(c, stack[depth].obj);
                continue;
            }
            bool fresh = true;
            while (fresh && pdf_is_indirect(c, child)) {
                const int num = pdf_to_num(c, child);
                if (num <= 0 || num >= count || seen[num]) {
                    fresh = false;
                } else {
                    seen[num] = 1;
                    if (pdf_obj_num_is_stream(c, doc, num)) {
                        mendLength(c, pdf_resolve_indirect(c, child));
                        mendDecodeParms(c, pdf_resolve_indirect(c, child));
                    }
                    child = pdf_resolve_indirect(c, child);
                }
            }
            if (!fresh || !(pdf_is_dict(c, child) || pdf_is_array(c, child)))
                continue;
            if (depth >= budget) {
                result = WalkTooDeep;
                continue;
            }
            if (depth == capacity) {
                stack = static_cast<Frame*>(fz_realloc(c, stack, 2 * capacity * sizeof(Frame)));
                capacity *= 2;
            }
            if (pdf_is_dict(c, child))
                mendEmptyKeys(c, child);
            // Marked when on the current path already: a direct container inside itself.
            if (pdf_mark_obj(c, child))
                result = WalkCycle;
            else
                stack[depth++] = Frame{pdf_keep_obj(c, child), 0};
        }
    }
    fz_always(c)
    {
        while (depth > 0) {
            --depth;
            pdf_unmark_obj(c, stack[depth].obj);
            pdf_drop_obj(c, stack[depth].obj);
        }
        fz_free(c, stack);
        fz_free(c, seen);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
    return result;
}

// ---- encryption

bool startsWith(fz_context* c, pdf_obj* s, const unsigned char* bytes, int n)
{
    return pdf_is_string(c, s) && static_cast<int>(pdf_to_str_len(c, s)) >= n &&
           std::memcmp(pdf_to_str_buf(c, s), bytes, static_cast<size_t>(n)) == 0;
}

void putBytes(fz_context* c, pdf_obj* dict, pdf_obj* key, const unsigned char* bytes, int n)
{
    pdf_dict_put_string(c, dict, key, reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

// A repair re-reads the /Encrypt dictionary through the document's crypt, which garbles its
// strings; written as it is, the copy opens with no password. The crypt keeps the values that
// authenticated, so the strings are written from it. Perms is not kept and is computed anew.
void mendEncryptStrings(fz_context* c, pdf_document* doc, const unsigned char salt[4])
{
    pdf_crypt* crypt = doc->crypt;
    pdf_obj* enc = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
    if (!crypt || !pdf_is_dict(c, enc))
        return;
    const int revision = pdf_crypt_revision(c, crypt);
    const bool aes256 = revision >= 5;
    const int n = aes256 ? 48 : 32;
    const bool intact = startsWith(c, pdf_dict_get(c, enc, PDF_NAME(O)), pdf_crypt_owner_password(c, crypt), n) &&
                        startsWith(c, pdf_dict_get(c, enc, PDF_NAME(U)), pdf_crypt_user_password(c, crypt), n) &&
                        (!aes256 || (startsWith(c, pdf_dict_get(c, enc, PDF_NAME(OE)), pdf_crypt_owner_encryption(c, crypt), 32) &&
                                     startsWith(c, pdf_dict_get(c, enc, PDF_NAME(UE)), pdf_crypt_user_encryption(c, crypt), 32)));
    if (intact)
        return;
    putBytes(c, enc, PDF_NAME(O), pdf_crypt_owner_password(c, crypt), n);
    putBytes(c, enc, PDF_NAME(U), pdf_crypt_user_password(c, crypt), n);
    if (!aes256)
        return;
    putBytes(c, enc, PDF_NAME(OE), pdf_crypt_owner_encryption(c, crypt), 32);
    putBytes(c, enc, PDF_NAME(UE), pdf_crypt_user_encryption(c, crypt), 32);
    unsigned char perms[16];
    makePerms(c, crypt, pdf_crypt_encrypt_metadata(c, crypt), salt, perms);
    putBytes(c, enc, PDF_NAME(Perms), perms, 16);
}

// The writer encrypts streams with the string filter. Where the two differ, the copy's strings
// take the stream filter: the key, and so every password, stays the same; strings in the clear
// are put back so when the copy is written again (plan.clearStrings). Strings read so far were
// decrypted with the document's own filter, and the walk has read every written object. False
// when the protection cannot be written so.
bool matchCryptFilters(fz_context* c, pdf_document* doc, WritePlan& plan)
{
    pdf_obj* trailer = pdf_trailer(c, doc);
    pdf_obj* enc = pdf_dict_get(c, trailer, PDF_NAME(Encrypt));
    if (!pdf_is_dict(c, enc) || pdf_dict_get_int(c, enc, PDF_NAME(V)) < 4)
        return true;
    const CryptMethod streams = cryptFilterMethod(c, enc, PDF_NAME(StmF));
    if (streams == cryptFilterMethod(c, enc, PDF_NAME(StrF)))
        return true;
    // Streams in the clear under encrypted strings: the writer can only encrypt both or neither.
    if (streams == CryptMethod::None)
        return false;
    plan.clearStrings = cryptFilterMethod(c, enc, PDF_NAME(StrF)) == CryptMethod::None;
    plan.encrypt = pdf_keep_obj(c, enc);
    plan.liveStrF = pdf_keep_obj(c, pdf_dict_get(c, enc, PDF_NAME(StrF)));
    pdf_dict_put(c, enc, PDF_NAME(StrF), pdf_dict_get(c, enc, PDF_NAME(StmF)));
    pdf_crypt* fresh = pdf_new_crypt(c, enc, pdf_dict_get(c, trailer, PDF_NAME(ID)));
    plan.liveCrypt = doc->crypt;
    doc->crypt = fresh;
    plan.swapped = true;
    return authenticatePassword(c, doc, plan.password) != 0;
}

// ---- attached files under a crypt filter of their own (/EFF)

// The indirect values of the /EF dictionaries in obj and the direct objects in it.
void collectFileStreams(fz_context* c, pdf_obj* obj, std::set<int>& out, int depth = 0)
{
    if (depth > 32 || pdf_is_indirect(c, obj))
        return;
    if (pdf_is_array(c, obj)) {
        const int n = pdf_array_len(c, obj);
        for (int i = 0; i < n; ++i)
            collectFileStreams(c, pdf_array_get(c, obj, i), out, depth + 1);
        return;
    }
    if (!pdf_is_dict(c, obj))
        return;
    pdf_obj* ef = pdf_dict_get(c, obj, PDF_NAME(EF));
    const int files = pdf_is_dict(c, ef) ? pdf_dict_len(c, ef) : 0;
    for (int i = 0; i < files; ++i) {
        pdf_obj* file = pdf_dict_get_val(c, ef, i);
        if (pdf_is_indirect(c, file))
            out.insert(pdf_to_num(c, file));
    }
    const int n = pdf_dict_len(c, obj);
    for (int i = 0; i < n; ++i)
        collectFileStreams(c, pdf_dict_get_val(c, obj, i), out, depth + 1);
}

// The streams of doc's attached files: typed so, or named by the /EF of an attached file's entry.
std::set<int> attachedFileStreams(fz_context* c, pdf_document* doc)
{
    std::set<int> named;
    const int count = pdf_xref_len(c, doc);
    for (int num = 1; num < count; ++num) {
        pdf_obj* obj = nullptr;
        fz_var(obj);
        fz_try(c)
        {
            obj = pdf_load_object(c, doc, num);
            if (pdf_name_eq(c, pdf_dict_get(c, obj, PDF_NAME(Type)), PDF_NAME(EmbeddedFile)))
                named.insert(num);
            collectFileStreams(c, obj, named);
        }
        fz_always(c)
        {
            pdf_drop_obj(c, obj);
        }
        fz_catch(c)
        {
            // A damaged object names no attached file the writer could keep either.
            if (fz_caught(c) == FZ_ERROR_MEMORY)
                fz_rethrow(c);
        }
    }
    std::set<int> streams;
    for (int num : named) {
        if (num > 0 && num < count && pdf_obj_num_is_stream(c, doc, num))
            streams.insert(num);
    }
    return streams;
}

// Stream num given data (encoded as its filters say) for the write, in the live document;
// recorded in plan to be put back.
void giveForWrite(fz_context* c, pdf_document* doc, int num, fz_buffer* data, WritePlan& plan)
{
    pdf_xref_entry* x = pdf_get_xref_entry(c, doc, num);
    pdf_obj* ref = pdf_new_indirect(c, doc, num, x->gen);
    fz_try(c)
    {
        plan.recoded.push_back({pdf_keep_obj(c, x->obj), pdf_keep_obj(c, pdf_dict_get(c, x->obj, PDF_NAME(Length)))});
        pdf_update_stream(c, doc, ref, data, 1);
    }
    fz_always(c)
    {
        pdf_drop_obj(c, ref);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

// Stream num's data as stored (the streams' filter is /Identity) decrypted through filter, in the
// live document for the write; recorded in plan to be put back.
void decryptAttachedFile(fz_context* c, pdf_document* doc, int num, pdf_obj* filter, WritePlan& plan)
{
    pdf_xref_entry* x = pdf_cache_object(c, doc, num);
    // Given in this session (in the clear already), or decrypted by a filter of its own.
    if (x->stm_buf || hasCryptFilter(c, x->obj))
        return;
    fz_buffer* stored = nullptr;
    fz_stream* in = nullptr;
    fz_stream* plain = nullptr;
    fz_buffer* data = nullptr;
    fz_var(stored);
    fz_var(in);
    fz_var(plain);
    fz_var(data);
    fz_try(c)
    {
        stored = pdf_load_raw_stream_number(c, doc, num);
        in = fz_open_buffer(c, stored);
        plain = pdf_open_crypt_with_filter(c, in, doc->crypt, filter, num, x->gen);
        data = fz_read_all(c, plain, stored->len);
        giveForWrite(c, doc, num, data, plan);
    }
    fz_always(c)
    {
        fz_drop_buffer(c, data);
        fz_drop_stream(c, plain);
        fz_drop_stream(c, in);
        fz_drop_buffer(c, stored);
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

enum AttachedFiles { FilesWritable, FilesLocked, FilesUnwritable };

// MuPDF reads every stream through the streams' filter, attached files too, and writes no /EFF.
// Under streams in the clear it copies attached files as stored, and so keeps a protection of
// them as it is; a new protection, or none, needs their decrypted data, and so the key (a
// password that opens them, keyKnown). Another filter under encrypted streams cannot be written.
int prepareAttachedFiles(fz_context* c, pdf_document* doc, const pdf_write_options& opts, bool keyKnown, WritePlan& plan)
{
    pdf_obj* enc = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
    pdf_obj* filter = pdf_dict_gets(c, enc, "EFF");
    if (!doc->crypt || !pdf_is_dict(c, enc) || pdf_dict_get_int(c, enc, PDF_NAME(V)) < 4 || !pdf_is_name(c, filter))
        return FilesWritable;
    const CryptMethod streams = cryptFilterMethod(c, enc, PDF_NAME(StmF));
    if (cryptFilterNamed(c, enc, filter) == streams)
        return FilesWritable;
    if (streams != CryptMethod::None)
        return FilesUnwritable;
    if (opts.do_encrypt == PDF_ENCRYPT_KEEP)
        return FilesWritable;
    if (!keyKnown)
        return FilesLocked;
    const std::set<int> files = attachedFileStreams(c, doc);
    // Recorded inside MuPDF's error scope: no allocation there.
    plan.recoded.reserve(plan.recoded.size() + files.size());
    for (int num : files)
        decryptAttachedFile(c, doc, num, filter, plan);
    return FilesWritable;
}

// ---- metadata a protection leaves in the clear

// MuPDF reads every stream through the key, metadata the protection leaves in the clear too, and
// so would write it garbled: for the write those streams are given their data as stored. Those
// given in this session, in the clear already, and those under a crypt filter of their own stay.
void readClearMetadata(fz_context* c, pdf_document* doc, WritePlan& plan)
{
    if (!metadataInTheClear(c, doc))
        return;
    std::vector<int> streams;
    const int count = pdf_xref_len(c, doc);
    for (int num = 1; num < count; ++num) {
        pdf_obj* obj = nullptr;
        int metadata = 0;
        fz_var(obj);
        fz_var(metadata);
        fz_try(c)
        {
            if (pdf_obj_num_is_stream(c, doc, num)) {
                obj = pdf_load_object(c, doc, num);
                pdf_xref_entry* x = pdf_get_xref_entry(c, doc, num);
                metadata = pdf_name_eq(c, pdf_dict_get(c, obj, PDF_NAME(Type)), PDF_NAME(Metadata)) && x && !x->stm_buf &&
                           !hasCryptFilter(c, obj);
            }
        }
        fz_always(c)
        {
            pdf_drop_obj(c, obj);
        }
        fz_catch(c)
        {
            // A damaged object is no metadata the writer could keep either.
            if (fz_caught(c) == FZ_ERROR_MEMORY)
                fz_rethrow(c);
            metadata = 0;
        }
        if (metadata)
            streams.push_back(num);
    }
    // Recorded inside MuPDF's error scope: no allocation there.
    plan.recoded.reserve(plan.recoded.size() + streams.size());
    for (int num : streams) {
        fz_buffer* stored = loadWithoutKey(c, doc, num, true);
        fz_try(c)
        {
            giveForWrite(c, doc, num, stored, plan);
        }
        fz_always(c)
        {
            fz_drop_buffer(c, stored);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    }
}

std::string openingPassword(const SecurityState& s)
{
    if (s.mode == SecurityState::New)
        return newRevision6(s) ? saslPrep(s.newUser) : s.newUser;
    return s.filePassword();
}

// ---- reading the copy back

struct WarningCount {
    fz_warning_cb* previous = nullptr;
    void* previousUser = nullptr;
    int count = 0;
};

void countWarning(void* user, const char* message)
{
    auto* w = static_cast<WarningCount*>(user);
    ++w->count;
    if (w->previous)
        w->previous(w->previousUser, message);
}

constexpr size_t kScratch = 64 << 10;

// Streams of doc that fail to decode or decode with warnings (MuPDF warns where it gives up on
// damaged data, e.g. a wrong key).
// A cross-reference stream is read as the file's table, and metadata the protection leaves in the
// clear as it is stored: neither through the key, as MuPDF reads them.
bool readsThroughKey(fz_context* c, pdf_document* doc, int num, bool clearMetadata)
{
    pdf_obj* obj = pdf_load_object(c, doc, num);
    pdf_obj* type = pdf_dict_get(c, obj, PDF_NAME(Type));
    const bool skipped = pdf_name_eq(c, type, PDF_NAME(XRef)) || (clearMetadata && pdf_name_eq(c, type, PDF_NAME(Metadata)));
    pdf_drop_obj(c, obj);
    return !skipped;
}

int badStreams(fz_context* c, pdf_document* doc, const WarningCount& warnings, unsigned char* scratch)
{
    volatile int bad = 0;
    const int count = pdf_xref_len(c, doc);
    const bool clearMetadata = metadataInTheClear(c, doc);
    for (int num = 1; num < count; ++num) {
        fz_stream* stm = nullptr;
        int failed = 0;
        fz_var(stm);
        fz_var(failed);
        fz_flush_warnings(c);
        const int before = warnings.count;
        fz_try(c)
        {
            if (pdf_obj_num_is_stream(c, doc, num) && readsThroughKey(c, doc, num, clearMetadata)) {
                stm = pdf_open_stream_number(c, doc, num);
                while (fz_read(c, stm, scratch, kScratch) > 0) {
                }
            }
        }
        fz_always(c)
        {
            fz_drop_stream(c, stm);
        }
        fz_catch(c)
        {
            if (fz_caught(c) == FZ_ERROR_MEMORY)
                fz_rethrow(c);
            failed = 1;
        }
        fz_flush_warnings(c);
        if (failed || warnings.count != before)
            ++bad;
    }
    return bad;
}

enum CopyResult { CopyGood, CopyUnreadable, CopyRepaired, CopyOpen, CopyPages, CopyStreams };

void damageForTest(const std::string& temp)
{
#ifdef PDFCORE_TEST_HOOKS
    // Flips the first bytes of every stream's data, as a writer that lost the key would.
    if (!getenv("PDFCORE_TEST_SAVE_DAMAGE"))
        return;
    const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    std::vector<char> bytes(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
    if (pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
        const std::string text(bytes.begin(), bytes.end());
        for (size_t at = text.find("stream"); at != std::string::npos; at = text.find("stream", at + 6)) {
            if (at > 0 && text[at - 1] == 'd')
                continue;
            size_t data = at + 6;
            if (data < text.size() && text[data] == '\r')
                ++data;
            if (data < text.size() && text[data] == '\n')
                ++data;
            for (size_t k = data; k < data + 2 && k < bytes.size(); ++k)
                bytes[k] = static_cast<char>(bytes[k] ^ 0x5A);
        }
        (void)!pwrite(fd, bytes.data(), bytes.size(), 0);
    }
    ::close(fd);
#else
    (void)temp;
#endif
}

} // namespace

CryptMethod cryptFilterMethod(fz_context* c, pdf_obj* encrypt, pdf_obj* which)
{
    return cryptFilterNamed(c, encrypt, pdf_dict_get(c, encrypt, which));
}

CryptMethod cryptFilterNamed(fz_context* c, pdf_obj* encrypt, pdf_obj* name)
{
    const int version = pdf_dict_get_int(c, encrypt, PDF_NAME(V));
    if (version < 4)
        return CryptMethod::Rc4;
    if (!pdf_is_name(c, name) || pdf_name_eq(c, name, PDF_NAME(Identity)))
        return CryptMethod::None;
    pdf_obj* method = pdf_dict_get(c, pdf_dict_get(c, pdf_dict_get(c, encrypt, PDF_NAME(CF)), name), PDF_NAME(CFM));
    if (pdf_name_eq(c, method, PDF_NAME(V2)))
        return CryptMethod::Rc4;
    if (pdf_name_eq(c, method, PDF_NAME(AESV2)))
        return CryptMethod::Aes128;
    if (pdf_name_eq(c, method, PDF_NAME(AESV3)))
        return CryptMethod::Aes256;
    return CryptMethod::None;
}

void WritePlan::restore()
{
    if (!swapped && !encrypt && recoded.empty())
        return;
    fz_context* c = ctx();
    // The attached files are read from the file again, as stored. Found by their dictionaries: a
    // linearised write renumbered the document. One not found keeps its data in the clear, which
    // the next change of the protection takes as it is.
    fz_try(c)
    {
        const int count = recoded.empty() ? 0 : pdf_xref_len(c, m_doc);
        for (int num = 1; num < count; ++num) {
            pdf_xref_entry* x = pdf_get_xref_entry(c, m_doc, num);
            if (!x || !x->obj || !x->stm_buf)
                continue;
            for (const Recoded& r : recoded) {
                if (r.dict != x->obj)
                    continue;
                if (r.length)
                    pdf_dict_put(c, x->obj, PDF_NAME(Length), r.length);
                fz_drop_buffer(c, x->stm_buf);
                x->stm_buf = nullptr;
            }
        }
    }
    fz_catch(c)
    {
    }
    for (const Recoded& r : recoded) {
        pdf_drop_obj(c, r.dict);
        pdf_drop_obj(c, r.length);
    }
    recoded.clear();
    fz_try(c)
    {
        if (swapped) {
            pdf_drop_crypt(c, m_doc->crypt);
            m_doc->crypt = liveCrypt;
        }
        if (encrypt) {
            if (liveStrF)
                pdf_dict_put(c, encrypt, PDF_NAME(StrF), liveStrF);
            else
                pdf_dict_del(c, encrypt, PDF_NAME(StrF));
        }
    }
    fz_always(c)
    {
        pdf_drop_obj(c, liveStrF);
        pdf_drop_obj(c, encrypt);
    }
    fz_catch(c)
    {
    }
    swapped = false;
    liveCrypt = nullptr;
    encrypt = nullptr;
    liveStrF = nullptr;
}

std::unique_ptr<WritePlan> prepareWrite(DocCore& core, const pdf_write_options& opts)
{
    pdf_document* doc = core.doc();
    auto plan = std::make_unique<WritePlan>(doc);
    plan->password = openingPassword(core.security);
    const int budget = depthBudget();
    unsigned char salt[4];
    std::random_device random;
    for (unsigned char& b : salt)
        b = static_cast<unsigned char>(random());
    int walk = WalkDone;
    bool writable = true;
    int files = FilesWritable;
    WritePlan& p = *plan;
    fzCall([&](fz_context* c) {
        p.pages = pdf_count_pages(c, doc);
        walk = walkForWrite(c, doc, budget);
        if (walk != WalkDone)
            return;
        // A password given made the live key; the empty one opened the pages only.
        files = prepareAttachedFiles(c, doc, opts, core.security.userKnown || core.security.ownerKnown, p);
        if (files != FilesWritable)
            return;
        readClearMetadata(c, doc, p);
        // Kept, and made anew where the protection can say it (revisions 4 and 6).
        p.clearMetadata = metadataInTheClear(c, doc) && (opts.do_encrypt == PDF_ENCRYPT_KEEP || opts.do_encrypt == PDF_ENCRYPT_AES_128 ||
                                                         opts.do_encrypt == PDF_ENCRYPT_AES_256);
        // Without a crypt the writer writes a trailer without /Encrypt, a dangling one included.
        if (doc->crypt && opts.do_encrypt == PDF_ENCRYPT_KEEP) {
            mendEncryptStrings(c, doc, salt);
            writable = matchCryptFilters(c, doc, p);
        }
        p.verify = opts.do_encrypt != PDF_ENCRYPT_NONE && (opts.do_encrypt != PDF_ENCRYPT_KEEP || doc->crypt);
    });
    if (walk == WalkTooDeep)
        fail(SX::SxErrorNonConform, "the file's objects nest too deeply to be written");
    if (walk == WalkCycle)
        fail(SX::SxErrorNonConform, "an object of the document contains itself");
    if (files == FilesLocked)
        fail(SX::SxErrorDocSecurity, "the attached files are protected by a password that was not given");
    if (!writable || files == FilesUnwritable)
        fail(SX::SxErrorDocSecurity, "this protection's crypt filters cannot be written");
    return plan;
}

int verifyWritten(DocCore& core, WritePlan& plan, const std::string& temp, std::string& message)
{
    plan.restore();
    if (!plan.verify)
        return 0;
    damageForTest(temp);
    int result = CopyGood;
    volatile int bad = 0;
    WarningCount warnings;
    pdf_document* live = core.doc();
    fz_context* c = ctx();
    fz_stream* stm = nullptr;
    pdf_document* copy = nullptr;
    unsigned char* scratch = nullptr;
    fz_var(stm);
    fz_var(copy);
    fz_var(scratch);
    fz_var(result);
    fz_flush_warnings(c);
    warnings.previous = fz_warning_callback(c, &warnings.previousUser);
    fz_set_warning_callback(c, countWarning, &warnings);
    fz_try(c)
    {
        scratch = static_cast<unsigned char*>(fz_malloc(c, kScratch));
        stm = fz_open_file(c, temp.c_str());
        copy = pdf_open_document_with_stream(c, stm);
        const int needs = pdf_needs_password(c, copy);
        if (pdf_was_repaired(c, copy))
            result = CopyRepaired;
        else if (!copy->crypt || (needs && !authenticatePassword(c, copy, plan.password)))
            result = CopyOpen;
        else if (pdf_count_pages(c, copy) != plan.pages)
            result = CopyPages;
        if (result == CopyGood)
            bad = badStreams(c, copy, warnings, scratch);
        // Streams the document itself cannot decode may stay so in the copy.
        if (bad > 0 && bad > badStreams(c, live, warnings, scratch))
            result = CopyStreams;
    }
    fz_always(c)
    {
        fz_flush_warnings(c);
        fz_set_warning_callback(c, warnings.previous, warnings.previousUser);
        pdf_drop_document(c, copy);
        fz_drop_stream(c, stm);
        fz_free(c, scratch);
    }
    fz_catch(c)
    {
        result = fz_caught(c) == FZ_ERROR_MEMORY ? -1 : CopyUnreadable;
        message = fz_caught_message(c);
    }
    switch (result) {
    case CopyGood:
        return 0;
    case -1:
        return SX::SxErrorOutOfMemory;
    case CopyUnreadable:
        message = "the written file does not read back: " + message;
        break;
    case CopyRepaired:
        message = "the written file has a damaged cross-reference table";
        break;
    case CopyOpen:
        message = "the written file does not open with the document's password";
        break;
    case CopyPages:
        message = "the written file has another page count";
        break;
    default:
        message = "the written file has " + std::to_string(bad) + " streams that do not decode";
        break;
    }
    return SX::SxErrorDocSecurity;
}

} // namespace pdfcore
