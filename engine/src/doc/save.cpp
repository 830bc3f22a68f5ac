#include "save.h"

#include "objstreams.h"
#include "passwords.h"
#include "reach.h"
#include "savecheck.h"
#include "security.h"

#include "../annot/form.h"
#include "../core/log.h"
#include "../fonts/fontembed.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <fcntl.h>
#include <random>
#include <unordered_set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace pdfcore {

namespace {

struct FdOutput {
    int fd = -1;
    int error = 0;           // errno of the first failed write
    long long written = 0;
    long long failAfter = -1; // test hook: fail once this many bytes were written
    int failErrno = ENOSPC;
};

void outWrite(fz_context* c, void* state, const void* data, size_t n)
{
    auto* o = static_cast<FdOutput*>(state);
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        size_t chunk = n - done;
        if (o->failAfter >= 0) {
            if (o->written >= o->failAfter) {
                o->error = o->failErrno;
                fz_throw(c, FZ_ERROR_GENERIC, "write failed");
            }
            chunk = std::min<size_t>(chunk, static_cast<size_t>(o->failAfter - o->written));
        }
        const ssize_t w = ::write(o->fd, p + done, chunk);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            o->error = errno;
            fz_throw(c, FZ_ERROR_GENERIC, "write failed: %s", std::strerror(errno));
        }
        done += static_cast<size_t>(w);
        o->written += w;
    }
}

void outSeek(fz_context* c, void* state, int64_t offset, int whence)
{
    auto* o = static_cast<FdOutput*>(state);
    if (lseek(o->fd, offset, whence) < 0) {
        o->error = errno;
        fz_throw(c, FZ_ERROR_GENERIC, "seek failed");
    }
}

int64_t outTell(fz_context* c, void* state)
{
    auto* o = static_cast<FdOutput*>(state);
    const off_t pos = lseek(o->fd, 0, SEEK_CUR);
    if (pos < 0) {
        o->error = errno;
        fz_throw(c, FZ_ERROR_GENERIC, "tell failed");
    }
    return pos;
}

void testHook(FdOutput& out)
{
#ifdef PDFCORE_TEST_HOOKS
    // "bytes[:errno]": the write fails once that many bytes were written.
    if (const char* failSetting = getenv("PDFCORE_TEST_WRITE_FAIL")) {
        char* end = nullptr;
        out.failAfter = strtoll(failSetting, &end, 10);
        if (end && *end == ':')
            out.failErrno = atoi(end + 1);
    }
#else
    (void)out;
#endif
}

int methodFor(const SecurityState& s)
{
    if (s.algorithm == SX::encryption_algorithm_aes)
        return s.keyLength == 256 ? PDF_ENCRYPT_AES_256 : PDF_ENCRYPT_AES_128;
    if (s.algorithm == SX::encryption_algorithm_rc4)
        return s.keyLength == 40 ? PDF_ENCRYPT_RC4_40 : PDF_ENCRYPT_RC4_128;
    fail(SX::SxErrorDocSecurity, "no encryption method for this protection");
}

void setPasswords(pdf_write_options& opts, const std::string& user, const std::string& givenOwner)
{
    // Without an owner password the user password stands in for it, as the standard handler asks;
    // an empty one would let anyone in as owner, and so open the file without any password.
    const std::string& owner = givenOwner.empty() ? user : givenOwner;
    if (user.size() > 127 || owner.size() > 127)
        fail(SX::SxErrorDocSecurity, "password too long");
    std::memcpy(opts.upwd_utf8, user.c_str(), user.size() + 1);
    std::memcpy(opts.opwd_utf8, owner.c_str(), owner.size() + 1);
}

