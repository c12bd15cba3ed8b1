// Host failures reached for real: this binary runs itself again with the
// fault shim preloaded and a scenario named in ZOLT_FAULT_SCENARIO; the child
// reports what its failure handler received, the parent checks that and the
// bytes left on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/file_table.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage/text_output.h"
#include "storage_failures.h"
#include "tests/support/case_names.h"

extern char** environ;

namespace zolt {
namespace {

BookRecord bookFor(int16_t code) {
    BookRecord book;
    book.setCode(code);
    book.setTitle("Libro numero " + std::to_string(code));
    book.setAuthor("Autore " + std::to_string(code * 7));
    book.setClassification("800." + std::to_string(code));
    book.setPublisher("Editrice di prova");
    book.setBorrower(0);
    book.setLoanDate("");
    return book;
}

std::string textPattern() {
    std::string text;
    for (int i = 0; i < 1300; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// ---- the child side -------------------------------------------------------

// Scenarios named with "+note" report the failure's note too, the drive
// written as $DRIVE.
bool reportNotes = false;

[[noreturn]] void reportFailure(int errorNumber, std::source_location, std::string_view note) {
    std::printf("error %d next %d\n", errorNumber, nextFreeFileNumber());
    if (reportNotes) {
        std::string shown(note);
        const std::string drive = std::getenv("ZOLT_DRIVE");
        for (std::size_t at; (at = shown.find(drive)) != std::string::npos;) shown.replace(at, drive.size(), "$DRIVE");
        std::printf("note [%s]\n", shown.c_str());
    }
    closeAllFiles();  // what the fatal error path does next
    std::printf("closed next %d\n", nextFreeFileNumber());
    std::fflush(stdout);
    _exit(3);
}

void readAndReport(int fileNumber, int64_t slot) {
    BookRecord book;
    RecordFile::read(fileNumber, slot, book.data());
    bool whole = book.bytes == bookFor(book.code()).bytes;
    std::printf("read %d %s\n", book.code(), whole ? "whole" : "broken");
}

void writeAndReport(int fileNumber, int16_t code) {
    RecordFile::write(fileNumber, code, bookFor(code).data());
    std::printf("wrote %d\n", code);
}

int runScenario(std::string_view scenario) {
    setStorageFailureHandler(reportFailure);
    if (scenario.ends_with("+note")) {
        reportNotes = true;
        scenario.remove_suffix(5);
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (scenario == "open") {
        RecordFile::open(paths::books, 1);
        std::printf("opened\n");
    } else if (scenario == "read-write") {
        RecordFile::open(paths::books, 1);
        readAndReport(1, 1);
        writeAndReport(1, 2);
    } else if (scenario == "write-read") {
        RecordFile::open(paths::books, 1);
        writeAndReport(1, 2);
        readAndReport(1, 1);
    } else if (scenario == "write4") {
        RecordFile::open(paths::books, 1);
        for (int16_t code = 1; code <= 4; ++code) writeAndReport(1, code);
    } else if (scenario == "scan3") {
        RecordFile::open(paths::books, 1);
        for (int slot = 1; slot <= 3; ++slot) readAndReport(1, slot);
    } else if (scenario == "sync") {
        RecordFile::open(paths::books, 1);
        RecordFile::write(1, 1, bookFor(1).data());
        RecordFile::sync(1);
        std::printf("synced\n");
    } else if (scenario == "text") {
        TextOutputFile::open(paths::booksText, 1);
        const std::string text = textPattern();
        for (std::size_t at = 0; at < text.size(); at += 100) TextOutputFile::write(1, text.substr(at, 100));
        TextOutputFile::close(1);
        std::printf("closed text\n");
    } else if (scenario == "fatal-path") {
        // A failure with a text file and a record file open: the handler's
        // closeAllFiles must leave both right whatever the host does then.
        TextOutputFile::open(paths::usersText, 1);
        TextOutputFile::write(1, "Rossi|Giulia\r\n");
        RecordFile::open(paths::books, 2);
        writeAndReport(2, 1);
        BookRecord book;
        RecordFile::read(2, 0, book.data());
    } else if (scenario == "closed-unsynced") {
        // Written and closed without a sync, written and synced, only read:
        // the end of the program leaves the first two on the disk.
        RecordFile::open(paths::books, 1);
        RecordFile::write(1, 1, bookFor(1).data());
        RecordFile::close(1);
        TextOutputFile::open(paths::booksText, 1);
        TextOutputFile::write(1, "1#Libro\r\n");
        TextOutputFile::close(1);
        RecordFile::open(paths::users, 1);
        RecordFile::write(1, 1, bookFor(2).data());
        RecordFile::sync(1);
        RecordFile::close(1);
        RecordFile::open(paths::legacyBooks, 1);
        readAndReport(1, 1);
        RecordFile::close(1);
        closeAllFiles();
        std::printf("ended\n");
    } else {
        std::printf("unknown scenario\n");
        return 2;
    }
    return 0;
}

// Runs before the tests start: a child does its scenario and ends.
[[maybe_unused]] const bool childRun = [] {
    if (const char* scenario = std::getenv("ZOLT_FAULT_SCENARIO")) {
        std::fflush(stdout);
        _exit(runScenario(scenario));
    }
    return false;
}();

// ---- the parent side ------------------------------------------------------

struct ChildResult {
    int exitStatus = -1;
    std::string output;
};

ChildResult runChild(const std::string& scenario, const std::string& fault, const std::string& drive,
                     const std::string& holdMark = "") {
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("ASAN_OPTIONS=")) {
            asan = std::string(entry) + ":verify_asan_link_order=0";
        } else if (!entry.starts_with("ZOLT_") && !entry.starts_with("LD_PRELOAD=")) {
            env.emplace_back(entry);
        }
    }
    env.push_back(asan);
    env.push_back("LD_PRELOAD=" ZOLT_FAULT_SHIM);
    env.push_back("ZOLT_DRIVE=" + drive);
    env.push_back("ZOLT_FAULT_PATH=" + drive);
    env.push_back("ZOLT_FAULT=" + fault);
    env.push_back("ZOLT_FAULT_SCENARIO=" + scenario);
    if (!holdMark.empty()) env.push_back("ZOLT_FAULT_HOLD_MARK=" + holdMark);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        // Input at its end: a held call goes on at once.
        int none = ::open("/dev/null", O_RDONLY);
        if (none >= 0) ::dup2(none, 0);
        ::dup2(out[1], 1);
        ::execve(self, argv, envp.data());
        _exit(127);
    }
    ::close(out[1]);
    ChildResult result;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void prepareThreeBooks() {
    RecordFile::open(paths::books, 1);
    for (int16_t code = 1; code <= 3; ++code) RecordFile::write(1, code, bookFor(code).data());
    RecordFile::close(1);
}

// The books of slots 1..n are whole on disk.
void expectBooksIntact(const std::string& path, int n) {
    std::vector<uint8_t> bytes = testing::fileBytes(path);
    for (int slot = 1; slot <= n; ++slot) {
        std::size_t start = static_cast<std::size_t>(slot - 1) * 128;
        ASSERT_GE(bytes.size(), start + BookRecord::kSize) << "slot " << slot;
        BookRecord expected = bookFor(static_cast<int16_t>(slot));
        EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(start)))
            << "slot " << slot;
    }
}

std::string failed(int error, int next) {
    return "error " + std::to_string(error) + " next " + std::to_string(next) + "\nclosed next 1\n";
}

struct FaultCase {
    const char* scenario;
    const char* fault;
    bool threeBooks;        // biblio.004 holds books 1..3 before the run
    std::string output;
    const char* file;       // the file whose length is checked
    long long length;
    int intactBooks;        // slots 1..n of biblio.004 hold their whole book
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.scenario << " with \"" << c.fault << '"'; }

// "write4 with pwrite:ENOSPC:3" reads as write4_pwrite_ENOSPC_3.
std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return zolt::test::nameOfCase(std::string(info.param.scenario) + "_" + info.param.fault);
}

class StorageFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StorageFault, ReachesTheHandlerWithItsErrorNumber) {
    const FaultCase& c = GetParam();
    test::StorageDrive drive;
    setStorageFailureHandler(testing::throwingHandler);
    if (c.threeBooks) prepareThreeBooks();

    ChildResult child = runChild(c.scenario, c.fault, drive.root());
    EXPECT_EQ(child.output, c.output);
    EXPECT_EQ(child.exitStatus, c.output.find("error ") != std::string::npos ? 3 : 0);
    EXPECT_EQ(testing::fileSize(drive.path(c.file)), c.length);
    expectBooksIntact(drive.path("biblio.004"), c.intactBooks);
    for (const auto& entry : std::filesystem::directory_iterator(drive.root() + "/zolt"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    if (std::string_view(c.file) == "biblio.txt") {
        std::vector<uint8_t> text = testing::fileBytes(drive.path("biblio.txt"));
        EXPECT_EQ(std::string(text.begin(), text.end()), textPattern().substr(0, text.size()));
    }
}

const std::string kRead123 = "read 1 whole\nread 2 whole\nread 3 whole\n";
const std::string kWrote1234 = "wrote 1\nwrote 2\nwrote 3\nwrote 4\n";

INSTANTIATE_TEST_SUITE_P(
    Open, StorageFault,
    ::testing::Values(
        FaultCase{"open", "", false, "opened\n", "biblio.004", 0, 0},
        FaultCase{"open", "open:EACCES", true, failed(75, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:EPERM", true, failed(75, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:EROFS", true, failed(70, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:EAGAIN", true, failed(70, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:ETXTBSY", true, failed(70, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:EBUSY", true, failed(70, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:EMFILE", true, failed(67, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:ENFILE", true, failed(67, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:ENAMETOOLONG", true, failed(64, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:EIO", true, failed(57, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:ENOMEM", true, failed(7, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:ELOOP", true, failed(75, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open:ENOENT", true, failed(76, 1), "biblio.004", 368, 3},
        FaultCase{"open", "open.creat:ENOSPC", false, failed(67, 1), "biblio.004", -1, 0},
        FaultCase{"open", "open.creat:EDQUOT", false, failed(67, 1), "biblio.004", -1, 0},
        FaultCase{"open", "open.creat:EROFS", false, failed(70, 1), "biblio.004", -1, 0},
        FaultCase{"open", "open.creat:EACCES", false, failed(75, 1), "biblio.004", -1, 0},
        // A file made is synced into its folder at once, and a refused sync is
        // reported (the empty file stays); opening a file that exists syncs nothing.
        FaultCase{"open", "fsync:EIO:1", false, failed(57, 1), "biblio.004", 0, 0},
        FaultCase{"open", "fsync:EIO", true, "opened\n", "biblio.004", 368, 3}),
    caseName);

// Refused reading and writing: the access granted is kept, the other
// direction fails with the refusal's error.
INSTANTIATE_TEST_SUITE_P(
    Access, StorageFault,
    ::testing::Values(
        FaultCase{"read-write", "open.rw:EACCES,open.wo:EACCES", true, "read 1 whole\n" + failed(75, 2),
                  "biblio.004", 368, 3},
        FaultCase{"read-write", "open.rw:EROFS,open.wo:EROFS", true, "read 1 whole\n" + failed(70, 2),
                  "biblio.004", 368, 3},
        FaultCase{"read-write", "open.rw:EACCES", true, failed(75, 2), "biblio.004", 368, 3},
        FaultCase{"write-read", "open.rw:EACCES", true, "wrote 2\n" + failed(75, 2), "biblio.004", 368, 3},
        FaultCase{"write-read", "open.rw:EPERM,open.wo:EPERM", true, failed(75, 2), "biblio.004", 368, 3}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Write, StorageFault,
    ::testing::Values(
        FaultCase{"write4", "", false, kWrote1234, "biblio.004", 496, 4},
        // Disk full: the file is closed and out of the table, earlier records stay.
        FaultCase{"write4", "pwrite:ENOSPC:3", false, "wrote 1\nwrote 2\n" + failed(61, 1), "biblio.004", 240, 2},
        FaultCase{"write4", "pwrite:EDQUOT:2", false, "wrote 1\n" + failed(61, 1), "biblio.004", 112, 1},
        FaultCase{"write4", "pwrite:EFBIG:1", false, failed(61, 1), "biblio.004", 0, 0},
        FaultCase{"write4", "pwrite:short:3,pwrite:ENOSPC:4+", false, "wrote 1\nwrote 2\n" + failed(61, 1),
                  "biblio.004", 256 + 56, 2},
        // Short writes that make progress are continued; interrupted ones retried.
        FaultCase{"write4", "pwrite:short:2", false, kWrote1234, "biblio.004", 496, 4},
        FaultCase{"write4", "pwrite:EINTR:1,pwrite:EINTR:3", false, kWrote1234, "biblio.004", 496, 4},
        FaultCase{"write4", "pwrite:EIO:2", false, "wrote 1\n" + failed(57, 2), "biblio.004", 112, 1},
        FaultCase{"write4", "pwrite:EAGAIN:1", false, failed(70, 2), "biblio.004", 0, 0},
        FaultCase{"write4", "pwrite:EROFS:1", false, failed(70, 2), "biblio.004", 0, 0},
        FaultCase{"write4", "pwrite:EACCES:1", false, failed(75, 2), "biblio.004", 0, 0},
        FaultCase{"write4", "pwrite:EINVAL:1", false, failed(63, 2), "biblio.004", 0, 0}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Read, StorageFault,
    ::testing::Values(
        FaultCase{"scan3", "", true, kRead123, "biblio.004", 368, 3},
        FaultCase{"scan3", "pread:short:1,pread:short:4", true, kRead123, "biblio.004", 368, 3},
        FaultCase{"scan3", "pread:EINTR:2", true, kRead123, "biblio.004", 368, 3},
        FaultCase{"scan3", "pread:EIO:2", true, "read 1 whole\n" + failed(57, 2), "biblio.004", 368, 3},
        FaultCase{"scan3", "pread:EAGAIN:3", true, "read 1 whole\nread 2 whole\n" + failed(70, 2),
                  "biblio.004", 368, 3}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Sync, StorageFault,
    ::testing::Values(
        FaultCase{"sync", "", false, "synced\n", "biblio.004", 112, 1},
        FaultCase{"sync", "fdatasync:EIO", false, failed(57, 2), "biblio.004", 112, 1},
        FaultCase{"sync", "fdatasync:ENOSPC", false, failed(61, 1), "biblio.004", 112, 1}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Text, StorageFault,
    ::testing::Values(
        FaultCase{"text", "", false, "closed text\n", "biblio.txt", 1300, 0},
        // A text is put in place only when whole: whatever fails on the way
        // (the disk full, a device error, also only at the sync), no text
        // comes of it, and no temporary file stays.
        FaultCase{"text", "write:ENOSPC:2", false, failed(61, 1), "biblio.txt", -1, 0},
        FaultCase{"text", "write:short:1,write:EDQUOT:2", false, failed(61, 1), "biblio.txt", -1, 0},
        FaultCase{"text", "write:EIO:2", false, failed(57, 2), "biblio.txt", -1, 0},
        FaultCase{"text", "write:short:1,write:EIO:2", false, failed(57, 2), "biblio.txt", -1, 0},
        FaultCase{"text", "fsync:EIO", false, failed(57, 1), "biblio.txt", -1, 0},
        FaultCase{"text", "fsync:ENOSPC", false, failed(61, 1), "biblio.txt", -1, 0},
        // The folder's sync after the rename refused: reported, the new text in place.
        FaultCase{"text", "fsync:EIO:2", false, failed(57, 1), "biblio.txt", 1300, 0}),
    caseName);

// A failure with a text file and a record file open: the handler's
// closeAllFiles leaves the record written and drops the unfinished text,
// whatever the host does then.
INSTANTIATE_TEST_SUITE_P(
    FatalPath, StorageFault,
    ::testing::Values(
        FaultCase{"fatal-path", "", false, "wrote 1\n" + failed(63, 3), "utenti.txt", -1, 1},
        FaultCase{"fatal-path", "write:ENOSPC", false, "wrote 1\n" + failed(63, 3), "utenti.txt", -1, 1},
        // The first sync is the folder's as biblio.004 is made; the later ones fail.
        FaultCase{"fatal-path", "fsync:EIO:2+", false, "wrote 1\n" + failed(63, 3), "utenti.txt", -1, 1}),
    caseName);

// The note handed up with a failure names, by its full path, the folder
// looked for or the file refused; other failures have none.
struct NoteCase {
    const char* name;
    const char* scenario;
    const char* fault;
    int error;
    std::string note;
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

const std::string kMissingFolder =
    "cartella dei dati $DRIVE/zolt non trovata: crearla (mkdir -p $DRIVE/zolt) o sceglierne un'altra con "
    "ZOLT_DRIVE (i dati stanno in $ZOLT_DRIVE/zolt/)";
const std::string kBooksInUse = "permesso negato per $DRIVE/zolt/biblio.004: il file \u00e8 in uso da un altro "
                                "programma o il disco \u00e8 protetto in scrittura";
const std::string kBooksRefused = "accesso negato a $DRIVE/zolt/biblio.004: controllare i permessi del file e "
                                  "della sua cartella (ls -l $DRIVE/zolt)";

const NoteCase kNotes[] = {
    {"FolderGoneAtOpen", "open", "open:ENOENT", 76, kMissingFolder},
    {"FolderGoneAtCreate", "text", "open.creat:ENOENT", 76, kMissingFolder},
    {"FileRefused", "open", "open:EACCES", 75, kBooksRefused},
    {"FileLocked", "open", "open:EAGAIN", 70, kBooksInUse},
    {"DiskWriteProtected", "open", "open:EROFS", 70, kBooksInUse},
    {"WriteRefused", "write4", "pwrite:EACCES:1", 75, kBooksRefused},
    {"ReadLocked", "scan3", "pread:EAGAIN:1", 70, kBooksInUse},
    {"ReadAloneGranted", "write-read", "open.rw:EACCES", 75, kBooksRefused},
    {"TextFileWriteProtected", "text", "open.creat:EROFS", 70,
     "permesso negato per $DRIVE/zolt/biblio.txt: il file \u00e8 in uso da un altro programma o il disco \u00e8 "
     "protetto in scrittura"},
    {"DeviceErrorHasNone", "write4", "pwrite:EIO:1", 57, ""},
    {"FullDiskHasNone", "write4", "pwrite:ENOSPC:1", 61, ""},
    {"TooManyFilesHasNone", "open", "open:EMFILE", 67, ""},
};

class FailureNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(FailureNote, NamesTheFolderOrFileByItsFullPath) {
    const NoteCase& c = GetParam();
    test::StorageDrive drive;
    setStorageFailureHandler(testing::throwingHandler);
    prepareThreeBooks();
    ChildResult child = runChild(std::string(c.scenario) + "+note", c.fault, drive.root());
    const std::string head = "error " + std::to_string(c.error) + " ";
    const std::size_t at = child.output.find(head);
    ASSERT_NE(at, std::string::npos) << child.output;
    const std::size_t noteAt = child.output.find("note [", at);
    ASSERT_NE(noteAt, std::string::npos) << child.output;
    EXPECT_EQ(child.output.substr(noteAt, child.output.find('\n', noteAt) - noteAt), "note [" + c.note + "]");
}

INSTANTIATE_TEST_SUITE_P(, FailureNote, ::testing::ValuesIn(kNotes),
                         [](const ::testing::TestParamInfo<NoteCase>& p) { return std::string(p.param.name); });

// A folder that is not there, or a relative ZOLT_DRIVE: the note gives the
// full path of the folder looked for.
TEST(FailureNoteOfAFolder, IsItsFullPathWhateverZoltDriveIs) {
    test::StorageDrive bare(false);
    setStorageFailureHandler(testing::throwingHandler);
    std::string note;
    try {
        RecordFile::open(paths::users, 1);
    } catch (const testing::StorageError& e) {
        EXPECT_EQ(e.number, 76);
        note = e.note;
    }
    EXPECT_TRUE(note.starts_with("cartella dei dati " + bare.root() + "/zolt non trovata")) << note;

    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(bare.root());
    ::setenv("ZOLT_DRIVE", "sub dir", 1);
    try {
        RecordFile::open(paths::users, 1);
    } catch (const testing::StorageError& e) {
        note = e.note;
    }
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(note.starts_with("cartella dei dati " + bare.root() + "/sub dir/zolt non trovata: crearla (mkdir -p '" +
                                 bare.root() + "/sub dir/zolt')"))
        << note;
}

// Every fsync the child makes leaves one byte in the mark file.
TEST(StorageSync, ProgramEndSyncsWhatWasClosedUnsynced) {
    test::StorageDrive drive;
    const std::string mark = drive.root() + "/syncs";
    ChildResult child = runChild("closed-unsynced", "fsync:hold", drive.root(), mark);
    EXPECT_EQ(child.output, "read 0 broken\nended\n");
    EXPECT_EQ(child.exitStatus, 0);
    // The folder as each of the three record files is made; biblio.004 at
    // the end; biblio.txt and its folder when it was put in place;
    // utenti.004 was synced, biblio.dat only read.
    EXPECT_EQ(testing::fileSize(mark), 6);
}

}  // namespace
}  // namespace zolt
