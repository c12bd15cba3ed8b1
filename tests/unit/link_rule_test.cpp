// Symbolic links in a data folder that others may write into: followed only
// when they belong to the running user or to the folder's owner. In-process,
// as root: the links are given other owners with lchown.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/file_copy.h"
#include "storage/file_table.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage/text_output.h"
#include "storage/writer_lock.h"
#include "storage_failures.h"

namespace zolt {
namespace {

namespace fs = std::filesystem;
using testing::StorageError;

// The refusal test looks for this number as the literal 4242 in the failure's note, so the two
// must change together.
constexpr uid_t kMember = 4242;       // another member of the folder's group
constexpr uid_t kFolderOwner = 4243;  // the one who made the folder

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// What is opened through the link, and how.
struct Use {
    // Goes into the generated test name, which GoogleTest limits to letters, digits and
    // underscores.
    const char* name;
    // The link is planted under this name, so run has to reach the same name through its path
    // constant; otherwise the link would play no part in the case.
    const char* file;  // in zolt/
    std::function<void()> run;
};

// Each run lets a StorageError pass out to the test, and RecordFile leaves number 1 open for
// closeAllFiles to close.
const Use kUses[] = {
    {"RecordFile", "biblio.004", [] { RecordFile::open(paths::books, 1); }},
    {"TextFile", "biblio.txt",
     [] {
         // The sequence runs on to the close because the new text takes the place of the old one
         // only there.
         TextOutputFile::open(paths::booksText, 1);
         TextOutputFile::write(1, "new text\r\n");
         TextOutputFile::close(1);
     }},
    {"CopySource", "biblio.004", [] { copyFile(paths::books, paths::booksBackup); }},
    {"CopyTarget", "biblio.bak",
     [] {
         // The link stands at the backup's name here, so the source is first made as an ordinary
         // file with one record.
         RecordFile::open(paths::books, 1);
         RecordFile::write(1, 1, BookRecord{}.data());
         RecordFile::close(1);
         copyFile(paths::books, paths::booksBackup);
     }},
};

struct Folder {
    const char* name;
    mode_t mode;
    uid_t owner;
    // Used as both user and group of the link.
    uid_t linkOwner;
    bool followed;
};

// The verdict follows from mode and owners, with 0 as the running user. Link owner 4242 in a
// folder of owner 0 is refused under 02775 and 01777, where others may write, but followed under
// 0755, where only the owner can place a link.
const Folder kFolders[] = {
    {"MembersLinkInGroupFolder", 02775, 0, kMember, false},
    {"MembersLinkInWorldFolder", 01777, 0, kMember, false},
    {"FolderOwnersLink", 02775, kFolderOwner, kFolderOwner, true},
    {"OwnLinkInGroupFolder", 02775, kFolderOwner, 0, true},
    {"MembersLinkInPrivateFolder", 0755, 0, kMember, true},
};

// Holds copies of its table rows, so a case does not depend on the tables once it is built.
struct Case {
    Use use;
    Folder folder;
    bool dangling;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failing case is shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.use.name << " in " << c.folder.name << (c.dangling ? ", dangling" : "");
}

class LinkRule : public ::testing::TestWithParam<Case> {
protected:
    // The handler turns a storage failure into an exception, which the test can catch and inspect.
    void SetUp() override { setStorageFailureHandler(testing::throwingHandler); }
    test::StorageDrive drive;
};

TEST_P(LinkRule, FollowsOnlyTheUsersOrTheFolderOwnersLinks) {
    const Case& c = GetParam();
    const std::string folder = drive.root() + "/zolt";
    const std::string victim = drive.root() + "/casa/privato";
    fs::create_directory(drive.root() + "/casa");
    // A known content of 200 bytes shows truncation as well as overwriting.
    if (!c.dangling) writeAll(victim, std::string(200, 'p'));
    const std::string link = folder + "/" + c.use.file;
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    // lchown changes the link itself; chown would go through to the victim, and fail where the
    // link dangles.
    ASSERT_EQ(::lchown(link.c_str(), c.folder.linkOwner, c.folder.linkOwner), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folder.owner, 0), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder.mode), 0);