void encryption(DocCore& core, pdf_write_options& opts)
{
    const SecurityState& s = core.security;
    switch (s.mode) {
    case SecurityState::None:
        // Keep is MuPDF's default; removal must be said explicitly.
        opts.do_encrypt = PDF_ENCRYPT_NONE;
        return;
    case SecurityState::New:
        opts.do_encrypt = methodFor(s);
        opts.permissions = static_cast<int>(s.permissions | 0xFFFFF0C0u);
        // Revision 6 keys are made from the prepared form, as every reader of it prepares it.
        if (opts.do_encrypt == PDF_ENCRYPT_AES_256)
            setPasswords(opts, saslPrep(s.newUser), saslPrep(s.newOwner));
        else
            setPasswords(opts, s.newUser, s.newOwner);
        return;
    case SecurityState::Keep:
        if (s.fileType != SX::doc_security_password && s.fileType != SX::doc_security_none)
            fail(SX::SxErrorNotImplemented, "this security handler cannot be written");
        if (!s.permissionsChanged) {
            opts.do_encrypt = PDF_ENCRYPT_KEEP;
            return;
        }
        if (!s.userKnown || !s.ownerKnown)
            fail(SX::SxErrorDocSecurity, "both passwords are needed to re-encrypt with new permissions");
        // MuPDF writes no protection of attached files only, and a whole one would lock the pages.
        bool filesOnly = false;
        fzCall([&](fz_context* c) { filesOnly = readsWithoutKey(c, core.doc()); });
        if (filesOnly)
            fail(SX::SxErrorDocSecurity, "the permissions of a protection of attached files only cannot be changed");
        opts.do_encrypt = methodFor(s);
        opts.permissions = static_cast<int>(s.permissions | 0xFFFFF0C0u);
        setPasswords(opts, s.userPassword, s.ownerPassword);
        return;
    }
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

// The second /ID part renewed, the first kept: the key of a kept encryption of revision 2 to 4 was
// made from it. Without one that key was made from an empty first part, and so it is written.
void renewId(fz_context* c, pdf_document* doc, bool keptKey)
{
    pdf_obj* trailer = pdf_trailer(c, doc);
    pdf_obj* id = pdf_dict_get(c, trailer, PDF_NAME(ID));
    unsigned char fresh[16];
    std::random_device rd;
    for (unsigned char& b : fresh)
        b = static_cast<unsigned char>(rd());
    if (pdf_is_array(c, id) && pdf_array_len(c, id) >= 1 && pdf_is_string(c, pdf_array_get(c, id, 0))) {
        pdf_array_put_drop(c, id, 1, pdf_new_string(c, reinterpret_cast<const char*>(fresh), 16));
    } else {
        pdf_obj* arr = pdf_dict_put_array(c, trailer, PDF_NAME(ID), 2);
        pdf_array_push_drop(c, arr, pdf_new_string(c, reinterpret_cast<const char*>(fresh), keptKey ? 0 : 16));
        pdf_array_push_drop(c, arr, pdf_new_string(c, reinterpret_cast<const char*>(fresh), 16));
    }
}

// ---- the document as the save took it: the opened file's bytes followed by an update

// An output that already holds the opened file's bytes (MuPDF reads them back before it appends
// an update) and keeps only what is written after them.
struct UpdateOutput {
    std::shared_ptr<FileHandle> file;
    int64_t base = 0;
    fz_buffer* update = nullptr; // borrowed
    int64_t pos = 0;
};

void updateWrite(fz_context* c, void* state, const void* data, size_t n)
{
    auto* o = static_cast<UpdateOutput*>(state);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (o->pos < o->base) {
        // Bytes of the opened file copied back: they are there already.
        const int64_t skip = std::min<int64_t>(static_cast<int64_t>(n), o->base - o->pos);
        p += skip;
        n -= static_cast<size_t>(skip);
        o->pos += skip;
    }
    if (n == 0)
        return;
    const size_t at = static_cast<size_t>(o->pos - o->base);
    if (at + n > o->update->len) {
        fz_resize_buffer(c, o->update, at + n);
        o->update->len = at + n;
    }
    std::memcpy(o->update->data + at, p, n);
    o->pos += static_cast<int64_t>(n);
}

void updateSeek(fz_context* c, void* state, int64_t offset, int whence)
{
    auto* o = static_cast<UpdateOutput*>(state);
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target = o->pos + offset;
    else if (whence == SEEK_END)
        target = o->base + static_cast<int64_t>(o->update->len) + offset;
    if (target < 0 || target > o->base + static_cast<int64_t>(o->update->len))
        fz_throw(c, FZ_ERROR_GENERIC, "seek out of range");
    o->pos = target;
}

int64_t updateTell(fz_context*, void* state)
{
    return static_cast<UpdateOutput*>(state)->pos;
}

void updateTruncate(fz_context*, void* state)
{
    auto* o = static_cast<UpdateOutput*>(state);
    if (o->pos >= o->base)
        o->update->len = static_cast<size_t>(o->pos - o->base);
}

fz_stream* updateAsStream(fz_context* c, void* state)
{
    auto* o = static_cast<UpdateOutput*>(state);
    return newFdStream(c, o->file, o->base, o->update);
}

// ---- the stages of a save

struct SaveJob {
    std::string path;
    std::string folder;
    bool exists = false;
    struct stat target = {};
    pdf_write_options opts = pdf_default_write_options;
    uint64_t edits = 0;        // the document's edit count when its content was taken
    // The snapshot: the opened file's first `base` bytes and every change since, as an update.
    std::shared_ptr<FileHandle> file;
    int64_t base = 0;
    fz_buffer* update = nullptr;
    int pages = 0;
    // The pages the document had when the save began, -1 when they could not be counted. Loading
    // a damaged object (taking the snapshot, writing) can make MuPDF repair the file, and what the
    // repair finds may be less than the document showed: a file that does not hold them is not
    // written.
    int shown = -1;
    // Whether MuPDF had repaired the file by then.
    bool repaired = false;
    // The file is the opened one's bytes followed by the update.
    bool updateOnly = false;
    bool objectStreams = false;
    // The protection leaves strings in the clear, which MuPDF's writer encrypts: written again.
    bool clearStrings = false;
    // The protection leaves the metadata in the clear, which MuPDF's writer encrypts: written again.
    bool clearMetadata = false;
    // Opens a protected written file for its packing; never logged.
    std::string password;

    SaveJob() = default;
    SaveJob(const SaveJob&) = delete;
    SaveJob& operator=(const SaveJob&) = delete;
    ~SaveJob() { fz_drop_buffer(ctx(), update); }
};

// The target's folder must exist and be writable; the target must not be a folder.
void checkTarget(SaveJob& job)
{
    const std::string& path = job.path;
    if (path.empty() || path[0] != '/')
        fail(SX::SxErrorPathNotFound, "not an absolute path");
    job.folder = folderOf(path);
    struct stat st = {};
    if (stat(job.folder.c_str(), &st) != 0)
        failErrno(errno, "no folder " + job.folder);
    if (!S_ISDIR(st.st_mode))
        fail(SX::SxErrorPathNotFound, widen(("not a folder: " + job.folder).c_str()));
    if (access(job.folder.c_str(), W_OK) != 0)
        failErrno(errno, "cannot write into " + job.folder);
    job.exists = stat(path.c_str(), &job.target) == 0;
    if (job.exists && S_ISDIR(job.target.st_mode))
        fail(SX::SxErrorAccessDenied, widen(("is a folder: " + path).c_str()));
}

// Kids of the page tree that are no dictionary, or refer to objects the file does not hold (a
// damaged file): such a kid is null, no page, and a file written with it would not check clean. True when one was
// dropped; a tree that cannot be walked stays as it is. Throws nothing.
bool dropMissingKids(fz_context* c, pdf_document* doc)
{
    enum { MaxDepth = 64 };
    struct Frame {
        pdf_obj* kids;
        int next;
    } frames[MaxDepth];
    bool dropped = false;
    pdf_mark_bits* seen = nullptr;
    fz_var(dropped);
    fz_var(seen);
    fz_try(c)
    {
        const int size = pdf_xref_len(c, doc);
        seen = pdf_new_mark_bits(c, doc);
        pdf_obj* root = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/Pages");
        int depth = 0;
        if (pdf_is_indirect(c, root) && pdf_is_array(c, pdf_dict_get(c, root, PDF_NAME(Kids)))) {
            (void)pdf_mark_bits_set(c, seen, root);
            frames[depth++] = {pdf_dict_get(c, root, PDF_NAME(Kids)), pdf_array_len(c, pdf_dict_get(c, root, PDF_NAME(Kids)))};
        }
        // Each array from its end, so that a deletion moves no kid still to be looked at.
        while (depth > 0) {
            Frame& f = frames[depth - 1];
            if (--f.next < 0) {
                --depth;
                continue;
            }
            pdf_obj* kid = pdf_array_get(c, f.kids, f.next);
            const int num = pdf_is_indirect(c, kid) ? pdf_to_num(c, kid) : 0;
            const pdf_xref_entry* entry = num > 0 && num < size ? pdf_get_xref_entry_no_null(c, doc, num) : nullptr;
            // The writer loads every object anyway; one that does not load as a dictionary is none.
            if (pdf_is_indirect(c, kid) ? !entry || entry->type == 0 || entry->type == 'f' || !pdf_is_dict(c, kid)
                                        : !pdf_is_dict(c, kid)) {
                pdf_array_delete(c, f.kids, f.next);
                dropped = true;
                continue;
            }
            pdf_obj* kids = pdf_dict_get(c, kid, PDF_NAME(Kids));
            if (depth < MaxDepth && pdf_is_array(c, kids) &&
                pdf_name_eq(c, pdf_dict_get(c, kid, PDF_NAME(Type)), PDF_NAME(Pages)) && !pdf_mark_bits_set(c, seen, kid))
                frames[depth++] = {kids, pdf_array_len(c, kids)};
        }
    }
    fz_always(c)
    {
        pdf_drop_mark_bits(c, seen);
    }
    fz_catch(c)
    {
        // Dropped so far stays dropped: each was a null.
    }
    return dropped;
}

// MuPDF heads a written file with the catalog's /Version whenever there is one, also when it is
// lower than the opened file's header, whose version then counts: a whole write would lower the
// file's version. The catalog is made to name the header's. Inside fzCall.
void keepFileVersion(fz_context* c, pdf_document* doc)
{
    if (pdf_version(c, doc) >= doc->version)
        return;
    char text[32];
    snprintf(text, sizeof text, "%d.%d", doc->version / 10, doc->version % 10);
    pdf_dict_put_name(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root)), PDF_NAME(Version), text);
}

