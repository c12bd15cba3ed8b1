// The system's paths on the host: the drive root, case-insensitive lookup,
// lower-case new files, refused names.
#include "storage/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/failure.h"
#include "storage/record_file.h"
#include "storage_failures.h"

namespace zolt {
namespace {

namespace fs = std::filesystem;
using Status = HostPath::Status;

// The stream is a temporary, closed at the end of the statement, so the one-byte file is complete
// before the next lookup.
void touch(const std::string& path) { std::ofstream(path).put('x'); }

TEST(ResolvePath, MapsTheFolderUnderTheDrive) {
    test::StorageDrive drive;
    HostPath books = resolvePath(paths::books);
    EXPECT_EQ(books.status, Status::ok);
    EXPECT_EQ(books.path, drive.root() + "/zolt/biblio.004");
    EXPECT_FALSE(books.exists);

    touch(drive.path("biblio.004"));
    books = resolvePath(paths::books);
    EXPECT_TRUE(books.exists);
    EXPECT_EQ(books.path, drive.root() + "/zolt/biblio.004");
}

// Without a drive root, names are looked up from "/", so the system path has to spell out the
// whole way to the test's folder.
TEST(ResolvePath, DriveRootIsSlashWhenUnsetOrEmpty) {
    test::StorageDrive drive;  // a directory under the temporary folder
    const std::string name = fs::path(drive.root()).filename().string();
    const std::string tmp = fs::path(drive.root()).parent_path().string();
    // The loop below turns this first slash into the backslash that a system path starts with.
    ASSERT_EQ(tmp.front(), '/');
    std::string systemPath = tmp;  // "/tmp" -> "\tmp\zolt-drive-...\zolt\biblio.004"
    for (char& c : systemPath) c = c == '/' ? '\\' : c;
    systemPath += "\\" + name + "\\zolt\\biblio.004";

    // The cast gives both elements the type const char*, from which the list's own type is
    // deduced.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value) ::setenv("ZOLT_DRIVE", value, 1); else ::unsetenv("ZOLT_DRIVE");
        HostPath host = resolvePath(systemPath);
        EXPECT_EQ(host.status, Status::ok);
        EXPECT_EQ(host.path, drive.root() + "/zolt/biblio.004");
    }
}

TEST(ResolvePath, FindsNamesWhateverTheirCase) {
    test::StorageDrive drive(true, "ZOLT");
    touch(drive.root() + "/ZOLT/BIBLIO.004");
    HostPath books = resolvePath(paths::books);
    EXPECT_EQ(books.status, Status::ok);
    EXPECT_TRUE(books.exists);
    EXPECT_EQ(books.path, drive.root() + "/ZOLT/BIBLIO.004");

    // A new file gets a lower-case name in the folder as it was found.
    HostPath users = resolvePath("\\ZOLT\\Utenti.004");
    // The folder was asked for as ZOLT and is stored so, but the file's "Utenti" becomes "utenti"
    // because no entry matches it in any case.
    EXPECT_FALSE(users.exists);
    EXPECT_EQ(users.path, drive.root() + "/ZOLT/utenti.004");

    setStorageFailureHandler(testing::throwingHandler);
    // Opening creates the file on disk, which shows that RecordFile uses the same lookup: the file
    // lands in ZOLT and no second folder appears beside it.
    RecordFile::open(paths::users, 1);
    RecordFile::close(1);
    EXPECT_TRUE(fs::exists(drive.root() + "/ZOLT/utenti.004"));
    EXPECT_FALSE(fs::exists(drive.root() + "/zolt"));
}

// Order is by byte value, capitals before small letters: "ZoLT" comes before "Zolt" because 'L' is
// 76 and 'l' is 108. An exact match beats that order, but an entry of the wrong kind, here a plain
// file named zolt, is passed over.
TEST(ResolvePath, PrefersTheExactNameThenTheFirstInOrder) {
    test::StorageDrive drive(false);
    const std::string& root = drive.root();
    touch(root + "/zolt");  // a file: not a folder
    fs::create_directory(root + "/Zolt");
    fs::create_directory(root + "/ZoLT");
    EXPECT_EQ(resolvePath(paths::books).path, root + "/ZoLT/biblio.004");

    // The plain file has to go first, since a folder can't take a name already in use.
    fs::remove(root + "/zolt");
    fs::create_directory(root + "/zolt");
    touch(root + "/zolt/Biblio.004");
    touch(root + "/zolt/BIBLIO.004");
    EXPECT_EQ(resolvePath(paths::books).path, root + "/zolt/BIBLIO.004");
    touch(root + "/zolt/biblio.004");
    EXPECT_EQ(resolvePath(paths::books).path, root + "/zolt/biblio.004");
}

TEST(ResolvePath, RefusesBadNamesAndMissingFolders) {
    test::StorageDrive drive;
    struct Case {
        std::string path;
        Status status;
    };
    // The name limit is 255 bytes: 255 pass and 256 are refused. Bytes above 127, such as \x8a,
    // are accepted. The split literal after \x1b stops the escape from taking the following b as a
    // hex digit.
    const Case cases[] = {
        {"", Status::badName},
        {"\\zolt\\", Status::badName},
        {"\\zolt\\a/b", Status::badName},
        {std::string("\\zolt\\a\0b", 9), Status::badName},
        {"\\zolt\\a\x1b" "b", Status::badName},
        {"\\zolt\\a\x7f", Status::badName},
        {"\\zolt\\" + std::string(256, 'n'), Status::badName},
        {"\\zolt\\" + std::string(255, 'n'), Status::ok},
        {"\\zolt\\Caff\x8a.txt", Status::ok},
        {"\\archivio\\biblio.004", Status::folderMissing},
        {"\\zolt\\sub\\biblio.004", Status::folderMissing},
    };
    for (const Case& c : cases) EXPECT_EQ(resolvePath(c.path).status, c.status) << c.path;
}

}  // namespace
}  // namespace zolt
