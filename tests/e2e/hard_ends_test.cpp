// The hard ways a program can end or be held up: any signal that ends a
// process, a file-size limit, an output nobody reads, a data file that is a
// dangling link or a device, a text file that is a FIFO without a reader,
// standard descriptors closed at the start. Whatever comes, the terminal
// gets its modes back and the end is one a script can see.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"
#include "tests/support/case_names.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

// A program run through the shell, so that the shell can set the stage
// first (a limit, a descriptor closed) and then exec it with the same pid.
Session::Options throughShell(std::string_view program, const TempDrive& drive, std::string_view setup) {
    return {.program = "/bin/sh",
            .args = {"-c", std::string(setup) + "; exec \"$0\"", t::programPath(program)},
            .drive = drive.root()};
}

// ---- every ending signal ---------------------------------------------------

// A program run for a signal test. In a sanitizer build the sanitizer's own
// handlers of SIGSEGV, SIGBUS and SIGFPE would come after the program's and
// end it as a fault report of theirs: here they stay out of the way.
Session::Options forSignals(std::string_view program, const TempDrive& drive) {
    Session::Options options = throughShell(program, drive, "ulimit -c 0");
    const char* inherited = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back("ASAN_OPTIONS", std::string(inherited && *inherited ? std::string(inherited) + ":" : "") +
                                                 "handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
    return options;
}

class FatalSignals : public testing::TestWithParam<int> {};

// No core file is left behind by the test: the limit is 0 for it.
TEST_P(FatalSignals, GiveTheTerminalBackAndEndWithTheSignal) {
    const int sig = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    const std::string books = drive.read("biblio.004");
    Session s(forSignals("zolt04", drive));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.signal(sig);
    EXPECT_EQ(s.waitExit(), 128 + sig);
    t::expectTerminalGivenBack(s);
    EXPECT_TRUE(s.expectRow(1, t::kBookTitle));  // the screen kept
    EXPECT_EQ(drive.read("biblio.004"), books);
}

INSTANTIATE_TEST_SUITE_P(Manager, FatalSignals,
                         testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT),
                         [](const testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

// The export and the migration, at their first prompt.
TEST(FatalSignalsInTheBatchPrograms, GiveTheTerminalBack) {
    for (const char* program : {"tabulo04", "trav0304"}) {
        for (int sig : {SIGSEGV, SIGUSR1}) {
            SCOPED_TRACE(std::string(program) + " " + sigabbrev_np(sig));
            TempDrive drive;
            Session s(forSignals(program, drive));
            ASSERT_TRUE(s.waitForText("?"));
            ASSERT_TRUE(s.settle());
            s.signal(sig);
            EXPECT_EQ(s.waitExit(), 128 + sig);
            t::expectTerminalGivenBack(s);
        }
    }
}

// ---- database files that are not plain files yet, or never ------------------

// The batch input that has each program open the file: zolt04 opens the
// books at its first screen and the borrowers with G; the export and the
// migration open both of their files.
struct OpenedBy {
    const char* program;
    const char* file;
    const char* input;
};
void PrintTo(const OpenedBy& c, std::ostream* out) { *out << c.program << " opening " << c.file; }

std::string openedByName(const testing::TestParamInfo<OpenedBy>& param) {
    return t::nameOfCase(std::string(param.param.program) + "_" + param.param.file);
}

const OpenedBy kOpens[] = {
    {"zolt04", "biblio.004", " "},         {"zolt04", "utenti.004", " g"},
    {"tabulo04", "biblio.004", "1\rSI\r"}, {"tabulo04", "utenti.004", "1\rSI\r"},
    {"trav0304", "biblio.dat", "SI\r"},    {"trav0304", "biblio.004", "SI\r"},
};

class DanglingLink : public testing::TestWithParam<OpenedBy> {};

// A missing file is created at open: through a link that points nowhere yet,
// that is the link's target, as for the text files.
TEST_P(DanglingLink, GetsItsTargetCreated) {
    const OpenedBy& c = GetParam();
    TempDrive drive;
    std::filesystem::create_symlink("nuovo.dat", drive.path(c.file));
    const t::BatchResult run = t::runBatch(c.program, drive.root(), c.input);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find(t::errorText::pathNotFound), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_symlink(drive.path(c.file)));
    EXPECT_TRUE(std::filesystem::is_regular_file(drive.path("nuovo.dat")));
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, DanglingLink, testing::ValuesIn(kOpens), openedByName);

// A link to a device is refused at open, like a folder: a save there would
// be taken and kept nowhere, a read would see whatever the device gives.
struct DeviceCase {
    OpenedBy open;
    const char* device;
};
void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.open.program << " on " << c.device; }

