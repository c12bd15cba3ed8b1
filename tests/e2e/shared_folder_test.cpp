// A data folder shared by a desk of librarians, with two real accounts: the
// programs run as the librarian "vittoria" (umask 022) in a set-group-ID
// folder of the group, where the member "mario" may write too. Whatever
// mario plants there (links to vittoria's files, links to her terminal,
// dangling links, a lock line with control bytes, folders at likely names),
// vittoria's runs leave everything outside the folder as it was and either
// refuse or work on the folder's own files; her own links keep working.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/manager_fixture.h"
#include "tests/e2e/reliability.h"

namespace {

namespace fs = std::filesystem;
namespace t = zolt::test;
using t::Session;
using t::TempDrive;
using namespace t::errorText;

constexpr gid_t kLibrarians = 5100;
constexpr uid_t kVictim = 5101;  // vittoria, whose runs these are
constexpr uid_t kMember = 5102;  // mario, another member of the group

void writeFile(const std::string& path, std::string_view bytes, uid_t owner, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Everything under the drive but the data folder: kind, owner, mode, bytes, link target.
std::map<std::string, std::string> outside(const std::string& root) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        if (path == root + "/zolt") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        lstat(path.c_str(), &st);
        std::ostringstream what;
        what << std::oct << st.st_mode << " " << std::dec << st.st_uid << ":" << st.st_gid;
        if (S_ISREG(st.st_mode)) what << " [" << readFile(path) << "]";
        if (S_ISLNK(st.st_mode)) what << " -> " << fs::read_symlink(path).string();
        seen[path] = what.str();
    }
    return seen;
}

// The drive, the group's data folder and vittoria's home beside it.
class Desk {
public:
    Desk() {
        EXPECT_EQ(chmod(drive.root().c_str(), 0755), 0);
        EXPECT_EQ(chown(folder().c_str(), 0, kLibrarians), 0);
        EXPECT_EQ(chmod(folder().c_str(), 02770), 0);
        fs::create_directories(home() + "/lavoro");
        for (const std::string& dir : {home(), home() + "/lavoro"}) EXPECT_EQ(chown(dir.c_str(), kVictim, kVictim), 0);
        EXPECT_EQ(chmod(home().c_str(), 0700), 0);
        writeFile(home() + "/.bashrc", "alias ll='ls -l'\n", kVictim, 0644);
        writeFile(home() + "/privato.txt", "PIN 1234\n", kVictim, 0600);
        writeFile(home() + "/lavoro/tesi.odt", "la tesi", kVictim, 0644);
        writeFile(home() + "/lavoro/tesi.odt.tmp-2024", "la bozza", kVictim, 0644);
    }

    std::string folder() const { return drive.root() + "/zolt"; }
    std::string home() const { return drive.root() + "/casa/vittoria"; }
    std::string inFolder(std::string_view name) const { return folder() + "/" + std::string(name); }

    // Books, borrowers and an old book file, the group's to write.
    void fill() const {
        t::zoltdata(drive, "books 3");
        t::zoltdata(drive, "users 2");
        t::zoltdata(drive, "legacy 3");
        for (const char* name : {"biblio.004", "utenti.004", "biblio.dat"}) share(name, 0660);
    }
    void share(std::string_view name, mode_t mode, uid_t owner = kVictim) const {
        ASSERT_EQ(lchown(inFolder(name).c_str(), owner, kLibrarians), 0);
        ASSERT_EQ(chmod(inFolder(name).c_str(), mode), 0);
    }

    // A link that `owner` put in the folder.
    void link(std::string_view name, const std::string& target, uid_t owner = kMember) const {
        ASSERT_EQ(symlink(target.c_str(), inFolder(name).c_str()), 0);
        ASSERT_EQ(lchown(inFolder(name).c_str(), owner, kLibrarians), 0);
    }

    Session::Options as(uid_t uid, const char* program, std::vector<std::string> args = {}) const {
        Session::Options o{.program = program, .args = std::move(args), .drive = drive.root()};
        o.runAs = Session::Options::Account{uid, uid, {kLibrarians}, 022};
        o.env = {{"HOME", uid == kVictim ? home() : drive.root()}};
        return o;
    }
    t::BatchResult run(const char* program, std::string_view input, std::vector<std::string> args = {},
                       uid_t uid = kVictim) const {
        return t::runBatch(as(uid, program, std::move(args)), input);
    }

    TempDrive drive;
};

// ---- links of another member ---------------------------------------------------