// Under the lock: what the write needs from the live document and its settings; the changes
// every save makes to the document (ID, dates, held-back appearances) go in here.
void prepare(DocCore& core, SaveJob& job)
{
    pdf_document* doc = core.doc();
    // A document no password opened yet cannot be decrypted: writing it would lose its content.
    if (core.security.encrypted && core.security.needsPassword && !core.security.userOk)
        fail(SX::SxErrorPermDenied, "the document is locked by its password");
    // Field appearances held back while automatic updates were off are written as they are now.
    regeneratePendingAppearances(core);

    pdf_write_options& opts = job.opts;
    opts = pdf_default_write_options;
    opts.do_incremental = 0;
    // Level 1 only: renumbering would change the open document under held annotations.
    opts.do_garbage = 1;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    opts.do_linear = core.save.linearized ? 1 : 0;
    job.objectStreams = core.save.objectStreams;
    opts.dont_regenerate_id = 1;
    encryption(core, opts);
    if (opts.do_encrypt == PDF_ENCRYPT_KEEP && doc->crypt) {
        // Of a protection that encrypts attached files only, MuPDF reads the attached files'
        // data as it is in the file, encrypted: recompressed it would no longer decrypt.
        fzCall([&](fz_context* c) {
            if (readsWithoutKey(c, doc))
                opts.do_compress = opts.do_compress_images = opts.do_compress_fonts = 0;
        });
    }

    // Only a damaged tree can have them; an intact one is not walked on every save.
    if ((doc->repair_attempted || core.pagesLost || (core.openPages >= 0 && core.filePages > core.openPages)) && dropMissingKids(ctx(), doc)) {
        ++core.structGen;
        core.dropPageMap();
    }
    fzCall([&](fz_context* c) {
        if (core.pagesRemoved) {
            dropReferencesToRemovedPages(c, doc);
            core.pagesRemoved = false;
        }
        keepFileVersion(c, doc);
        if (core.save.autoUpdateID)
            renewId(c, doc, opts.do_encrypt == PDF_ENCRYPT_KEEP && doc->crypt && pdf_crypt_revision(c, doc->crypt) <= 4);
        if (core.save.autoUpdateMDate) {
            char buf[64] = {};
            pdf_format_date(c, static_cast<int64_t>(time(nullptr)), buf, sizeof buf);
            pdf_obj* info = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Info));
            if (!pdf_is_dict(c, info)) {
                // The new object takes the number after the table's last: a reference past it in
                // a damaged file would come to mean the /Info.
                dropReferencesBeyondXref(c, doc);
                info = pdf_add_new_dict(c, doc, 4);
                pdf_dict_put_drop(c, pdf_trailer(c, doc), PDF_NAME(Info), info);
            }
            pdf_dict_put_drop(c, info, PDF_NAME(ModDate), pdf_new_string(c, buf, strlen(buf)));
        }
    });
}