class DeviceAsDatabase : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceAsDatabase, IsRefusedAtOpen) {
    const DeviceCase& c = GetParam();
    TempDrive drive;
    std::filesystem::create_symlink(c.device, drive.path(c.open.file));
    const t::BatchResult run = t::runBatch(c.open.program, drive.root(), c.open.input);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(t::errorText::pathAccess + " nel modulo"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Fine della conversione"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_character_file(c.device));
}

std::vector<DeviceCase> deviceCases() {
    std::vector<DeviceCase> cases;
    for (const OpenedBy& open : kOpens)
        for (const char* device : {"/dev/zero", "/dev/null"}) cases.push_back({open, device});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, DeviceAsDatabase, testing::ValuesIn(deviceCases()),
                         [](const testing::TestParamInfo<DeviceCase>& param) {
                             return openedByName({param.param.open, param.index}) + "_" +
                                    std::string(param.param.device).substr(5);
                         });

// The issue as a librarian meets it: N, S and "s" on a books file that is
// /dev/zero would say t::kSaved and keep nothing; the
// book screen does not even open.
TEST(DeviceAsDatabase, TheBookScreenReportsIt) {
    TempDrive drive;
    std::filesystem::create_symlink("/dev/zero", drive.path("biblio.004"));
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(s.waitForRow(25, t::kPressToStart));
    s.type(" ");
    ASSERT_TRUE(s.waitForText(t::errorText::pathAccess + " nel modulo ZOLT04"));
    EXPECT_FALSE(s.contains(t::kSaved));
    EXPECT_EQ(s.pressUntilExit(), 1);
    t::expectTerminalGivenBack(s);
}

// ---- a text file that is a FIFO ----------------------------------------------

// The export into a FIFO nobody reads yet waits for a reader, and for a
// reader that is slow, and meanwhile the program is still the user's:
// signals, F8 and Ctrl+C end it at once. The books are more than a FIFO
// holds, so a reader that takes nothing holds the export up.
class ExportIntoAFifo : public testing::Test {
protected:
    static constexpr const char* kBooks = "books 20000";

    void SetUp() override {
        t::zoltdata(drive_, kBooks);
        ASSERT_EQ(mkfifo(drive_.path("biblio.txt").c_str(), 0666), 0);
        session_ = std::make_unique<Session>(Session::Options{.program = "tabulo04", .drive = drive_.root()});
        ASSERT_TRUE(t::answer(s(), t::kAskSeparator, "1"));
        ASSERT_TRUE(t::answer(s(), t::kConfirm, "SI"));
        ASSERT_TRUE(s().waitForText(t::kExportStart));
        ASSERT_TRUE(s().settle());
    }
    Session& s() { return *session_; }

