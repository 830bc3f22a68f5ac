#include "save.h"

#include "properties.h"
#include "savecheck.h"

#include "../annot/form.h"
#include "../core/log.h"
#include "../fonts/fontembed.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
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

void setPasswords(pdf_write_options& opts, const std::string& user, const std::string& owner)
{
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
        opts.do_encrypt = methodFor(s);
        opts.permissions = static_cast<int>(s.permissions | 0xFFFFF0C0u);
        setPasswords(opts, s.userPassword, s.ownerPassword);
        return;
    }
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

// The second /ID part renewed, the first kept (the key of a kept encryption depends on it).
void renewId(fz_context* c, pdf_document* doc)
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
        pdf_array_push_drop(c, arr, pdf_new_string(c, reinterpret_cast<const char*>(fresh), 16));
        pdf_array_push_drop(c, arr, pdf_new_string(c, reinterpret_cast<const char*>(fresh), 16));
    }
}

} // namespace

void saveDocument(DocCore& core, const std::string& path)
{
    if (path.empty() || path[0] != '/')
        fail(SX::SxErrorPathNotFound, "not an absolute path");
    const std::string folder = folderOf(path);
    struct stat st = {};
    if (stat(folder.c_str(), &st) != 0)
        failErrno(errno, "no folder " + folder);
    if (!S_ISDIR(st.st_mode))
        fail(SX::SxErrorPathNotFound, widen(("not a folder: " + folder).c_str()));
    if (access(folder.c_str(), W_OK) != 0)
        failErrno(errno, "cannot write into " + folder);
    struct stat target = {};
    const bool exists = stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        fail(SX::SxErrorAccessDenied, widen(("is a folder: " + path).c_str()));

    pdf_document* doc = core.doc();
    // A document no password opened yet cannot be decrypted: writing it would lose its content.
    if (core.security.encrypted && core.security.needsPassword && !core.security.userOk)
        fail(SX::SxErrorPermDenied, "the document is locked by its password");
    // Field appearances held back while automatic updates were off are written as they are now.
    regeneratePendingAppearances(core);

    pdf_write_options opts = pdf_default_write_options;
    opts.do_incremental = 0;
    // Level 1 only: renumbering would change the open document under held annotations.
    opts.do_garbage = 1;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    opts.do_linear = core.save.linearized ? 1 : 0;
    opts.dont_regenerate_id = 1;
    encryption(core, opts);

    fzCall([&](fz_context* c) {
        if (core.save.autoUpdateID)
            renewId(c, doc);
        if (core.save.autoUpdateMDate) {
            char buf[64] = {};
            pdf_format_date(c, static_cast<int64_t>(time(nullptr)), buf, sizeof buf);
            pdf_obj* info = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Info));
            if (!pdf_is_dict(c, info)) {
                info = pdf_add_new_dict(c, doc, 4);
                pdf_dict_put_drop(c, pdf_trailer(c, doc), PDF_NAME(Info), info);
            }
            pdf_dict_put_drop(c, info, PDF_NAME(ModDate), pdf_new_string(c, buf, strlen(buf)));
        }
    });

    const std::unique_ptr<WritePlan> plan = prepareWrite(core, opts);

    std::string temp = path + ".sx-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        failErrno(errno, "cannot create a file in " + folder);
    temp.assign(name.data());
    FdOutput out;
    out.fd = fd;
    testHook(out);
    int code = 0;
    std::string message;
    {
        fz_context* c = ctx();
        fz_output* output = nullptr;
        FontWriteState fonts;
        fz_var(output);
        fz_var(code);
        fz_try(c)
        {
            output = fz_new_output(c, 65536, &out, outWrite, nullptr, nullptr);
            output->seek = outSeek;
            output->tell = outTell;
            prepareFontsForWrite(c, doc, &fonts);
            pdf_write_document(c, doc, output, &opts);
            fz_close_output(c, output);
        }
        fz_always(c)
        {
            restoreFontsAfterWrite(c, doc, &fonts);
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
        const mode_t mode = exists ? (target.st_mode & 07777) : (0666 & ~[] {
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
    if (!code)
        code = verifyWritten(core, *plan, temp, message);
    if (!code && rename(temp.c_str(), path.c_str()) != 0) {
        code = errnoCode(errno);
        message = std::strerror(errno);
    }
    if (code) {
        unlink(temp.c_str());
        Log::write(Log::Warning, QStringLiteral("save to %1 failed: %2").arg(QString::fromStdString(path), QString::fromStdString(message)));
        fail(code, widen(("cannot save: " + message).c_str()));
    }
    syncFolder(folder);
    if (core.save.autoResetModified) {
        core.modified = false;
        core.contentSaved();
    }
    core.raise(SX::doc_event_post_save);
}

} // namespace pdfcore