// Whether the document can be taken as its opened file plus an update, and written from a
// private copy made of them. Not for new documents (no file: everything is in memory), repaired
// files (their xref cannot take an update: the copy would be repaired again, maybe differently),
// files whose sections loop (an update would keep the loop), files whose objects were read past
// what did not parse (an update would keep the unparsable objects),
// encrypted files (the copy would have to be authenticated again) and documents a linearised
// write renumbered: those are written under the lock.
bool snapshotPossible(DocCore& core)
{
#ifdef PDFCORE_TEST_HOOKS
    if (getenv("PDFCORE_TEST_SAVE_LOCKED"))
        return false;
#endif
    pdf_document* doc = core.doc();
    if (!core.file || !doc->file || core.renumbered || core.xrefLoopCut || core.unparsedRead || doc->crypt ||
        doc->journal || doc->local_xref_nesting > 0)
        return false;
    bool ok = false;
    fzCall([&](fz_context* c) {
        ok = !pdf_was_repaired(c, doc) && !pdf_has_unsaved_sigs(c, doc);
    });
    return ok;
}

// Under the lock: every change since open written as an update after the opened file's bytes,
// the fonts prepared for the file as they are for a direct write. False when MuPDF could not
// write the update (the direct write then has its say); throws only when memory runs out.
bool takeSnapshot(DocCore& core, SaveJob& job)
{
    pdf_document* doc = core.doc();
    job.file = core.file;
    job.base = core.file->size();
    UpdateOutput state;
    state.file = job.file;
    state.base = job.base;
    state.pos = job.base;
    int pages = 0;
    fz_buffer* update = nullptr;
    {
        fz_context* c = ctx();
        fz_output* output = nullptr;
        FontWriteState fonts;
        int code = 0;
        const char* message = nullptr;
        fz_var(output);
        fz_var(update);
        fz_var(code);
        fz_var(message);
        fz_try(c)
        {
            update = fz_new_buffer(c, 65536);
            state.update = update;
            output = fz_new_output(c, 0, &state, updateWrite, nullptr, nullptr);
            output->seek = updateSeek;
            output->tell = updateTell;
            output->truncate = updateTruncate;
            output->as_stream = updateAsStream;
            prepareFontsForWrite(c, doc, &fonts);
            pdf_write_snapshot(c, doc, output);
            fz_close_output(c, output);
            pages = pdf_count_pages(c, doc);
        }
        fz_always(c)
        {
            restoreFontsAfterWrite(c, doc, &fonts);
            fz_drop_output(c, output);
        }
        fz_catch(c)
        {
            code = fz_caught(c);
            message = fz_caught_message(c);
            fz_drop_buffer(c, update);
        }
        if (code == FZ_ERROR_MEMORY)
            fail(codeForFzError(code), widen(message));
        if (code) {
            Log::write(Log::Warning, QStringLiteral("no snapshot for the save to %1: %2")
                                         .arg(QString::fromStdString(job.path), QString::fromUtf8(message)));
            return false;
        }
    }
    job.update = update;
    job.pages = pages;
    return true;
}

[[noreturn]] void discardTemp(const SaveJob& job, const std::string& temp, int code, const std::string& message)
{
    unlink(temp.c_str());
    Log::write(Log::Warning, QStringLiteral("save to %1 failed: %2").arg(QString::fromStdString(job.path), QString::fromStdString(message)));
    fail(code, widen(("cannot save: " + message).c_str()));
}

// A new file beside the target, filled by body and synced; its path. On failure nothing is left
// behind. body runs inside the MuPDF error scope of this function.
std::string writeBeside(SaveJob& job, const std::function<void(fz_context*, fz_output*)>& body)
{
    std::string temp = job.path + ".sx-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        failErrno(errno, "cannot create a file in " + job.folder);
    temp.assign(name.data());
    FdOutput out;
    out.fd = fd;
    testHook(out);
    int code = 0;
    std::string message;
    {
        fz_context* c = ctx();
        fz_output* output = nullptr;
        fz_var(output);
        fz_var(code);
        fz_try(c)
        {
            output = fz_new_output(c, 65536, &out, outWrite, nullptr, nullptr);
            output->seek = outSeek;
            output->tell = outTell;
            body(c, output);
            fz_close_output(c, output);
        }
        fz_always(c)
        {
            fz_drop_output(c, output);
        }
        fz_catch(c)
        {
            code = out.error ? errnoCode(out.error) : (fz_caught(c) == FZ_ERROR_MEMORY ? SX::SxErrorOutOfMemory : SX::SxErrorLibrary);
            message = fz_caught_message(c);
        }
    }
    if (!code && fsync(fd) != 0 && errno != EINVAL) {
        code = errnoCode(errno);
        message = std::strerror(errno);
    }
    if (!code) {
        const mode_t mode = job.exists ? (job.target.st_mode & 07777) : (0666 & ~[] {
            const mode_t m = umask(0);
            umask(m);
            return m;
        }());
        fchmod(fd, mode);
    }
    if (::close(fd) != 0 && !code) {
        code = errnoCode(errno);
        message = std::strerror(errno);
    }
    if (code)
        discardTemp(job, temp, code, message);
    return temp;
}