struct Use {
    const char* program;
    const char* args;  // "" or "--csv"
    const char* input;
};
const Use kManager{"zolt04", "", " "};
const Use kManagerOnBorrowers{"zolt04", "", " g"};
const Use kExport{"tabulo04", "", "1\rSI\r"};
const Use kCsv{"tabulo04", "--csv", ""};
const Use kMigration{"trav0304", "", "SI\r"};

struct LinkCase {
    std::string name;
    const char* file;
    Use use;
};
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

// What mario's link points to: a file of vittoria's, her private one, or nothing yet.
const std::pair<const char*, const char*> kTargets[] = {
    {"Bashrc", "/.bashrc"}, {"Private", "/privato.txt"}, {"Dangling", "/nuovo.txt"}};

class MembersLink : public testing::TestWithParam<LinkCase> {};

TEST_P(MembersLink, IsRefusedAndNothingOutsideChanges) {
    for (const auto& [targetName, target] : kTargets) {
        SCOPED_TRACE(targetName);
        const LinkCase& c = GetParam();
        Desk desk;
        desk.fill();
        if (desk.drive.exists(c.file)) fs::remove(desk.inFolder(c.file));
        desk.link(c.file, desk.home() + target);
        const auto before = outside(desk.drive.root());

        std::vector<std::string> args;
        if (*c.use.args != '\0') args.emplace_back(c.use.args);
        const t::BatchResult run = desk.run(c.use.program, c.use.input, args);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(pathAccess), std::string::npos) << run.out << run.err;
        EXPECT_NE(run.err.find("il collegamento simbolico " + desk.inFolder(c.file) + " \xc3\xa8 dell'utente 5102"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(outside(desk.drive.root()), before);
        EXPECT_TRUE(fs::is_symlink(desk.inFolder(c.file)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SharedFolder, MembersLink,
    testing::Values(LinkCase{"LockFileInTheManager", "zolt.lck", kManager},
                    LinkCase{"LockFileInTheMigration", "zolt.lck", kMigration},
                    LinkCase{"BooksInTheManager", "biblio.004", kManager},
                    LinkCase{"BorrowersInTheManager", "utenti.004", kManagerOnBorrowers},
                    LinkCase{"BooksInTheExport", "biblio.004", kExport},
                    LinkCase{"BorrowersInTheExport", "utenti.004", kExport},
                    LinkCase{"BooksInTheMigration", "biblio.004", kMigration},
                    LinkCase{"OldBooksInTheMigration", "biblio.dat", kMigration},
                    LinkCase{"BooksText", "biblio.txt", kExport}, LinkCase{"BorrowersText", "utenti.txt", kExport},
                    LinkCase{"BooksCsv", "biblio.csv", kCsv}, LinkCase{"BorrowersCsv", "utenti.csv", kCsv},
                    LinkCase{"Backup", "biblio.bak", kMigration}),
    t::caseName<LinkCase>);

// A link to the terminal: not one byte of the books reaches it.
TEST(SharedFolder, ALinkToTheTerminalGetsNothing) {
    Desk desk;
    std::string book(112, ' ');
    book[0] = 7;
    book[1] = 0;
    const std::string title = "\x1b[2J\x1b]0;x\x07TITOLO SEGRETO";
    book.replace(2, title.size(), title);
    book[102] = 0;
    book[103] = 0;
    desk.drive.write("biblio.004", book);
    desk.share("biblio.004", 0660);
    desk.link("biblio.txt", "/dev/tty");
    Session s(desk.as(kVictim, "tabulo04"));
    ASSERT_TRUE(t::answer(s, t::kAskSeparator, "1"));
    ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
    ASSERT_TRUE(s.waitForText(pathAccess + " nel modulo TABULO04"));
    EXPECT_FALSE(s.contains("TITOLO SEGRETO")) << s.dump();
    EXPECT_EQ(s.pressUntilExit(), 1);
}

// ---- links that keep working ------------------------------------------------------

// Her own links, a dangling one included (a database on another disk), and
// the folder owner's: followed as ever.
TEST(SharedFolder, OwnAndTheFolderOwnersLinksWork) {
    Desk desk;
    desk.fill();
    fs::create_directories(desk.home() + "/disco");
    ASSERT_EQ(chown((desk.home() + "/disco").c_str(), kVictim, kVictim), 0);
    fs::rename(desk.inFolder("biblio.004"), desk.home() + "/disco/biblio.004");
    desk.link("biblio.004", desk.home() + "/disco/biblio.004", kVictim);
    desk.link("biblio.txt", desk.home() + "/disco/libri.txt", kVictim);  // dangling
    fs::rename(desk.inFolder("utenti.004"), desk.drive.root() + "/utenti.004");
    desk.link("utenti.004", desk.drive.root() + "/utenti.004", 0);  // the folder's owner's
    const t::BatchResult run = desk.run("tabulo04", "1\rSI\r");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(readFile(desk.home() + "/disco/libri.txt").find("\r\n"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(desk.inFolder("biblio.txt")));
    EXPECT_TRUE(desk.drive.exists("utenti.txt"));
}

// ---- the cleanup of temporaries ------------------------------------------------------

// It never looks into a folder that another's link leads to, and there only
// at files of its own shape; her own link leads it to what her runs left.
TEST(SharedFolder, TheCleanupStaysInItsFolders) {
    const std::string leftover = "/lavoro/.tesi.odt.zolt-tmp.Ab3dEf6hIj9L";
    struct Case {
        const char* name;
        uid_t linkOwner;
        bool removed;
    };
    for (const Case& c : {Case{"Member", kMember, false}, Case{"FolderOwner", 0, false}, Case{"Own", kVictim, true}}) {
        SCOPED_TRACE(c.name);
        Desk desk;
        desk.fill();
        writeFile(desk.home() + leftover, "killed run", kVictim, 0644);
        desk.link("biblio.txt", desk.home() + "/lavoro/tesi.odt", c.linkOwner);
        const auto before = outside(desk.drive.root());
        const t::BatchResult run = desk.run("tabulo04", "1\rNO\r");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        auto expected = before;
        if (c.removed) expected.erase(desk.home() + leftover);
        EXPECT_EQ(outside(desk.drive.root()), expected);
    }
}

// Folders planted at the names the next processes would have used: the
// export and the migration's backup go on regardless.
TEST(SharedFolder, PlantedNamesBlockNothing) {
    Desk desk;
    desk.fill();
    long next = 0;
    std::ifstream("/proc/sys/kernel/ns_last_pid") >> next;
    for (const char* name : {"biblio.txt", "utenti.txt", "biblio.bak"})
        for (long pid = next + 1; pid <= next + 300; ++pid) {
            const std::string planted = desk.inFolder(std::string(name) + ".tmp-" + std::to_string(pid));
            ASSERT_EQ(mkdir(planted.c_str(), 0755), 0);
            ASSERT_EQ(chown(planted.c_str(), kMember, kLibrarians), 0);
        }
    const t::BatchResult exported = desk.run("tabulo04", "1\rSI\r");
    EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
    EXPECT_TRUE(desk.drive.exists("biblio.txt"));
    EXPECT_TRUE(desk.drive.exists("utenti.txt"));
    const t::BatchResult migrated = desk.run("trav0304", "SI\r");
    EXPECT_EQ(migrated.status, 0) << migrated.out << migrated.err;
    EXPECT_TRUE(desk.drive.exists("biblio.bak"));
}

// ---- the lock holder's line ------------------------------------------------------------

// Anyone in the group may write it: what reaches her standard error is plain ASCII.
TEST(SharedFolder, TheHolderLineIsShownEscaped) {
    Desk desk;
    desk.fill();
    const std::string lock = desk.inFolder("zolt.lck");
    const std::string line = std::to_string(getpid()) + " \xc2\x9b" "2J\x9b" "31m altrove\x1b]0;x\x07\n";
    writeFile(lock, line, kMember, 0660);
    desk.share("zolt.lck", 0660, kMember);
    const int held = open(lock.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &range), 0);
    const t::BatchResult run = desk.run("zolt04", " ");
    close(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("(??2J?31m, processo " + std::to_string(getpid()) + " su altrove?]0;x?)"),
              std::string::npos)
        << run.err;
    for (std::size_t i = 0; i < run.err.size(); ++i) {
        const auto byte = static_cast<unsigned char>(run.err[i]);
        // The program's own "è" and "à".
        const bool italian = byte == 0xc3 && i + 1 < run.err.size() &&
                             (static_cast<unsigned char>(run.err[i + 1]) == 0xa8 ||
                              static_cast<unsigned char>(run.err[i + 1]) == 0xa0);
        if (italian) {
            ++i;
            continue;
        }
        EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte < 127)) << "byte " << int(byte) << " at " << i;
    }
}

// ---- modes ---------------------------------------------------------------------------

// From databases of mode 660, under umask 022: what the exports and the
// backup make is 640, never readable by every account; a file replaced keeps
// a narrower mode of its own, and loses a wider one.
TEST(SharedFolder, NewFilesShowNoMoreThanTheirDatabases) {
    Desk desk;
    desk.fill();
    desk.drive.write("biblio.txt", "old");
    desk.share("biblio.txt", 0664, kMember);
    desk.drive.write("utenti.txt", "old");
    desk.share("utenti.txt", 0600, kVictim);
    ASSERT_EQ(desk.run("tabulo04", "1\rSI\r").status, 0);
    ASSERT_EQ(desk.run("tabulo04", "", {"--csv"}).status, 0);
    ASSERT_EQ(desk.run("tabulo04", "", {"--xlsx"}).status, 0);
    ASSERT_EQ(desk.run("trav0304", "SI\r").status, 0);
    EXPECT_EQ(modeOf(desk.inFolder("archivio.xlsx")), 0640u);
    EXPECT_EQ(modeOf(desk.inFolder("biblio.txt")), 0640u);
    EXPECT_EQ(modeOf(desk.inFolder("utenti.txt")), 0600u);
    EXPECT_EQ(modeOf(desk.inFolder("biblio.csv")), 0640u);
    EXPECT_EQ(modeOf(desk.inFolder("utenti.csv")), 0640u);
    EXPECT_EQ(modeOf(desk.inFolder("biblio.bak")), 0640u);

    // A private database gives private exports.
    desk.share("utenti.004", 0600);
    ASSERT_EQ(desk.run("tabulo04", "", {"--csv"}).status, 0);
    EXPECT_EQ(modeOf(desk.inFolder("utenti.csv")), 0600u);
    EXPECT_EQ(modeOf(desk.inFolder("biblio.csv")), 0600u);  // it names the borrowers too
    ASSERT_EQ(desk.run("tabulo04", "", {"--xlsx"}).status, 0);
    EXPECT_EQ(modeOf(desk.inFolder("archivio.xlsx")), 0600u);
}

// ---- the README's set-up ------------------------------------------------------------------

// The commands of the README's shared folder, run as written (the group and
// the folder renamed), then both librarians at work under umask 022: each
// can write what the other made, and no other account can read any of it.
TEST(SharedFolder, TheReadmeSetUpWorksUnderUmask022) {
    std::ifstream in(ZOLT_SOURCE_DIR "/README.md");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t start = text.find("**A desk of several librarians, one shared folder.**");
    ASSERT_NE(start, std::string::npos);
    Desk desk;
    std::string script = "set -e\n";
    std::istringstream lines(text.substr(start));
    bool inBlock = false;
    for (std::string row; std::getline(lines, row);) {
        const bool code = row.starts_with("    ");
        if (inBlock && !code && !row.empty()) break;
        if (!code) continue;
        inBlock = true;
        std::string command = row.substr(4);
        if (!command.starts_with("sudo ")) continue;
        command = command.substr(5);
        // Accounts and the machine's profile are the test's own.
        if (command.starts_with("groupadd") || command.starts_with("usermod") || command.find("tee") != std::string::npos)
            continue;
        for (std::size_t at; (at = command.find("/srv/biblioteca")) != std::string::npos;)
            command.replace(at, 15, desk.drive.root());
        for (std::size_t at; (at = command.find(" biblioteca ")) != std::string::npos;)
            command.replace(at, 12, " " + std::to_string(kLibrarians) + " ");
        script += command + "\n";
    }
    fs::remove(desk.folder());
    const std::string file = desk.drive.root() + "/setup.sh";
    std::ofstream(file) << script;
    ASSERT_EQ(system(("sh " + file).c_str()), 0) << script;
    fs::remove(file);

    // Vittoria's first run makes the databases, mario writes into them and takes the lock she made.
    ASSERT_EQ(desk.run("tabulo04", "1\rSI\r").status, 0);
    t::zoltdata(desk.drive, "legacy 3");
    desk.share("biblio.dat", 0660);
    const t::BatchResult first = desk.run("trav0304", "SI\r");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const t::BatchResult second = desk.run("trav0304", "SI\r", {}, kMember);
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    const t::BatchResult exported = desk.run("tabulo04", "1\rSI\r", {}, kMember);
    EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
    for (const std::string& name : desk.drive.names()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modeOf(desk.inFolder(name)) & 0007, 0u);
        EXPECT_EQ(modeOf(desk.inFolder(name)) & 0060, 0060u);
    }
}

}  // namespace
