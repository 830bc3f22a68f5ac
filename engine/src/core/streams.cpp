/*
 * Carries file and memory bytes between the system, MuPDF and the engine's IStream objects. A
 * FileHandle owns one descriptor, and its readers use pread with a position of their own, so they
 * can share it without moving each other. For MuPDF, FdStreamState backs a stream whose callbacks
 * fill a buffer, seek and clean up, and which may continue from the file into a tail buffer.
 * Failed system calls become engine codes through failErrno, or MuPDF errors inside the MuPDF
 * callbacks.
 */
#include "streams.h"

#include "log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pdfcore {

void notImplemented(const char* operation)
{
    throwSx(SX::SxErrorNotImplemented, L"not implemented in this engine", operation);
}

int errnoCode(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return SX::SxErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return SX::SxErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // past the file-size limit: no more room for the file, as on a full disk
        return SX::SxErrorOutOfSpace;
    case ENOMEM:
        return SX::SxErrorOutOfMemory;
    // Whatever is not listed, such as EIO or EMFILE, ends up as the general system error.
    default:
        return SX::SxErrorSystem;
    }
}

void failErrno(int error, const std::string& what)
{
    fail(errnoCode(error), widen((what + ": " + std::strerror(error)).c_str()));
}

std::string toUtf8(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text).toStdString() : std::string();
}

std::wstring fromUtf8(const char* text)
{
    return widen(text);
}

std::string folderOf(const std::string& path)
{
    // "/docs/a.pdf" gives "/docs"; "/a.pdf" has its slash at 0, where substr would give an empty
    // string, so "/" is returned instead.
    const size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::shared_ptr<FileHandle> FileHandle::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failErrno(errno, "cannot open " + path);
    struct stat st = {};
    // Opening a folder read-only succeeds and only its reads would fail, so it is refused here. No
    // FileHandle owns the descriptor yet, hence the close by hand before fail throws.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(SX::SxErrorAccessDenied, widen(("is a folder: " + path).c_str()));
    }
    return std::shared_ptr<FileHandle>(new FileHandle(fd));
}

namespace {

bool kernelCopyRefused(int error)
{
    // Errors that mean this pair of files cannot be copied in the kernel, for instance two file
    // systems or a missing call. Others, such as ENOSPC, would hit the buffered copy as well and
    // end the copy.
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF;
}

// Every byte of from into to, both at offset 0: a clone where the file system shares blocks,
// else a copy in the kernel, else through a buffer. 0, or the errno of the failure.
int copyBytes(int from, int to)
{
#ifdef PDFCORE_TEST_HOOKS
    if (const char* failure = getenv("PDFCORE_TEST_COPY_FAIL"))
        return atoi(failure);
#endif
    // Any failure of the clone just leads on to the copy below.
    if (ioctl(to, FICLONE, from) == 0)
        return 0;
    // Both offsets are advanced by copy_file_range and carry over to the buffered loop: if the
    // kernel copies 1 GiB and then refuses, pread goes on at 1 GiB. The descriptors' own positions
    // stay unused.
    loff_t in = 0;
    loff_t out = 0;
    for (;;) {
        const ssize_t n = copy_file_range(from, &in, to, &out, size_t(1) << 30, 0);
        // Nothing more to read, which also happens when the file shrank meanwhile; openCopy
        // compares the sizes for that reason.
        if (n == 0)
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && kernelCopyRefused(errno))
            break;
        if (n < 0)
            return errno;
    }
    // What the kernel would not copy goes through a buffer, never the whole file in memory.
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const ssize_t n = pread(from, buffer.data(), buffer.size(), in);
        if (n == 0)
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // pwrite may take fewer bytes than offered, so the rest is offered again from done.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, buffer.data() + done, size_t(n - done), out + done);
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno and would loop forever, so it counts as EIO.
            if (w <= 0)
                return w < 0 ? errno : EIO;
            done += w;
        }
        in += n;
        out += n;
    }
}

// An unnamed file in folder that no other user can read and nobody can link into a folder;
// -1 with errno when the folder or its file system takes none.
int unnamedFile(const std::string& folder)
{
    // Without a name there is nothing to delete: the file vanishes when its descriptor closes. It
    // is opened for both directions because copyBytes writes it and the streams then read it
    // through the same descriptor.
    return ::open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
}

} // namespace

