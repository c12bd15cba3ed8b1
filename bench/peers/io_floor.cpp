// The floor of the export and migration figures: the reads and writes the
// programs make, in a plain loop with nothing else (no records decoded, no
// lines formatted, no screen), and the syncs they make at the end.
//   io_floor export DRIVE BOOKTEXTBYTES USERTEXTBYTES
//       biblio.004 and utenti.004 read slot by slot up to the first code 0
//       (112 and 97 bytes a slot); biblio.txt and utenti.txt written, as
//       long as the programs' text files, in blocks of 512 bytes as they
//       fill, each to a temporary file that is synced, renamed over the
//       text, and its folder synced
//   io_floor migrate DRIVE
//       biblio.dat read 107 bytes a slot, each slot written to biblio.004
//       as 112 bytes at the same slot, up to and with the first code 0;
//       biblio.004 synced
//   io_floor export-bulk ... / migrate-bulk DRIVE
//       the bulk limit: each file read whole in one read, copied once into
//       what is written, written in one write; the same syncs
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr off_t kSlot = 128;

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

int openFile(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) fail(path);
    return fd;
}

// Reads slot n (from 1) as the record files do: bytes past the end are zeros.
void readSlot(int fd, long n, unsigned char* record, std::size_t length) {
    ssize_t r = pread(fd, record, length, (n - 1) * kSlot);
    if (r < 0) fail("pread");
    std::memset(record + r, 0, length - static_cast<std::size_t>(r));
}

bool endOfData(const unsigned char* record) { return record[0] == 0 && record[1] == 0; }

void syncAndClose(int fd) {
    if (fsync(fd) != 0) fail("fsync");
    close(fd);
}

// The text written as the export writes it: to a temporary file, synced,
// renamed over the text, the folder synced.
struct TextOutput {
    std::string folder, name, temporary;
    int fd;
    TextOutput(const std::string& f, const char* text)
        : folder(f), name(f + text), temporary(name + ".tmp-floor"),
          fd(openFile(temporary, O_WRONLY | O_CREAT | O_TRUNC)) {}
    void finish() {
        syncAndClose(fd);
        if (std::rename(temporary.c_str(), name.c_str()) != 0) fail("rename");
        syncAndClose(openFile(folder, O_RDONLY | O_DIRECTORY));
    }
};

long long slotsOf(int fd) {
    struct stat st {};
    fstat(fd, &st);
    return (st.st_size + kSlot - 1) / kSlot + 1;  // the entries and the slot that ends them
}

void exportFile(const std::string& folder, const char* source, std::size_t length, const char* text,
                long long textBytes) {
    int in = openFile(folder + source, O_RDWR);
    TextOutput out(folder, text);
    long long slots = slotsOf(in);
    unsigned char record[128];
    char block[512];
    std::memset(block, 'x', sizeof block);
    long long pending = 0, written = 0;
    for (long n = 1;; ++n) {
        readSlot(in, n, record, length);
        pending += textBytes * n / slots - (written + pending);
        while (pending >= static_cast<long long>(sizeof block)) {
            if (write(out.fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) fail("write");
            pending -= static_cast<long long>(sizeof block);
            written += static_cast<long long>(sizeof block);
        }
        if (endOfData(record)) break;
    }
    if (pending > 0 && write(out.fd, block, static_cast<std::size_t>(pending)) != pending) fail("write");
    close(in);
    out.finish();
}

// The whole file in one read.
std::vector<unsigned char> readWhole(int fd) {
    struct stat st {};
    fstat(fd, &st);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) fail("pread");
    return bytes;
}

void writeWhole(int fd, const std::vector<unsigned char>& bytes) {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("write");
}

void exportBulk(const std::string& folder, const char* source, const char* text, long long textBytes) {
    int in = openFile(folder + source, O_RDWR);
    std::vector<unsigned char> records = readWhole(in);
    close(in);
    std::vector<unsigned char> lines(static_cast<std::size_t>(textBytes));
    for (std::size_t at = 0; at < lines.size(); at += records.size())  // one copy of the records' bytes
        std::memcpy(lines.data() + at, records.data(), std::min(records.size(), lines.size() - at));
    TextOutput out(folder, text);
    writeWhole(out.fd, lines);
    out.finish();
}

void migrate(const std::string& folder) {
    int in = openFile(folder + "biblio.dat", O_RDWR);
    int out = openFile(folder + "biblio.004", O_RDWR | O_CREAT);
    unsigned char record[128] = {};
    for (long n = 1;; ++n) {
        readSlot(in, n, record, 107);
        if (pwrite(out, record, 112, (n - 1) * kSlot) != 112) fail("pwrite");
        if (endOfData(record)) break;
    }
    close(in);
    syncAndClose(out);
}

void migrateBulk(const std::string& folder) {
    int in = openFile(folder + "biblio.dat", O_RDWR);
    std::vector<unsigned char> legacy = readWhole(in);
    close(in);
    std::size_t slots = legacy.size() / kSlot + 1;
    std::vector<unsigned char> books(slots * kSlot);
    for (std::size_t n = 0; n < slots; ++n)  // one copy, slot by slot into place
        std::memcpy(books.data() + n * kSlot, legacy.data() + n * kSlot,
                    std::min<std::size_t>(107, legacy.size() > n * kSlot ? legacy.size() - n * kSlot : 0));
    int out = openFile(folder + "biblio.004", O_RDWR | O_CREAT);
    writeWhole(out, books);
    syncAndClose(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3) {
        std::string folder = std::string(argv[2]) + "/zolt/";
        const std::string_view mode = argv[1];
        if (mode == "export" && argc == 5) {
            exportFile(folder, "biblio.004", 112, "biblio.txt", std::atoll(argv[3]));
            exportFile(folder, "utenti.004", 97, "utenti.txt", std::atoll(argv[4]));
            return 0;
        }
        if (mode == "export-bulk" && argc == 5) {
            exportBulk(folder, "biblio.004", "biblio.txt", std::atoll(argv[3]));
            exportBulk(folder, "utenti.004", "utenti.txt", std::atoll(argv[4]));
            return 0;
        }
        if (mode == "migrate" && argc == 3) {
            migrate(folder);
            return 0;
        }
        if (mode == "migrate-bulk" && argc == 3) {
            migrateBulk(folder);
            return 0;
        }
    }
    std::fputs("usage: io_floor export|export-bulk DRIVE BOOKTEXTBYTES USERTEXTBYTES | io_floor migrate|migrate-bulk DRIVE\n",
               stderr);
    return 2;
}