// MuPDF names the protection it writes in the trailer of the document it writes from, and adds its
// dictionary as an object; the document itself stays unprotected. Left there, the next save of it
// would take the plain objects for encrypted ones: put back as it was after every write.
class TrailerProtection {
public:
    TrailerProtection(fz_context* c, pdf_document* doc)
        : m_c(c), m_doc(doc), m_objects(pdf_xref_len(c, doc)),
          m_encrypt(pdf_keep_obj(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt))))
    {
    }
    TrailerProtection(const TrailerProtection&) = delete;
    TrailerProtection& operator=(const TrailerProtection&) = delete;
    ~TrailerProtection() { restore(); }
    // Also called by hand where a MuPDF error would jump over the destructor.
    void restore()
    {
        if (m_done)
            return;
        m_done = true;
        fz_try(m_c)
        {
            pdf_obj* trailer = pdf_trailer(m_c, m_doc);
            pdf_obj* now = pdf_dict_get(m_c, trailer, PDF_NAME(Encrypt));
            if (now != m_encrypt) {
                if (pdf_is_indirect(m_c, now) && pdf_to_num(m_c, now) >= m_objects)
                    pdf_delete_object(m_c, m_doc, pdf_to_num(m_c, now));
                if (m_encrypt)
                    pdf_dict_put(m_c, trailer, PDF_NAME(Encrypt), m_encrypt);
                else
                    pdf_dict_del(m_c, trailer, PDF_NAME(Encrypt));
            }
        }
        fz_always(m_c)
        {
            pdf_drop_obj(m_c, m_encrypt);
        }
        fz_catch(m_c)
        {
            Log::write(Log::Warning, QStringLiteral("the trailer's protection could not be put back: %1")
                                         .arg(QString::fromUtf8(fz_caught_message(m_c))));
        }
    }

private:
    fz_context* m_c;
    pdf_document* m_doc;
    int m_objects;
    pdf_obj* m_encrypt;
    bool m_done = false;
};

// A file this save wrote, opened on its own with the document's password; null when MuPDF cannot
// read it without repairing it or the password does not open it.
pdf_document* openWritten(fz_context* c, const std::string& path, const std::string& password)
{
    pdf_document* doc = nullptr;
    fz_var(doc);
    fz_try(c)
    {
        doc = pdf_open_document(c, path.c_str());
        if (pdf_was_repaired(c, doc) || !opensWith(c, doc, password)) {
            pdf_drop_document(c, doc);
            doc = nullptr;
        }
    }
    fz_catch(c)
    {
        pdf_drop_document(c, doc);
        doc = nullptr;
    }
    return doc;
}

// Whether the packed file reads back as the written one: the same pages, and no repair on the way.
bool readsAsWritten(fz_context* c, const std::string& path, const std::string& password, int pages, int objects)
{
    pdf_document* doc = openWritten(c, path, password);
    if (!doc)
        return false;
    bool same = false;
    fz_var(same);
    fz_try(c)
    {
        same = pdf_count_pages(c, doc) == pages && pdf_xref_len(c, doc) >= objects && !pdf_was_repaired(c, doc);
    }
    fz_always(c)
    {
        pdf_drop_document(c, doc);
    }
    fz_catch(c)
    {
        same = false;
    }
    return same;
}

// MuPDF's writer numbers every free entry one generation above the one it holds, object 0 too:
// from 65535, the highest, to 65536, which readers take for an offset of the free list. For the
// write, object 0 and the free entries already at the highest stand one below it, and so are
// written at 65535: the end of their reuse, as the format says.
class FreeGenerations {
public:
    FreeGenerations(fz_context* c, pdf_document* doc) : m_c(c), m_doc(doc)
    {
        const int count = pdf_xref_len(c, doc);
        for (int num = 0; num < count; ++num) {
            pdf_xref_entry* x = pdf_get_xref_entry(c, doc, num);
            const bool free = x && x->type != 'n' && x->type != 'o';
            if (free && (num == 0 || x->gen >= 65535)) {
                m_held.push_back({num, x->gen});
                x->gen = 65534;
            }
        }
    }
    FreeGenerations(const FreeGenerations&) = delete;
    FreeGenerations& operator=(const FreeGenerations&) = delete;
    ~FreeGenerations() { restore(); }
    // Also called by hand where a MuPDF error would jump over the destructor. By number: the
    // writer may have made the table anew.
    void restore()
    {
        for (const Held& h : m_held) {
            pdf_xref_entry* x = h.num < pdf_xref_len(m_c, m_doc) ? pdf_get_xref_entry(m_c, m_doc, h.num) : nullptr;
            if (x && x->type != 'n' && x->type != 'o')
                x->gen = h.gen;
        }
        // Its memory too: after a MuPDF error the destructor never runs.
        std::vector<Held>().swap(m_held);
    }

private:
    struct Held {
        int num;
        unsigned short gen;
    };
    fz_context* m_c;
    pdf_document* m_doc;
    std::vector<Held> m_held;
};

// The written file once more, with its objects in object streams, when it can be packed and reads back
// the same; otherwise the file as written. A whole write of a file that had object streams would
// otherwise about double its size. MuPDF's write encrypts the strings and the metadata a protection
// leaves in the clear: the file as written is then no copy of the document, and the save fails.
std::string packed(SaveJob& job, const std::string& written)
{
    const auto asWritten = [&job, &written]() -> std::string {
        if (job.clearStrings)
            discardTemp(job, written, SX::SxErrorDocSecurity,
                        "cannot save: the protection's strings in the clear could not be kept so");
        // A protection made anew encrypts the metadata as MuPDF made it; a kept one would say it does not.
        if (job.clearMetadata && job.opts.do_encrypt == PDF_ENCRYPT_KEEP)
            discardTemp(job, written, SX::SxErrorDocSecurity,
                        "cannot save: the protection's metadata in the clear could not be kept so");
        return written;
    };
    if (job.opts.do_linear || (!job.objectStreams && !job.clearStrings && !job.clearMetadata))
        return asWritten();
    fz_context* c = ctx();
    pdf_document* doc = openWritten(c, written, job.password);
    int pages = -1;
    int objects = 0;
    fz_var(pages);
    fz_var(objects);
    if (doc) {
        fz_try(c)
        {
            if (packable(c, doc)) {
                pages = pdf_count_pages(c, doc);
                objects = pdf_xref_len(c, doc);
            }
        }
        fz_catch(c)
        {
            pages = -1;
        }
    }
    std::string out;
    if (pages >= 0) {
        PackOptions options;
        options.pack = job.objectStreams;
        options.clearStrings = job.clearStrings;
        options.clearMetadata = job.clearMetadata;
        // A protection made anew was made with it.
        options.user = job.opts.upwd_utf8;
        try {
            out = writeBeside(job, [doc, &options](fz_context* cc, fz_output* output) { writePacked(cc, doc, output, options); });
        } catch (const EngineError&) {
            // Logged by the write; the plain file stays.
            out.clear();
        }
    }
    pdf_drop_document(c, doc);
    if (out.empty())
        return asWritten();
    if (!readsAsWritten(c, out, job.password, pages, objects)) {
        Log::write(Log::Warning, QStringLiteral("save to %1: the file with object streams did not read back the same; kept as written")
                                     .arg(QString::fromStdString(job.path)));
        unlink(out.c_str());
        return asWritten();
    }
    unlink(written.c_str());
    return out;
}