std::shared_ptr<FileHandle> FileHandle::openCopy(const std::string& path)
{
    // Opened first, so a missing or forbidden file throws before any copying. It is the source of
    // the copy and also the fallback result; after a successful copy it closes on return.
    std::shared_ptr<FileHandle> original = open(path);
    QElapsedTimer clock;
    clock.start();
    // The file's own folder first: a clone needs the same file system, and it spares the
    // temporary folder (often memory) a large file.
    const std::string folders[] = {folderOf(path), QDir::tempPath().toStdString()};
    int error = 0;
    for (const std::string& folder : folders) {
        // When the file already lies in the temporary folder, a second attempt there is pointless;
        // error keeps the reason of the first.
        if (&folder != folders && folder == folders[0])
            break;
        const int fd = unnamedFile(folder);
        if (fd < 0) {
            error = errno;
            continue;
        }
        error = copyBytes(original->fd(), fd);
        // A copy that stopped short (the file shrank meanwhile, a file system's fault) is none.
        struct stat copied = {};
        if (error == 0 && (fstat(fd, &copied) != 0 || copied.st_size != original->size()))
            error = EIO;
        if (error == 0) {
            if (Log::enabled(Log::Debug))
                Log::write(Log::Debug, QStringLiteral("open: private copy of %1 bytes in %2 ms")
                                           .arg(original->size())
                                           .arg(clock.elapsed()));
            return std::shared_ptr<FileHandle>(new FileHandle(fd));
        }
        ::close(fd);
    }
    // error holds the reason of the last attempt, which may come from creating the unnamed file or
    // from copying into it.
    Log::write(Log::Warning, QStringLiteral("open: no private copy of %1 (%2): reading the file itself")
                                 .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(error))));
    return original;
}

FileHandle::~FileHandle()
{
    ::close(m_fd);
}

