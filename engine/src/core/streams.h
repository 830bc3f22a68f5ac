#pragma once
// Files and streams: exact errno-based errors, MuPDF streams over a shared descriptor, and the
// IStream objects of the factory.

#include "context.h"
#include "refobject.h"
#include "stubs.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pdfcore {

// The engine code for a failed system call.
int errnoCode(int error);
[[noreturn]] void failErrno(int error, const std::string& what);

std::string toUtf8(const wchar_t* text);
std::wstring fromUtf8(const char* text);
// The folder part of an absolute path ("/" for a file at the root).
std::string folderOf(const std::string& path);

// A read-only file descriptor shared by every stream over it; closed with the last holder.
class FileHandle {
public:
    // Throws the errno code (3, 5, 0x4001).
    static std::shared_ptr<FileHandle> open(const std::string& path);
    // A private copy of the file's bytes, so that a change another program makes to the file in
    // place never reaches its reader. Throws as open; when no copy can be made, the file itself
    // (with a log line).
    static std::shared_ptr<FileHandle> openCopy(const std::string& path);
    ~FileHandle();
    int fd() const { return m_fd; }
    long long size() const;

private:
    explicit FileHandle(int fd) : m_fd(fd) {}
    int m_fd;
};

// A MuPDF stream reading the file with pread, so several streams can share one descriptor.
// Must be called inside fzCall.
fz_stream* newFdStream(fz_context* c, const std::shared_ptr<FileHandle>& file);
// The file's first length bytes followed by the bytes of tail (kept by the stream).
fz_stream* newFdStream(fz_context* c, const std::shared_ptr<FileHandle>& file, int64_t length, fz_buffer* tail);

// Every remaining byte of an engine stream.
std::vector<unsigned char> readAll(SX::IStream* stream);
// Every byte of an engine stream: this engine's own streams are read from their start.
std::vector<unsigned char> readWhole(SX::IStream* stream);

class FileReadStream final : public RefObject<SX::StubIStream<>> {
public:
    explicit FileReadStream(std::shared_ptr<FileHandle> file) : m_file(std::move(file)) {}
    void rewind() { m_pos = 0; }
    unsigned Write(const void*, unsigned) override;
    unsigned Read(void* data, unsigned length) override;
    unsigned long long get_Size() override;
    void Flush() override {}

private:
    std::shared_ptr<FileHandle> m_file;
    long long m_pos = 0;
};

class FileWriteStream final : public RefObject<SX::StubIStream<>> {
public:
    static FileWriteStream* create(const std::string& path);
    ~FileWriteStream() override;
    unsigned Write(const void* data, unsigned length) override;
    unsigned Read(void*, unsigned) override { return 0; }
    unsigned long long get_Size() override { return m_size; }
    void Flush() override;

private:
    explicit FileWriteStream(int fd) : m_fd(fd) {}
    int m_fd;
    unsigned long long m_size = 0;
};

class MemoryStream final : public RefObject<SX::StubIStream<>> {
public:
    void rewind()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pos = 0;
    }
    unsigned Write(const void* data, unsigned length) override;
    unsigned Read(void* data, unsigned length) override;
    unsigned long long get_Size() override;
    void Flush() override {}

private:
    std::mutex m_mutex;
    std::vector<unsigned char> m_bytes;
    size_t m_pos = 0;
};

} // namespace pdfcore