// The new file beside the target, written from doc. With reopen (a new copy of doc as it was), a
// write that MuPDF fails is tried once more without recompressing streams.
std::string writeTemp(SaveJob& job, pdf_document* doc, bool prepareFonts,
                      const std::function<pdf_document*()>& reopen = nullptr)
{
    const auto writer = [&job, prepareFonts](pdf_document* from) {
        return [&job, from, prepareFonts](fz_context* c, fz_output* output) {
            FontWriteState fonts;
            TrailerProtection protection(c, from);
            FreeGenerations generations(c, from);
            fz_try(c)
            {
                if (prepareFonts)
                    prepareFontsForWrite(c, from, &fonts);
                pdf_write_document(c, from, output, &job.opts);
            }
            fz_always(c)
            {
                if (prepareFonts)
                    restoreFontsAfterWrite(c, from, &fonts);
                generations.restore();
                protection.restore();
            }
            fz_catch(c)
            {
                fz_rethrow(c);
            }
        };
    };
    const bool recompressed = job.opts.do_compress || job.opts.do_compress_images || job.opts.do_compress_fonts;
    try {
        return packed(job, writeBeside(job, writer(doc)));
    } catch (const EngineError& e) {
        // MuPDF's recompression can fail half way on a stream it would copy as it is, after it
        // changed that stream's filters: the plainer write needs the document as it was, a fresh copy.
        if (e.code() != SX::SxErrorLibrary || !recompressed || !reopen)
            throw;
        Log::write(Log::Warning, QStringLiteral("save to %1: recompressing the streams failed (%2); written again without recompression")
                                     .arg(QString::fromStdString(job.path), QString::fromStdWString(e.message())));
    }
    job.opts.do_compress = job.opts.do_compress_images = job.opts.do_compress_fonts = 0;
    pdf_document* again = reopen();
    if (!again)
        fail(SX::SxErrorLibrary, L"cannot save: the document could not be read again");
    struct Drop {
        pdf_document* doc;
        ~Drop() { pdf_drop_document(ctx(), doc); }
    } drop{again};
    return packed(job, writeBeside(job, writer(again)));
}

// ---- an update after the opened file's bytes, when the changes removed nothing

// The references held by obj and the direct objects in it.
void collectRefs(fz_context* c, pdf_obj* obj, std::unordered_set<long long>& out, int depth = 0)
{
    if (!obj || depth > 64)
        return;
    if (pdf_is_indirect(c, obj)) {
        out.insert((static_cast<long long>(pdf_to_num(c, obj)) << 16) | pdf_to_gen(c, obj));
        return;
    }
    if (pdf_is_array(c, obj)) {
        const int n = pdf_array_len(c, obj);
        for (int i = 0; i < n; ++i)
            collectRefs(c, pdf_array_get(c, obj, i), out, depth + 1);
    } else if (pdf_is_dict(c, obj)) {
        const int n = pdf_dict_len(c, obj);
        for (int i = 0; i < n; ++i)
            collectRefs(c, pdf_dict_get_val(c, obj, i), out, depth + 1);
    }
}

// Whether every key of the dictionary before, and of the dictionaries written in it, is still there.
bool keepsKeys(fz_context* c, pdf_obj* before, pdf_obj* now, int depth = 0)
{
    if (depth > 64 || pdf_is_indirect(c, before) || !pdf_is_dict(c, before))
        return true;
    if (pdf_is_indirect(c, now) || !pdf_is_dict(c, now))
        return false;
    const int keys = pdf_dict_len(c, before);
    for (int i = 0; i < keys; ++i) {
        pdf_obj* value = pdf_dict_get(c, now, pdf_dict_get_key(c, before, i));
        if (!value || !keepsKeys(c, pdf_dict_get_val(c, before, i), value, depth + 1))
            return false;
    }
    return true;
}

// The entry of object num in the sections written before the changes since open.
pdf_xref_entry* earlierEntry(pdf_document* doc, int num)
{
    for (int i = doc->num_incremental_sections; i < doc->num_xref_sections; ++i) {
        for (pdf_xref_subsec* sub = doc->xref_sections[i].subsec; sub; sub = sub->next) {
            if (num >= sub->start && num < sub->start + sub->len && sub->table[num - sub->start].type)
                return &sub->table[num - sub->start];
        }
    }
    return nullptr;
}

// Whether every change since open (one section of changes) only adds: no object of the file deleted, no stream of it given
// new data, no reference or key dropped from an object of it. An update written after the file's bytes
// would keep what was dropped readable in them: a removed page or annotation, replaced content.
bool changesOnlyAdd(fz_context* c, pdf_document* doc)
{
    std::unordered_set<long long> before;
    std::unordered_set<long long> after;
    for (pdf_xref_subsec* sub = doc->xref_sections[0].subsec; sub; sub = sub->next) {
        for (int k = 0; k < sub->len; ++k) {
            const pdf_xref_entry& now = sub->table[k];
            if (!now.type)
                continue;
            const pdf_xref_entry* old = earlierEntry(doc, sub->start + k);
            if (!old || old->type == 'f')
                continue; // a new object
            if (now.type == 'f' || !now.obj || !old->obj)
                return false;
            if (pdf_name_eq(c, pdf_dict_get(c, now.obj, PDF_NAME(Type)), PDF_NAME(XRef)))
                continue; // the trailer of a cross-reference stream, written anew anyway
            if (now.stm_buf)
                return false;
            // A key taken out (a flag such as /NeedAppearances) would stay set in the file's bytes.
            if (!keepsKeys(c, old->obj, now.obj))
                return false;
            before.clear();
            after.clear();
            collectRefs(c, old->obj, before);
            collectRefs(c, now.obj, after);
            for (long long ref : before) {
                if (!after.count(ref))
                    return false;
            }
        }
    }
    return true;
}

