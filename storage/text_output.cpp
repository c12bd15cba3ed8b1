// Text files opened for writing: bytes collected in a 512-byte buffer that
// goes to the file when full and on close.
#include "storage/text_output.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "storage/failure.h"
#include "storage/host_calls.h"
#include "storage/host_errors.h"
#include "storage/open_file.h"
#include "storage/raise.h"
#include "storage/replacement.h"

namespace zolt {

namespace detail {
namespace {

// Writes all the bytes to a text file; a FIFO or device that takes no more
// for now is waited for (see replacement.cpp). A full disk closes the file
// and raises "Disco pieno"; another failure returns its errno, `done`
// telling how many bytes went out.
int writeWhole(int fileNumber, OpenFile& file, const uint8_t* data, std::size_t size,
                      std::size_t& done, std::source_location where) {
    done = 0;
    while (done < size) {
        const ssize_t r = retried([&] { return ::write(file.fd, data + done, size - done); });
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitWritable(file.fd);
            continue;
        }
        if (r == 0 || (r < 0 && hostError::meansDiskFull(errno))) failDiskFull(fileNumber, where);
        if (r < 0) return errno;
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

}  // namespace

void flushText(int fileNumber, OpenFile& file, std::source_location where) {
    std::size_t done = 0;
    if (const int err = writeWhole(fileNumber, file, file.buffer.data(), file.buffered, done, where)) {
        const std::string path = file.path;
        // The file stays open for the fatal path to write out: only the
        // bytes that have not reached it yet, or a part would go twice.
        std::copy(file.buffer.begin() + static_cast<std::ptrdiff_t>(done),
                  file.buffer.begin() + static_cast<std::ptrdiff_t>(file.buffered), file.buffer.begin());
        file.buffered -= done;
        storageFailure(hostError::onTransfer(err), where, path);
    }
    file.buffered = 0;
    file.unsynced = true;
}

void writeTextThrough(int fileNumber, OpenFile& file, std::string_view bytes, std::source_location where) {
    flushText(fileNumber, file, where);
    std::size_t done = 0;
    if (const int err = writeWhole(fileNumber, file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   done, where)) {
        const std::string path = file.path;
        storageFailure(hostError::onTransfer(err), where, path);
    }
    file.unsynced = true;
}

}  // namespace detail

using detail::FileKind;
using detail::OpenFile;
namespace failure = detail::failure;

void TextOutputFile::open(std::string_view path, int fileNumber, std::source_location where) {
    detail::openText(path, fileNumber, false, where);
}

void detail::openText(std::string_view path, int fileNumber, bool wholeOnly, std::source_location where) {
    std::string hostPath = detail::checkedOpenPath(path, fileNumber, where);
    // An existing file of that name is replaced, but only once the new one is whole.
    // It may show no more than what it is made from: the record files open now.
    detail::Replacement r = detail::openReplacement(hostPath, detail::sourceModeLimit(),
                                                    wholeOnly ? detail::InPlace::never : detail::InPlace::whenRefused);
    if (r.refused) detail::failRefusedLink(*r.refused, where);
    if (r.fd < 0) detail::failCreate(r.error, hostPath, where);
    const int fd = r.fd;
    r.fd = -1;
    const int folder = r.folder;
    r.folder = -1;
    OpenFile& file = detail::enterFile(fileNumber, fd, FileKind::text, std::move(hostPath), where);
    file.access = detail::Access::writeOnly;
    file.folderFd = folder;
    file.tempName = std::move(r.tempName);
    file.finalName = std::move(r.finalName);
    file.finalPath = std::move(r.finalPath);
    file.wholeOnly = wholeOnly;
}

void TextOutputFile::write(int fileNumber, std::string_view bytes, std::source_location where) {
    OpenFile* file = detail::findFile(fileNumber);
    if (file == nullptr) storageFailure(failure::badFileNumber, where);
    if (file->kind != FileKind::text) storageFailure(failure::badAccessMode, where);
    while (!bytes.empty()) {
        std::size_t room = file->buffer.size() - file->buffered;
        std::size_t take = std::min(room, bytes.size());
        std::copy_n(bytes.data(), take, file->buffer.data() + file->buffered);
        file->buffered += take;
        bytes.remove_prefix(take);
        if (file->buffered == file->buffer.size()) detail::flushText(fileNumber, *file, where);
    }
}

void TextOutputFile::close(int fileNumber, std::source_location where) {
    detail::closeFile(fileNumber, where);
}

void TextOutputFile::removeLeftovers(std::initializer_list<std::string_view> paths) {
    detail::removeLeftoverTemporaries(paths);
}

}  // namespace zolt
