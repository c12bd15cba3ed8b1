// After the report of a failure a person can mend, each program writes one
// plain line on standard error, once the terminal is given back: the folder
// it looked for (full path) and how to make it or choose another, or the
// file refused. The report on the screen is the same as without it.
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;
using namespace zolt::test::errorText;

const std::string kMissingFolder = t::errorText::pathNotFound;

std::string missingFolderNote(const std::string& folder) {
    return "cartella dei dati " + folder + " non trovata: crearla (mkdir -p " + folder +
           ") o sceglierne un'altra con ZOLT_DRIVE (i dati stanno in $ZOLT_DRIVE/zolt/)";
}

std::string withDrive(std::string text, const TempDrive& drive) {
    for (std::size_t at; (at = text.find("$DRIVE")) != std::string::npos;) text.replace(at, 6, drive.root());
    return text;
}

struct NoteCase {
    const char* name;
    const char* program;
    const char* input;  // the answers up to the failure
    bool folder;        // the drive holds zolt/
    const char* fault;  // fault shim rules for `file`, empty for none
    const char* file;
    std::string report;
    std::string note;   // $DRIVE for the drive; empty: nothing on standard error
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

const std::string kBooksInUse = "permesso negato per $DRIVE/zolt/biblio.004: il file \u00e8 in uso da un altro "
                                "programma o il disco \u00e8 protetto in scrittura";

const NoteCase kCases[] = {
    {"ManagerWithoutFolder", "zolt04", "x", false, "", "", kMissingFolder, "*folder"},
    {"ExportWithoutFolder", "tabulo04", "1\rSI\r", false, "", "", kMissingFolder, "*folder"},
    {"MigrationWithoutFolder", "trav0304", "SI\r", false, "", "", kMissingFolder, "*folder"},
    {"ManagerBooksRefused", "zolt04", "x", true, "open:EACCES", "biblio.004", pathAccess,
     "accesso negato a $DRIVE/zolt/biblio.004: controllare i permessi del file e della sua cartella (ls -l "
     "$DRIVE/zolt)"},
    {"ExportTextLocked", "tabulo04", "1\rSI\r", true, "open:EAGAIN", "biblio.txt", permissionDenied,
     "permesso negato per $DRIVE/zolt/biblio.txt: il file \u00e8 in uso da un altro programma o il disco \u00e8 "
     "protetto in scrittura"},
    {"MigrationTargetWriteProtected", "trav0304", "SI\r", true, "open.rw:EROFS,open.wo:EROFS", "biblio.004",
     permissionDenied, kBooksInUse},
    {"FullDiskSaysNoMore", "trav0304", "SI\r", true, "pwrite:ENOSPC:1", "biblio.004", diskFull, ""},
};

class FailureNote : public testing::TestWithParam<NoteCase> {};

// Redirected: the report on standard output as ever, the note alone on standard error.
TEST_P(FailureNote, IsOneLineOnStandardError) {
    const NoteCase& c = GetParam();
    TempDrive drive(c.folder);
    if (c.folder) {
        t::zoltdata(drive, "legacy 3");
        t::zoltdata(drive, "books 3");
    }
    Session::Options options = *c.fault ? t::withFaults(c.program, drive, c.fault, c.file)
                                        : Session::Options{.program = c.program, .drive = drive.root()};
    const t::BatchResult run = t::runBatch(options, c.input);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(c.report + " nel modulo "), std::string::npos) << run.out;
    const std::string note = c.note == "*folder" ? missingFolderNote(drive.root() + "/zolt") : withDrive(c.note, drive);
    EXPECT_EQ(run.err, note.empty() ? "" : std::string(c.program) + ": " + note + "\n");
}

INSTANTIATE_TEST_SUITE_P(, FailureNote, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NoteCase>& p) { return std::string(p.param.name); });

// On a terminal: the report and the exit request exactly where they were,
// and the note only after the key, once the terminal modes and the cursor
// are given back.
TEST(FailureNoteOnATerminal, ComesAfterTheTerminalIsGivenBack) {
    TempDrive drive(false);
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(s.waitForRow(25, t::kPressToStart));
    s.type("x");
    ASSERT_TRUE(s.waitForText(t::kExitRequest));
    ASSERT_TRUE(s.settle());
    const zolt::test::Position request = s.find(t::kExitRequest);
    EXPECT_TRUE(t::isReportRow(s.row(request.row - 2), kMissingFolder, "ZOLT04  ")) << s.dump();
    const std::string note = "zolt04: " + missingFolderNote(drive.root() + "/zolt");
    EXPECT_FALSE(s.contains(note.substr(0, 60))) << s.dump();

    EXPECT_EQ(s.pressUntilExit(), 1);
    t::expectTerminalGivenBack(s);
    const std::size_t noteAt = s.raw().find(note);
    ASSERT_NE(noteAt, std::string::npos) << s.dump();
    EXPECT_GT(noteAt, s.raw().rfind("\x1b[?25h")) << "the note came before the cursor was shown again";
    EXPECT_EQ(s.raw().substr(noteAt + note.size()), "\r\n");
    EXPECT_TRUE(t::isReportRow(s.row(s.find(t::kExitRequest).row - 2), kMissingFolder,
                               "ZOLT04  "))
        << s.dump();
}

}  // namespace