// Whether this save may be the opened file's bytes followed by the snapshot's update: the same
// protection (none, here: protected files are written whole), nothing removed, no linearisation.
bool updateSuffices(DocCore& core, const SaveJob& job)
{
#ifdef PDFCORE_TEST_HOOKS
    if (getenv("PDFCORE_TEST_SAVE_WHOLE"))
        return false;
#endif
    pdf_document* doc = core.doc();
    // Fonts the engine embeds or subsets are swapped in by the whole write only.
    if (job.opts.do_linear || doc->crypt || core.security.mode != SecurityState::None || hasFontsToPrepare(doc))
        return false;
    bool only = false;
    fzCall([&](fz_context* c) {
        // One section of changes, and no trailer that names a protection the objects are not
        // written with (one just removed).
        if (doc->num_incremental_sections != 1 || pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt)))
            return;
        // Written whole by the caller before anyone reads it: what an update keeps readable in the
        // opened file's bytes never reaches a file of the user's.
        only = core.save.intermediate || changesOnlyAdd(c, doc);
    });
    return only;
}

// The opened file's bytes followed by the snapshot's update, beside the target.
std::string writeUpdate(SaveJob& job)
{
    return writeBeside(job, [&](fz_context* c, fz_output* output) {
        fz_stream* in = newFdStream(c, job.file, job.base, job.update);
        fz_try(c)
        {
            unsigned char buf[65536];
            size_t n;
            while ((n = fz_read(c, in, buf, sizeof buf)) > 0)
                fz_write_data(c, output, buf, n);
        }
        fz_always(c)
        {
            fz_drop_stream(c, in);
        }
        fz_catch(c)
        {
            fz_rethrow(c);
        }
    });
}

// The written file replaces the target.
void replaceTarget(const SaveJob& job, const std::string& temp)
{
    if (rename(temp.c_str(), job.path.c_str()) != 0) {
        const int error = errno;
        discardTemp(job, temp, errnoCode(error), std::strerror(error));
    }
    syncFolder(job.folder);
}

// Writes the whole file from the live document, under the lock; false, nothing written, when
// MuPDF repaired the file on the way.
bool writeLocked(DocCore& core, SaveJob& job, WritePlan& plan)
{
    // MuPDF linearises by renumbering the document it writes: from then on the live document is
    // no longer its file plus an update.
    if (job.opts.do_linear) {
        core.renumbered = true;
        core.shapeless.clear();
        core.dropPageMap();
    }
    struct DropMap {
        DocCore& core;
        bool linear;
        ~DropMap()
        {
            if (linear)
                core.dropPageMap();
        }
    } dropMap{core, job.opts.do_linear != 0};
    job.password = plan.password;
    job.clearStrings = plan.clearStrings;
    job.clearMetadata = plan.clearMetadata;
    const std::string temp = writeTemp(job, core.doc(), true);
    std::string message;
    if (const int code = verifyWritten(core, plan, temp, message))
        discardTemp(job, temp, code, message);
    // A repair on the way may have dropped objects the document still showed: what was written
    // from it is not taken (writeWhole checks what the repair read, and writes again).
    if (!job.repaired && core.doc()->repair_attempted) {
        unlink(temp.c_str());
        return false;
    }
    if (!plan.verify && job.shown >= 0 && !readsAsWritten(ctx(), temp, job.password, job.shown, 0))
        discardTemp(job, temp, SX::SxErrorInvalidFormat, "the file written does not hold the document's pages (the file is damaged)");
    replaceTarget(job, temp);
    return true;
}

// A file whose cross-reference table misses its objects is repaired by MuPDF only when they are
// read, as the preparation or the write reads them all. Saved when the repair read what the
// document showed (its pages, what they and the catalog name): prepared and written again from
// the repaired document; refused when it lost any of it.
void acceptRepair(DocCore& core, SaveJob& job)
{
    checkCountsAfterRepair(core);
    if (core.pagesLost || repairLostObjects(core))
        fail(SX::SxErrorInvalidFormat, "cannot save: the file is damaged: a repair while it was written lost what the document showed");
    job.repaired = true;
    Log::write(Log::Warning, QStringLiteral("the damaged file was repaired while it was saved, with nothing lost: written anew"));
}

// Prepares the whole write and writes it, under the lock (see acceptRepair).
void writeWhole(DocCore& core, SaveJob& job, std::unique_ptr<WritePlan> plan)
{
    for (;;) {
        if (!job.repaired && core.doc()->repair_attempted) {
            plan.reset();
            acceptRepair(core, job);
        }
        if (!plan) {
            prepare(core, job);
            plan = prepareWrite(core, job.opts);
            continue;
        }
        job.edits = core.editGen;
        if (writeLocked(core, job, *plan))
            return;
    }
}

