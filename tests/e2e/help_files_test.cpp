// The --help of each program names every file it touches in the data
// folder (copia04's copies go elsewhere): the files each program really opens, creates or renames there
// (seen through inotify while it runs) against the names its help gives.
// And --help or --version that cannot be written says so on standard error.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

// The names of the entries of zolt/ that anything opened, created, renamed
// or removed while it watched.
class TouchedFiles {
public:
    explicit TouchedFiles(const TempDrive& drive) {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ < 0 || inotify_add_watch(fd_, (drive.root() + "/zolt").c_str(),
                                         IN_OPEN | IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0)
            throw std::runtime_error("inotify");
    }
    ~TouchedFiles() { close(fd_); }
    TouchedFiles(const TouchedFiles&) = delete;
    TouchedFiles& operator=(const TouchedFiles&) = delete;

    std::set<std::string> names() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0) names_.insert(event->name);
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names_;
    }

private:
    int fd_ = -1;
    std::set<std::string> names_;
};

// A name in the files part of a help text ("biblio.004"), or the mark of the
// hidden temporary files (".NOME.zolt-tmp.").
constexpr const char* kTemporaryMark = ".zolt-tmp.";

std::set<std::string> namedInHelp(const std::string& help) {
    const std::size_t start = help.find("\nFile, nella cartella");
    const std::size_t end = help.find("\n\n", start + 1);
    const std::string files = help.substr(start, end - start);
    std::set<std::string> names;
    const std::regex name(R"([a-z][a-z0-9]*\.[a-z0-9]+)");
    for (std::sregex_iterator it(files.begin(), files.end(), name), last; it != last; ++it) names.insert(it->str());
    if (files.find(kTemporaryMark) != std::string::npos) names.insert(kTemporaryMark);
    return names;
}

// A temporary file stands for its mark; its own name is that of the file it replaces.
std::set<std::string> asHelpNamesThem(const std::set<std::string>& touched) {
    std::set<std::string> names;
    for (const std::string& name : touched) {
        const std::size_t mark = name.find(kTemporaryMark);
        if (mark == std::string::npos) {
            names.insert(name);
            continue;
        }
        names.insert(kTemporaryMark);
        names.insert(name.substr(1, mark - 1));
    }
    return names;
}

struct Scenario {
    const char* name;
    std::function<void(const TempDrive&)> prepare;
    std::function<void(const TempDrive&)> run;
};

// zolt04 onto both screens, a record saved, then F8.
void manage(const TempDrive& drive) {
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("s");
    ASSERT_TRUE(t::answer(s, t::kAskSave, "s"));
    ASSERT_TRUE(s.waitForText(t::kSaved));
    ASSERT_TRUE(t::reachBorrowerScreen(s));
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
}

void batch(const std::string& program, std::vector<std::string> args, const std::string& input,
           const TempDrive& drive) {
    const t::BatchResult run = t::runBatch({.program = program, .args = std::move(args), .drive = drive.root()}, input);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

void someData(const TempDrive& drive) {
    t::zoltdata(drive, "books 3");
    t::zoltdata(drive, "users 2");
}

struct Program {
    const char* name;
    std::vector<Scenario> scenarios;  // together they touch every file the program may
};

void PrintTo(const Program& p, std::ostream* out) { *out << p.name; }

const Program kPrograms[] = {
    {"zolt04", {{"OnBothScreens", someData, manage}}},
    {"tabulo04",
     {{"TextExport", someData, [](const TempDrive& d) { batch("tabulo04", {}, "1\rSI\r", d); }},
      {"Csv", someData, [](const TempDrive& d) { batch("tabulo04", {"--csv"}, "", d); }},
      {"Workbook", someData, [](const TempDrive& d) { batch("tabulo04", {"--xlsx"}, "", d); }}}},
    {"trav0304",
     {{"OverABookFile",
       [](const TempDrive& d) {
           t::zoltdata(d, "legacy 3");
           t::zoltdata(d, "books 2");
       },
       [](const TempDrive& d) { batch("trav0304", {}, "SI\r", d); }}}},
    {"copia04",
     {{"ACopyBesideTheData",
       [](const TempDrive& d) {
           someData(d);
           t::zoltdata(d, "legacy 2");
           std::filesystem::create_directory(d.root() + "/copie");
       },
       [](const TempDrive& d) { batch("copia04", {d.root() + "/copie"}, "", d); }}}},
};

class HelpFiles : public testing::TestWithParam<Program> {};

TEST_P(HelpFiles, NameEveryFileTheProgramTouches) {
    const Program& p = GetParam();
    const t::BatchResult help = t::runBatch({.program = p.name, .args = {"--help"}}, "");
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> named = namedInHelp(help.out);

    std::set<std::string> touched;
    for (const Scenario& scenario : p.scenarios) {
        SCOPED_TRACE(scenario.name);
        TempDrive drive;
        scenario.prepare(drive);
        TouchedFiles watch(drive);
        scenario.run(drive);
        for (const std::string& name : asHelpNamesThem(watch.names())) {
            EXPECT_TRUE(named.count(name)) << p.name << " touches " << name << " and its help does not say so:\n"
                                           << help.out;
            touched.insert(name);
        }
    }
    // And the help names nothing the program leaves alone.
    for (const std::string& name : named) EXPECT_TRUE(touched.count(name)) << "named but never touched: " << name;
}

INSTANTIATE_TEST_SUITE_P(, HelpFiles, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& p) { return std::string(p.param.name); });

struct Unwritable {
    const char* name;
    const char* program;
    const char* option;
    const char* redirection;  // of standard output, as a shell writes it
    std::string says;         // the line on standard error
};

void PrintTo(const Unwritable& u, std::ostream* out) { *out << u.name; }

const Unwritable kUnwritable[] = {
    {"HelpToAClosedOutput", "zolt04", "--help", ">&-",
     "zolt04: impossibile scrivere l'aiuto sull'uscita standard: \u00e8 chiusa\n"},
    {"HelpToAFullDisk", "tabulo04", "--help", ">/dev/full",
     "tabulo04: impossibile scrivere l'aiuto sull'uscita standard: disco pieno\n"},
    {"VersionToAFullDisk", "trav0304", "--version", ">/dev/full",
     "trav0304: impossibile scrivere la versione sull'uscita standard: disco pieno\n"},
    {"VersionToAClosedOutput", "tabulo04", "--version", ">&-",
     "tabulo04: impossibile scrivere la versione sull'uscita standard: \u00e8 chiusa\n"},
};

class UnwritableAnswer : public testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableAnswer, SaysSoOnStandardErrorWithStatusOne) {
    const Unwritable& u = GetParam();
    TempDrive drive;
    const std::string err = drive.root() + "/err";
    const std::string line = "exec " + t::programPath(u.program) + " " + u.option + " " + u.redirection + " 2>" + err;
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_EQ(said.str(), u.says);
}

INSTANTIATE_TEST_SUITE_P(, UnwritableAnswer, testing::ValuesIn(kUnwritable),
                         [](const testing::TestParamInfo<Unwritable>& p) { return std::string(p.param.name); });

}  // namespace