    TempDrive drive_;
    std::unique_ptr<Session> session_;
};

class ExportIntoAFifoSignals : public ExportIntoAFifo, public testing::WithParamInterface<int> {};

TEST_P(ExportIntoAFifoSignals, EndAtOnce) {
    s().signal(GetParam());
    EXPECT_EQ(s().waitExit(), 128 + GetParam());
    t::expectTerminalGivenBack(s());
}

INSTANTIATE_TEST_SUITE_P(Ending, ExportIntoAFifoSignals, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

TEST_F(ExportIntoAFifo, F8IsTheEmergencyExit) {
    s().key("F8");
    EXPECT_EQ(s().waitExit(), 0);
    EXPECT_TRUE(s().expectRow(1, t::kExportEmergencyExit));
    t::expectTerminalGivenBack(s());
}

TEST_F(ExportIntoAFifo, CtrlCIsABreak) {
    s().key("Ctrl+C");
    ASSERT_TRUE(s().waitForText(t::kBreak));
    ASSERT_TRUE(s().waitForText(t::kExitRequest));
    EXPECT_EQ(s().pressUntilExit(), 130);
    t::expectTerminalGivenBack(s());
}

// A reader that opens the FIFO and takes nothing: the export waits for it
// with the keyboard and the signals served, blocked in poll(2).
TEST_F(ExportIntoAFifo, AReaderThatTakesNothingHoldsNoEnd) {
    const int reader = open(drive_.path("biblio.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(t::waitForProcess([&] { return t::blockedInPollForever(s().pid()); }, s(), "the export held up"));
    s().signal(SIGTERM);
    EXPECT_EQ(s().waitExit(), 128 + SIGTERM);
    t::expectTerminalGivenBack(s());
    // The next program, held up the same way, leaves by F8.
    close(reader);
    session_.reset();
    ASSERT_EQ(unlink(drive_.path("biblio.txt").c_str()), 0);
    SetUp();
    const int second = open(drive_.path("biblio.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(t::waitForProcess([&] { return t::blockedInPollForever(s().pid()); }, s(), "the export held up"));
    s().key("F8");
    EXPECT_EQ(s().waitExit(), 0);
    EXPECT_TRUE(s().expectRow(1, t::kExportEmergencyExit));
    close(second);
}

// trav0304's backup of biblio.004 into a FIFO nobody reads waits the same way.
TEST(BackupIntoAFifo, EndsAtOnceOnSIGTERM) {
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    t::zoltdata(drive, "legacy 3");
    const std::string books = drive.read("biblio.004");
    ASSERT_EQ(mkfifo(drive.path("biblio.bak").c_str(), 0666), 0);
    Session s({.program = "trav0304", .drive = drive.root()});
    ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
    ASSERT_TRUE(s.settle());
    s.signal(SIGTERM);
    EXPECT_EQ(s.waitExit(), 128 + SIGTERM);
    t::expectTerminalGivenBack(s);
    EXPECT_EQ(drive.read("biblio.004"), books);
}

// Once a reader comes, it gets the whole export, as a plain file would.
TEST_F(ExportIntoAFifo, AReaderGetsTheWholeText) {
    TempDrive reference;
    t::zoltdata(reference, kBooks);
    ASSERT_EQ(t::runBatch("tabulo04", reference.root(), "1\rSI\r").status, 0);
    const int reader = open(drive_.path("biblio.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string text;
    // Until the writer closes its end after the last line; the program's
    // output is taken in meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
        char buffer[4096];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        if (n == 0 && !text.empty()) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the whole export read\n" << s().dump();
        pollfd readable{reader, POLLIN, 0};
        poll(&readable, 1, 5);
        s().pump();
    }
    close(reader);
    EXPECT_EQ(text, reference.read("biblio.txt"));
    EXPECT_EQ(s().waitExit(), 0);
    EXPECT_TRUE(s().contains(t::kConversionDone));
}

// ---- a file-size limit --------------------------------------------------------

// A program under `prlimit --fsize=BYTES`: a write past the limit fails with
// EFBIG instead of the program being killed by SIGXFSZ with the terminal raw.
Session::Options underFileSizeLimit(std::string_view program, const TempDrive& drive, long long bytes) {
    return {.program = "/usr/bin/prlimit",
            .args = {"--fsize=" + std::to_string(bytes), t::programPath(program)},
            .drive = drive.root()};
}

struct LimitCase {
    const char* name;
    const char* program;
    std::vector<std::string> data;  // zoltdata arguments
    const char* input;
    const char* programField;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name << " over a file-size limit"; }

class FileSizeLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, IsAFullDisk) {
    const LimitCase& c = GetParam();
    TempDrive drive;
    for (const std::string& data : c.data) t::zoltdata(drive, data);
    std::map<std::string, std::string> before;
    for (const std::string& name : drive.names()) before[name] = drive.read(name);
    const t::BatchResult run = t::runBatch(underFileSizeLimit(c.program, drive, 4096), c.input);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(t::errorText::diskFull + " nel modulo " + c.programField), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Fine della conversione"), std::string::npos) << run.out;
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
    // What was there before is as it was (the migration's new book file
    // aside, which holds the records written up to the limit).
    for (const auto& [name, bytes] : before) EXPECT_EQ(drive.read(name), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(
    BatchPrograms, FileSizeLimit,
    testing::Values(LimitCase{"Export", "tabulo04", {"books 1000"}, "1\rSI\r", "TABULO04"},
                    LimitCase{"Migration", "trav0304", {"legacy 1000"}, "SI\r", "TRAV0304"},
                    // The backup copy of a book file past the limit: the older backup stays.
                    LimitCase{"MigrationBackup", "trav0304", {"legacy 10", "books 1000"}, "SI\r", "TRAV0304"}),
    [](const testing::TestParamInfo<LimitCase>& param) { return std::string(param.param.name); });

// A new book past the limit: the report, the file as it was, the terminal back.
TEST(FileSizeLimit, ASaveInTheManagerIsAFullDisk) {
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    const std::string books = drive.read("biblio.004");
    Session s(underFileSizeLimit("zolt04", drive, static_cast<long long>(books.size())));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("n");
    ASSERT_TRUE(t::answer(s, t::kAskNew, "s"));
    ASSERT_TRUE(t::bookPrompts(s, "4", "Oltre il limite"));
    ASSERT_TRUE(t::confirmSave(s));
    t::expectFatalEnd(s, drive, t::errorText::diskFull, "ZOLT04  ", 23);
    EXPECT_EQ(drive.read("biblio.004"), books);
}

// ---- standard descriptors closed at the start -----------------------------------

// Closed keyboard input is input at its end: at a prompt the report of
// error 62 (no exit request, as the keyboard is not a terminal), at a wait
// for a key the normal end.
struct ClosedInput {
    const char* program;
    std::string shown;  // on the screen at the end
    int status;
};
void PrintTo(const ClosedInput& c, std::ostream* out) { *out << c.program << " with standard input closed"; }

class StandardInputClosed : public testing::TestWithParam<ClosedInput> {};

TEST_P(StandardInputClosed, IsInputAtItsEnd) {
    const ClosedInput& c = GetParam();
    TempDrive drive;
    Session s(throughShell(c.program, drive, "exec <&-"));
    EXPECT_EQ(s.waitExit(), c.status);
    EXPECT_TRUE(s.contains(c.shown)) << s.dump();
    EXPECT_FALSE(s.contains(t::kExitRequest)) << s.dump();
}

INSTANTIATE_TEST_SUITE_P(
    AllPrograms, StandardInputClosed,
    testing::Values(ClosedInput{"zolt04", t::kPressToStart, 0},
                    ClosedInput{"tabulo04", t::reportHead(t::errorText::inputPastEnd, "TABULO04"), 1},
                    ClosedInput{"trav0304", t::reportHead(t::errorText::inputPastEnd, "TRAV0304"), 1}),
    [](const testing::TestParamInfo<ClosedInput>& param) { return std::string(param.param.program); });

// The keyboard on the terminal, standard output or error closed: the
// program holds /dev/null there, and the export runs as usual.
class StandardOutputClosed : public testing::TestWithParam<int> {};

TEST_P(StandardOutputClosed, HoldsDevNullAndWorks) {
    const int fd = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    Session s(throughShell("tabulo04", drive, "exec " + std::to_string(fd) + ">&-"));
    // Nothing may show on the screen: the keyboard raw says the program is up.
    ASSERT_TRUE(t::waitForProcess([&] { return (s.termiosNow().c_lflag & ICANON) == 0; }, s, "the keyboard raw"));
    const std::string held = "/proc/" + std::to_string(s.pid()) + "/fd/" + std::to_string(fd);
    EXPECT_EQ(std::filesystem::read_symlink(held), "/dev/null");
    if (fd == STDERR_FILENO) {
        ASSERT_TRUE(s.waitForText(t::kAskSeparator));
    }
    s.send("1\rSI\r");
    EXPECT_EQ(s.waitExit(), 0);
    TempDrive reference;
    t::zoltdata(reference, "books 3");
    ASSERT_EQ(t::runBatch("tabulo04", reference.root(), "1\rSI\r").status, 0);
    EXPECT_EQ(drive.read("biblio.txt"), reference.read("biblio.txt"));
    t::expectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(Export, StandardOutputClosed, testing::Values(STDOUT_FILENO, STDERR_FILENO),
                         [](const testing::TestParamInfo<int>& param) {
                             return std::string(param.param == STDOUT_FILENO ? "Output" : "Error");
                         });

// ---- screen output that cannot be written ----------------------------------------

// The file work is done as ever; then the end says that the screen output
// failed: status 1 and one plain line on standard error. SIGPIPE does not
// end the program midway: a write to a pipe nobody reads just fails.
enum class DeadOutput { unreadPipe, fullDevice };

struct DeadOutputCase {
    const char* program;
    const char* data;   // zoltdata arguments
    const char* input;
    const char* file;   // what the run writes, compared with a run that could show its screen
    DeadOutput output;
};

void PrintTo(const DeadOutputCase& c, std::ostream* out) {
    *out << c.program << (c.output == DeadOutput::unreadPipe ? " into a pipe nobody reads" : " into /dev/full");
}

class ScreenOutputFails : public testing::TestWithParam<DeadOutputCase> {};

// zolt04 adds book 4 with N and saves it with S.
constexpr const char* kManagerSave = " ns\r4\rNuova\r\r\r\rSs\r";

TEST_P(ScreenOutputFails, TheWorkIsDoneAndTheEndSaysSo) {
    const DeadOutputCase& c = GetParam();
    TempDrive reference;
    t::zoltdata(reference, c.data);
    ASSERT_EQ(t::runBatch(c.program, reference.root(), c.input).status, 0);
    TempDrive drive;
    t::zoltdata(drive, c.data);
    Session::Options options;
    if (c.output == DeadOutput::unreadPipe) {
        options = {.program = c.program, .drive = drive.root(), .stdoutUnread = true};
    } else {
        options = throughShell(c.program, drive, "exec >/dev/full");
    }
    const t::BatchResult run = t::runBatch(options, c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(c.program) + ": impossibile scrivere sull'uscita standard\n");
    EXPECT_EQ(drive.read(c.file), reference.read(c.file));
    EXPECT_NE(drive.read(c.file).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    AllPrograms, ScreenOutputFails,
    testing::Values(DeadOutputCase{"zolt04", "books 3", kManagerSave, "biblio.004", DeadOutput::unreadPipe},
                    DeadOutputCase{"zolt04", "books 3", kManagerSave, "biblio.004", DeadOutput::fullDevice},
                    DeadOutputCase{"tabulo04", "books 300", "1\rSI\r", "biblio.txt", DeadOutput::unreadPipe},
                    DeadOutputCase{"tabulo04", "books 300", "1\rSI\r", "biblio.txt", DeadOutput::fullDevice},
                    DeadOutputCase{"trav0304", "legacy 300", "SI\r", "biblio.004", DeadOutput::unreadPipe},
                    DeadOutputCase{"trav0304", "legacy 300", "SI\r", "biblio.004", DeadOutput::fullDevice}),
    [](const testing::TestParamInfo<DeadOutputCase>& param) {
        return std::string(param.param.program) +
               (param.param.output == DeadOutput::unreadPipe ? "_UnreadPipe" : "_DevFull");
    });

// A failure report that cannot be shown still ends with its own status.
TEST(ScreenOutputFails, AFailureKeepsItsStatus) {
    TempDrive drive;
    std::filesystem::create_symlink("/dev/zero", drive.path("biblio.004"));
    const t::BatchResult run =
        t::runBatch({.program = "tabulo04", .drive = drive.root(), .stdoutUnread = true}, "1\rSI\r");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tabulo04: impossibile scrivere sull'uscita standard\n"), std::string::npos) << run.err;
}

}  // namespace