// A private document made of the snapshot; same tells whether it opened as the document it was
// taken from. Throws only when memory runs out.
pdf_document* openSnapshot(const SaveJob& job, bool* same)
{
    pdf_document* copy = nullptr;
    fz_context* c = ctx();
    fz_stream* stm = nullptr;
    int code = 0;
    const char* message = nullptr;
    bool ok = false;
    fz_var(stm);
    fz_var(copy);
    fz_var(ok);
    fz_var(code);
    fz_var(message);
    fz_try(c)
    {
        stm = newFdStream(c, job.file, job.base, job.update);
        copy = pdf_open_document_with_stream(c, stm);
        ok = !pdf_was_repaired(c, copy) && pdf_count_pages(c, copy) == job.pages;
    }
    fz_always(c)
    {
        fz_drop_stream(c, stm);
    }
    fz_catch(c)
    {
        code = fz_caught(c);
        message = fz_caught_message(c);
    }
    if (code == FZ_ERROR_MEMORY) {
        pdf_drop_document(c, copy);
        fail(codeForFzError(code), widen(message));
    }
    *same = ok;
    return copy;
}

// Writes the file from a private document made of the snapshot, without the lock: no other
// thread sees that document. The whole file, or the opened one's bytes and the update. False when
// the copy does not open as the document it was
// taken from (nothing written then).
bool writeSnapshot(SaveJob& job)
{
    bool same = false;
    pdf_document* copy = openSnapshot(job, &same);
    if (!same) {
        if (copy)
            pdf_drop_document(ctx(), copy);
        Log::write(Log::Warning, QStringLiteral("the snapshot of %1 did not open as the document; written under the lock")
                                     .arg(QString::fromStdString(job.path)));
        return false;
    }
    struct Drop {
        pdf_document* doc;
        ~Drop() { pdf_drop_document(ctx(), doc); }
    } drop{copy};
    // The fonts were prepared when the snapshot was taken. When the changes removed nothing the
    // file is the opened one with them appended: its object streams stay, and the write is a copy.
    const auto reopen = [&job]() -> pdf_document* {
        bool again = false;
        pdf_document* fresh = openSnapshot(job, &again);
        if (fresh && !again) {
            pdf_drop_document(ctx(), fresh);
            fresh = nullptr;
        }
        return fresh;
    };
    const std::string temp = job.updateOnly ? writeUpdate(job) : writeTemp(job, copy, false, reopen);
    // The writer loads every object, and a damaged one can make MuPDF repair the copy on the way:
    // the file may then lack objects or pages. The live document has its say then.
    if (copy->repair_attempted || (job.shown >= 0 && !readsAsWritten(ctx(), temp, job.password, job.shown, 0))) {
        unlink(temp.c_str());
        Log::write(Log::Warning, QStringLiteral("the file written from the snapshot of %1 does not hold its pages; written under the lock")
                                     .arg(QString::fromStdString(job.path)));
        return false;
    }
    // Protected copies are written and read back under the lock, never here.
    replaceTarget(job, temp);
    return true;
}

// Under the lock, after the file replaced the target.
void finish(DocCore& core, const SaveJob& job)
{
    // A change made while the file was written is not in it: the document stays modified.
    if (!core.closed && core.save.autoResetModified && core.editGen == job.edits) {
        core.modified = false;
        core.contentSaved();
    }
    core.raise(SX::doc_event_post_save);
}

#ifdef PDFCORE_TEST_HOOKS
void (*snapshotHook)(void*) = nullptr;
void* snapshotHookData = nullptr;
#endif

} // namespace

void saveDocument(DocCore& core, const std::string& path)
{
    // One save of a document at a time: the files they write replace the target in their order.
    std::lock_guard<std::mutex> one(core.saveMutex);
    SaveJob job;
    job.path = path;
    checkTarget(job);
    {
        // Prepared under the lock: settings, the changes every save makes, the snapshot.
        DocLock lock(core);
        checkCountsAfterRepair(core);
        if (core.pagesLost)
            fail(SX::SxErrorInvalidFormat, "cannot save: pages of the damaged file no longer read (the file would lose them)");
        job.repaired = core.doc()->repair_attempted != 0;
        bool catalog = false;
        try {
            fzCall([&](fz_context* c) {
                catalog = pdf_is_dict(c, pdf_dict_get(c, pdf_trailer(c, core.doc()), PDF_NAME(Root)));
                job.shown = pdf_count_pages(c, core.doc());
            });
        } catch (const EngineError&) {
            job.shown = -1;
        }
        // Such a file opens nowhere, and over the user's file it would take everything the file held.
        if (!catalog)
            fail(SX::SxErrorNonConform, "cannot save: the document has no catalog (/Root)");
        if (job.shown <= 0)
            fail(SX::SxErrorNonConform, "cannot save: the document has no page");
        prepare(core, job);
        std::unique_ptr<WritePlan> plan = prepareWrite(core, job.opts);
        // A protected copy is read back against the live document: that needs the lock.
        // Asked again after the snapshot: reading the changed objects may have repaired the file.
        if (plan->verify || !snapshotPossible(core) || !takeSnapshot(core, job) || !snapshotPossible(core)) {
            writeWhole(core, job, std::move(plan));
            finish(core, job);
            return;
        }
        job.edits = core.editGen;
        job.updateOnly = updateSuffices(core, job);
    }
#ifdef PDFCORE_TEST_HOOKS
    if (snapshotHook)
        snapshotHook(snapshotHookData);
#endif
    // Written without it.
    if (writeSnapshot(job)) {
        DocLock lock(core, false);
        finish(core, job);
        return;
    }
    // The snapshot did not hold the document: written from the live one.
    DocLock lock(core);
    prepare(core, job);
    writeWhole(core, job, prepareWrite(core, job.opts));
    finish(core, job);
}

} // namespace pdfcore

#ifdef PDFCORE_TEST_HOOKS
// Called on the saving thread once a snapshot was taken and the document's mutex released, before
// the file is written (null: no hook).
extern "C" SX_API void pdfcoreTestOnSaveSnapshot(void (*hook)(void*), void* data)
{
    pdfcore::snapshotHook = hook;
    pdfcore::snapshotHookData = data;
}
#endif
