// What the exports without questions (--csv, --xlsx) do alike when the
// files cannot be written: one line on standard error naming what failed,
// status 1, yesterday's files as they were and no temporary file left. A
// file-size limit is a full disk: SIGXFSZ is ignored before the first write,
// so the run is never killed by it.
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

struct Failing {
    const char* name;
    const char* option;
    std::vector<std::string> limit;  // prlimit's option; empty: the fault shim with `fault`
    std::string fault;
    std::string failingFile;  // the one the line names
    std::string text;         // the failure's text
};

void PrintTo(const Failing& f, std::ostream* out) { *out << f.name; }

const Failing kFailing[] = {
    {"CsvPastTheFileSizeLimit", "--csv", {"--fsize=3000"}, "", "biblio.csv", t::errorText::diskFull},
    {"XlsxPastTheFileSizeLimit", "--xlsx", {"--fsize=3000"}, "", "archivio.xlsx", t::errorText::diskFull},
    {"XlsxOnAFullDisk", "--xlsx", {}, "write:ENOSPC", "archivio.xlsx", t::errorText::diskFull},
    {"XlsxNotSynced", "--xlsx", {}, "fsync:EIO", "archivio.xlsx", t::errorText::deviceError},
};

const std::vector<std::string> kOldFiles{"archivio.xlsx", "biblio.csv", "utenti.csv"};

class FailingExport : public testing::TestWithParam<Failing> {};

TEST_P(FailingExport, SaysSoInOneLineAndKeepsYesterdaysFiles) {
    const Failing& f = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 300");
    t::zoltdata(drive, "users 300");
    for (const std::string& name : kOldFiles) drive.write(name, "yesterday's " + name + "\r\n");
    const std::vector<std::string> before = drive.names();

    Session::Options options{.program = "tabulo04", .args = {f.option}, .drive = drive.root()};
    if (!f.limit.empty()) {
        options.program = "/usr/bin/prlimit";
        options.args = f.limit;
        options.args.push_back(t::programPath("tabulo04"));
        options.args.push_back(f.option);
    } else {
        options.faultShim = true;
        options.env = {{"ZOLT_FAULT", f.fault}, {"ZOLT_FAULT_PATH", f.failingFile}};
    }
    const t::BatchResult result = t::runBatch(options, "");
    EXPECT_NE(result.status, 128 + SIGXFSZ) << "killed by the file-size limit";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    const std::string line = "tabulo04 " + std::string(f.option) + ": " + f.text;
    EXPECT_EQ(result.err.substr(0, line.size()), line) << result.err;
    EXPECT_NE(result.err.find(drive.path(f.failingFile)), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    for (const std::string& name : kOldFiles) EXPECT_EQ(drive.read(name), "yesterday's " + name + "\r\n") << name;
    EXPECT_EQ(drive.names(), before);
}

INSTANTIATE_TEST_SUITE_P(, FailingExport, testing::ValuesIn(kFailing),
                         [](const testing::TestParamInfo<Failing>& p) { return std::string(p.param.name); });

// The line names the file by a path that came from ZOLT_DRIVE: whatever
// bytes a folder's name holds, none that a terminal acts on reaches it.
TEST(UnattendedExport, TheLineShowsAPathOfAnyBytesSafely) {
    TempDrive drive;
    const std::string root = drive.root() + "/\x1b]0;titolo\x07\xc2\x9b" "2J";
    ASSERT_TRUE(std::filesystem::create_directories(root + "/zolt"));
    TempDrive source;
    t::zoltdata(source, "books 30");
    std::filesystem::copy_file(source.path("biblio.004"), root + "/zolt/biblio.004");
    Session::Options options{.program = "tabulo04", .args = {"--csv"}, .drive = root};
    options.faultShim = true;
    options.env = {{"ZOLT_FAULT", "write:ENOSPC"}, {"ZOLT_FAULT_PATH", "biblio.csv"}};
    const t::BatchResult result = t::runBatch(options, "");
    EXPECT_EQ(result.status, 1);
    const std::string shown = drive.root() + "/?]0;titolo???2J/zolt/biblio.csv";
    EXPECT_NE(result.err.find(" durante l'esportazione in " + shown), std::string::npos) << result.err;
    for (char c : result.err) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte < 127)) << "byte " << int(byte) << " in " << result.err;
    }
}

TEST(UnattendedExport, AMissingFolderIsOneLineForTheWorkbookToo) {
    TempDrive drive(false);
    const t::BatchResult result = t::runBatch({.program = "tabulo04", .args = {"--xlsx"}, .drive = drive.root()}, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("tabulo04 --xlsx: Percorso di ricerca non trovato: cartella dei dati " +
                                       drive.root() + "/zolt non trovata"))
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

}  // namespace
