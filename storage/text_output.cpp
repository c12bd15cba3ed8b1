// Text files opened for writing: bytes collected in a 512-byte buffer that
// goes to the file when full and on close.
#include "storage/record_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

#include "storage/open_files.h"
#include "storage/replacement.h"

namespace zolt {

using detail::FileKind;
using detail::OpenFile;
namespace failure = detail::failure;

void TextOutputFile::open(std::string_view path, int fileNumber, std::source_location where) {
    std::string hostPath = detail::checkedOpenPath(path, fileNumber, where);
    // An existing file of that name is replaced, but only once the new one is whole.
    // It may show no more than what it is made from: the record files open now.
    detail::Replacement r = detail::openReplacement(hostPath, detail::sourceModeLimit());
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
