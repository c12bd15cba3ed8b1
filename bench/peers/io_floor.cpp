// The floor of the export and migration figures: the reads and writes the
// programs make, in a plain loop with nothing else (no records decoded, no
// lines formatted, no screen).
//   io_floor export DRIVE BOOKTEXTBYTES USERTEXTBYTES
//       biblio.004 and utenti.004 read slot by slot up to the first code 0
//       (112 and 97 bytes a slot); biblio.txt and utenti.txt written, as
//       long as the programs' text files, in blocks of 512 bytes as they fill
//   io_floor migrate DRIVE
//       biblio.dat read 107 bytes a slot, each slot written to biblio.004
//       as 112 bytes at the same slot, up to and with the first code 0
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

void exportFile(const std::string& folder, const char* source, std::size_t length, const char* text,
                long long textBytes) {
    int in = openFile(folder + source, O_RDWR);
    int out = openFile(folder + text, O_WRONLY | O_CREAT | O_TRUNC);
    struct stat st {};
    fstat(in, &st);
    long long slots = (st.st_size + kSlot - 1) / kSlot + 1;  // the entries and the slot that ends them
    unsigned char record[128];
    char block[512];
    std::memset(block, 'x', sizeof block);
    long long pending = 0, written = 0;
    for (long n = 1;; ++n) {
        readSlot(in, n, record, length);
        pending += textBytes * n / slots - (written + pending);
        while (pending >= static_cast<long long>(sizeof block)) {
            if (write(out, block, sizeof block) != static_cast<ssize_t>(sizeof block)) fail("write");
            pending -= static_cast<long long>(sizeof block);
            written += static_cast<long long>(sizeof block);
        }
        if (endOfData(record)) break;
    }
    if (pending > 0 && write(out, block, static_cast<std::size_t>(pending)) != pending) fail("write");
    close(in);
    close(out);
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
    close(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3) {
        std::string folder = std::string(argv[2]) + "/zolt/";
        if (std::strcmp(argv[1], "export") == 0 && argc == 5) {
            exportFile(folder, "biblio.004", 112, "biblio.txt", std::atoll(argv[3]));
            exportFile(folder, "utenti.004", 97, "utenti.txt", std::atoll(argv[4]));
            return 0;
        }
        if (std::strcmp(argv[1], "migrate") == 0 && argc == 3) {
            migrate(folder);
            return 0;
        }
    }
    std::fputs("usage: io_floor export DRIVE BOOKTEXTBYTES USERTEXTBYTES | io_floor migrate DRIVE\n", stderr);
    return 2;
}