long long FileHandle::size() const
{
    // Asked from the system at each call, so a file that grows or shrinks shows its present size;
    // 0 when fstat fails.
    struct stat st = {};
    return fstat(m_fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

namespace {

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is read into before use
struct FdStreamState {
    std::shared_ptr<FileHandle> file;
    int64_t length = -1;       // bytes of the file read (all when negative), then the tail's
    fz_buffer* tail = nullptr; // kept
    // Offset just after the bytes in buffer, counted over file and tail together.
    int64_t pos = 0;
    unsigned char buffer[65536];
};

int64_t streamSize(const FdStreamState* s)
{
    return s->length < 0 ? s->file->size() : s->length + static_cast<int64_t>(s->tail ? s->tail->len : 0);
}

int fdNext(fz_context* c, fz_stream* stm, size_t)
{
    // One call reads from the file or from the tail, never across the join. With length 100000,
    // the calls give 65536 bytes, then 34464, and the next starts at byte 0 of the tail.
    auto* s = static_cast<FdStreamState*>(stm->state);
    ssize_t n = 0;
    if (s->length < 0 || s->pos < s->length) {
        const size_t want = s->length < 0 ? sizeof s->buffer
                                          : static_cast<size_t>(std::min<int64_t>(sizeof s->buffer, s->length - s->pos));
        do {
            n = pread(s->file->fd(), s->buffer, want, s->pos);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            fz_throw(c, FZ_ERROR_GENERIC, "read error: %s", std::strerror(errno));
    } else if (s->tail && static_cast<size_t>(s->pos - s->length) < s->tail->len) {
        const size_t at = static_cast<size_t>(s->pos - s->length);
        n = static_cast<ssize_t>(std::min(sizeof s->buffer, s->tail->len - at));
        std::memcpy(s->buffer, s->tail->data + at, static_cast<size_t>(n));
    }
    stm->rp = s->buffer;
    stm->wp = s->buffer + n;
    // stm->pos must be the offset of wp, the end of the buffered bytes, not of the next byte to
    // hand out; fdSeek counts on it.
    s->pos += n;
    stm->pos = s->pos;
    // Past the end of the file or the tail n stays 0, which leaves the buffer empty.
    if (n == 0)
        return EOF;
    return *stm->rp++;
}

void fdSeek(fz_context* c, fz_stream* stm, int64_t offset, int whence)
{
    auto* s = static_cast<FdStreamState*>(stm->state);
    int64_t target = offset;
    // The reader stands before the bytes still unread: with pos 65536 and 1000 of them left, the
    // current offset is 64536.
    if (whence == SEEK_CUR)
        target = stm->pos - (stm->wp - stm->rp) + offset;
    else if (whence == SEEK_END)
        target = streamSize(s) + offset;
    if (target < 0)
        fz_throw(c, FZ_ERROR_GENERIC, "cannot seek before the start");
    // Within the bytes read last: no new read (MuPDF seeks before most small reads).
    const int64_t start = s->pos - (stm->wp - s->buffer);
    // If the buffer holds offsets 65536 to 131071, a seek to 70000 only sets rp to buffer + 4464.
    // A target equal to s->pos is outside and takes the path below.
    if (stm->wp > s->buffer && target >= start && target < s->pos) {
        stm->rp = s->buffer + (target - start);
        return;
    }
    s->pos = target;
    stm->pos = target;
    // An empty buffer makes MuPDF call fdNext for the next byte, which then reads at the new pos.
    stm->rp = stm->wp = s->buffer;
}

void fdDrop(fz_context* c, void* state)
{
    auto* s = static_cast<FdStreamState*>(state);
    // Gives back the reference taken in newFdStream; deleting the state releases its share of the
    // file, whose descriptor closes with the last holder.
    fz_drop_buffer(c, s->tail);
    delete s;
}

} // namespace

fz_stream* newFdStream(fz_context* c, const std::shared_ptr<FileHandle>& file)
{
    return newFdStream(c, file, -1, nullptr);
}

fz_stream* newFdStream(fz_context* c, const std::shared_ptr<FileHandle>& file, int64_t length, fz_buffer* tail)
{
    // The nothrow form keeps a C++ exception from passing through MuPDF's C code; the failure is
    // reported with fz_throw instead.
    auto* state = new (std::nothrow) FdStreamState;
    if (!state)
        fz_throw(c, FZ_ERROR_MEMORY, "out of memory");
    state->file = file;
    state->length = length;
    state->tail = fz_keep_buffer(c, tail);
    fz_stream* stm = fz_new_stream(c, state, fdNext, fdDrop);
    stm->seek = fdSeek;
    return stm;
}

std::vector<unsigned char> readAll(SX::IStream* stream)
{
    std::vector<unsigned char> out;
    if (!stream)
        fail(SX::SxErrorInvalidParam, "null stream");
    unsigned char chunk[65536];
    for (;;) {
        const unsigned n = stream->Read(chunk, sizeof chunk);
        // A Read of 0 bytes is taken as the end; a shorter read than asked for is not.
        if (n == 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

std::vector<unsigned char> readWhole(SX::IStream* stream)
{
    // Other kinds of stream have no rewind here, so they are read from where they stand.
    if (auto* file = dynamic_cast<FileReadStream*>(stream))
        file->rewind();
    else if (auto* memory = dynamic_cast<MemoryStream*>(stream))
        memory->rewind();
    return readAll(stream);
}

unsigned FileReadStream::Write(const void*, unsigned)
{
    return guarded("IStream::Write", []() -> unsigned { fail(SX::SxErrorInvalidUse, "read-only stream"); });
}

unsigned FileReadStream::Read(void* data, unsigned length)
{
    return guarded("IStream::Read", [&]() -> unsigned {
        ssize_t n;
        do {
            // Reads at m_pos, not at the descriptor's position, which other streams may share. At
            // the end of the file n is 0 and m_pos stays.
            n = pread(m_file->fd(), data, length, m_pos);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            failErrno(errno, "read error");
        m_pos += n;
        return static_cast<unsigned>(n);
    });
}

unsigned long long FileReadStream::get_Size()
{
    return static_cast<unsigned long long>(m_file->size());
}

FileWriteStream* FileWriteStream::create(const std::string& path)
{
    // An existing file is emptied at once, before the first Write; 0666 is narrowed by the
    // process's umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        failErrno(errno, "cannot create " + path);
    return new FileWriteStream(fd);
}

FileWriteStream::~FileWriteStream()
{
    // A destructor has no caller to report to, so a failed close is only logged. Flush is the call
    // that can report such an error.
    if (::close(m_fd) != 0)
        Log::write(Log::Warning, QStringLiteral("output stream: close failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

unsigned FileWriteStream::Write(const void* data, unsigned length)
{
    return guarded("IStream::Write", [&]() -> unsigned {
        const char* p = static_cast<const char*>(data);
        unsigned done = 0;
        while (done < length) {
            // write may take only part of the block, so the loop goes on from done until all of it
            // is out; m_size grows only after that.
            const ssize_t n = ::write(m_fd, p + done, length - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failErrno(errno, "write error");
            }
            done += static_cast<unsigned>(n);
        }
        m_size += done;
        return done;
    });
}

void FileWriteStream::Flush()
{
    guarded("IStream::Flush", [&] {
        // EINVAL and EROFS come from targets that cannot be synced, such as a pipe, and do not
        // count as a failed flush.
        if (fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
            failErrno(errno, "flush failed");
    });
}

unsigned MemoryStream::Write(const void* data, unsigned length)
{
    return guarded("IStream::Write", [&]() -> unsigned {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto* p = static_cast<const unsigned char*>(data);
        // Appends at the end whatever the read position, so bytes written after a Read are still
        // there for the next one.
        m_bytes.insert(m_bytes.end(), p, p + length);
        return length;
    });
}

unsigned MemoryStream::Read(void* data, unsigned length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_pos never passes the size, since bytes are only added and each read is cut to what is
    // left: 10 bytes stored and 8 read leave 2 for a request of 100.
    const size_t n = std::min<size_t>(length, m_bytes.size() - m_pos);
    if (n)
        std::memcpy(data, m_bytes.data() + m_pos, n);
    m_pos += n;
    return static_cast<unsigned>(n);
}

unsigned long long MemoryStream::get_Size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes.size();
}

} // namespace pdfcore