    // Stays 0 when the run returns without a failure, which is what the followed cases expect.
    int failure = 0;
    std::string note;
    try {
        c.use.run();
    } catch (const StorageError& e) {
        failure = e.number;
        note = e.note;
    }
    // Open numbers outlive the run, and the next case in this process would find number 1 still
    // taken.
    closeAllFiles();
    // Holds for followed links too: the data goes through the link, and no new file may replace
    // it.
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.folder.followed) {
        EXPECT_EQ(failure, 0) << note;
        return;
    }
    EXPECT_EQ(failure, 75);
    EXPECT_NE(note.find("collegamento simbolico " + link), std::string::npos) << note;
    // Both refused rows give the link to kMember, so the note has to name that owner.
    EXPECT_NE(note.find("4242"), std::string::npos) << note;
    if (c.dangling) {
        // Opening with creation through a dangling link would have made this file.
        EXPECT_FALSE(fs::exists(victim));
    } else {
        EXPECT_EQ(readAll(victim), std::string(200, 'p'));
    }
    // Catches a temporary file left next to the link's target. In a dangling case the victim is
    // already known to be absent, so the folder must be empty.
    for (const auto& entry : fs::directory_iterator(drive.root() + "/casa"))
        EXPECT_EQ(entry.path(), victim) << "left beside the victim's file";
}

// Four uses in five folders, each with and without a target, make 40 cases.
std::vector<Case> cases() {
    std::vector<Case> all;
    for (const Use& use : kUses)
        for (const Folder& folder : kFolders)
            for (bool dangling : {false, true}) all.push_back({use, folder, dangling});
    return all;
}

INSTANTIATE_TEST_SUITE_P(SharedFolder, LinkRule, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // Names must be unique in the suite, for example
                             // CopySource_OwnLinkInGroupFolder_Dangling.
                             return std::string(param.param.use.name) + "_" + param.param.folder.name +
                                    (param.param.dangling ? "_Dangling" : "");
                         });

// A link on the way, not only the last name: the data folder itself as a
// member's link in a shared drive folder.
TEST(LinkRuleOnTheWay, AFolderLinkOfAMemberIsNotFollowed) {
    setStorageFailureHandler(testing::throwingHandler);
    // With false the drive comes without its zolt folder, which leaves that name free for the
    // link.
    test::StorageDrive drive(false);
    const std::string elsewhere = drive.root() + "/altrove";
    fs::create_directory(elsewhere);
    const std::string link = drive.root() + "/zolt";
    ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), kMember, kMember), 0);
    // The link lies in the drive's root, so here the root is the folder that others may write
    // into.
    ASSERT_EQ(::chmod(drive.root().c_str(), 02775), 0);
    StorageError error{};
    try {
        RecordFile::open(paths::books, 1);
    } catch (const StorageError& e) {
        error = e;
    }
    EXPECT_EQ(error.number, 75);
    EXPECT_NE(error.note.find(link), std::string::npos) << error.note;
    // Opening creates a missing file, so a followed link would have left one here.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The writer lock: a member's link there, to a file or dangling, is
// refused, and the program never runs unlocked.
TEST(LinkRuleLock, AMembersLinkIsRefused) {
    for (bool dangling : {false, true}) {
        test::StorageDrive drive;
        const std::string victim = drive.root() + "/bashrc";
        if (!dangling) writeAll(victim, "alias ls='ls -F'\n");
        const std::string link = drive.root() + "/zolt/zolt.lck";
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), kMember, kMember), 0);
        ASSERT_EQ(::chmod((drive.root() + "/zolt").c_str(), 02775), 0);
        // The lock hands its refusal back as a value, so nothing has to be caught here.
        const auto refused = takeWriterLock("zolt04");
        ASSERT_TRUE(refused.has_value()) << (dangling ? "dangling" : "to a file");
        EXPECT_EQ(refused->errorNumber, 75);
        EXPECT_NE(refused->note.find(link), std::string::npos) << refused->note;
        if (dangling) {
            EXPECT_FALSE(fs::exists(victim));
        } else {
            EXPECT_EQ(readAll(victim), "alias ls='ls -F'\n");
        }
    }
}

}  // namespace
}  // namespace zolt
