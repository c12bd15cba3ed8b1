// The hard ways a program can end or be held up: any signal that ends a
// process, a file-size limit, an output nobody reads, a data file that is a
// dangling link or a device, a text file that is a FIFO without a reader,
// standard descriptors closed at the start. Whatever comes, the terminal
// gets its modes back and the end is one a script can see.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"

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

class FatalSignals : public testing::TestWithParam<int> {};

// No core file is left behind by the test: the limit is 0 for it.
TEST_P(FatalSignals, GiveTheTerminalBackAndEndWithTheSignal) {
    const int sig = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    const std::string books = drive.read("biblio.004");
    Session s(throughShell("zolt04", drive, "ulimit -c 0"));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.signal(sig);
    EXPECT_EQ(s.waitExit(), 128 + sig);
    t::expectTerminalGivenBack(s);
    EXPECT_TRUE(s.expectRow(1, "GESTIONE BIBLIOTECA"));  // the screen kept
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
            Session s(throughShell(program, drive, "ulimit -c 0"));
            ASSERT_TRUE(s.waitForText("?"));
            ASSERT_TRUE(s.settle());
            s.signal(sig);
            EXPECT_EQ(s.waitExit(), 128 + sig);
            t::expectTerminalGivenBack(s);
        }
    }
}

}  // namespace
