// The code map against the source tree: every source file of every folder is
// named in its folder's part of CODE-MAP.md, and every file the map names is
// there.
//
// How the map is read: a line that starts with `FOLDER/`, FOLDER a folder at
// the top of the tree, opens that folder's part (a second `FOLDER/` followed
// by a dash further along the line opens another). In a part, every name in
// backticks names the files whose path in the folder is that name or ends in
// "/" and that name; `a.{h,cpp}` names a.h and a.cpp. A name in backticks with
// a top folder in front (`console/ending.h`) names that file wherever it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = ZOLT_SOURCE_DIR;

bool isSourceFile(const fs::path& path) {
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".c", ".cc", ".cpp", ".sh"};
    return kExtensions.count(path.extension().string()) != 0;
}

// Top folders that hold no sources of the project: build folders, the demo
// data, hidden folders (.git, .ci's scripts have no extension).
bool isSourceFolder(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.rfind("build", 0) != 0 && name != "demo";
}

std::set<std::string> topFolders() {
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(kRoot))
        if (entry.is_directory() && isSourceFolder(entry.path().filename().string()))
            folders.insert(entry.path().filename().string());
    return folders;
}

// Every source file under the top folders, as a path from the root.
std::vector<std::string> sourceFiles() {
    std::vector<std::string> files;
    for (const std::string& folder : topFolders())
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder))
            if (entry.is_regular_file() && isSourceFile(entry.path()))
                files.push_back(fs::relative(entry.path(), kRoot).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// a.{h,cpp} -> a.h, a.cpp; a name without braces stands for itself.
std::vector<std::string> expandBraces(const std::string& name) {
    const auto open = name.find('{');
    const auto close = name.find('}', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return {name};
    std::vector<std::string> names;
    std::stringstream choices(name.substr(open + 1, close - open - 1));
    for (std::string choice; std::getline(choices, choice, ',');)
        for (const std::string& rest : expandBraces(name.substr(close + 1)))
            names.push_back(name.substr(0, open) + choice + rest);
    return names;
}

// What the map names: for each top folder, the names in its part.
struct CodeMap {
    std::map<std::string, std::set<std::string>> namesByFolder;
};

CodeMap readCodeMap(const std::set<std::string>& folders) {
    std::ifstream in(kRoot / "CODE-MAP.md");
    EXPECT_TRUE(in) << "no CODE-MAP.md at " << kRoot;
    CodeMap map;
    std::string folder;  // the part being read, empty before the first
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) folder.clear();
        for (std::size_t at = line.find('`'); at != std::string::npos;) {
            const std::size_t end = line.find('`', at + 1);
            if (end == std::string::npos) break;
            const std::string name = line.substr(at + 1, end - at - 1);
            const std::string after = line.substr(end + 1, 4);
            const bool opensPart = name.size() > 1 && name.back() == '/' &&
                                   folders.count(name.substr(0, name.size() - 1)) &&
                                   (at == 0 || after.rfind(" \xE2\x80\x94", 0) == 0);
            if (opensPart) {
                folder = name.substr(0, name.size() - 1);
            } else {
                const auto slash = name.find('/');
                const bool fromTop = slash != std::string::npos && slash + 1 < name.size() &&
                                     folders.count(name.substr(0, slash));
                for (const std::string& each : expandBraces(name)) {
                    if (fromTop) map.namesByFolder[each.substr(0, slash)].insert(each.substr(slash + 1));
                    else if (!folder.empty()) map.namesByFolder[folder].insert(each);
                }
            }
            at = line.find('`', end + 1);
        }
    }
    return map;
}

bool names(const std::set<std::string>& folderNames, const std::string& inFolder) {
    for (const std::string& name : folderNames) {
        if (name == inFolder) return true;
        if (inFolder.size() > name.size() &&
            inFolder.compare(inFolder.size() - name.size(), name.size(), name) == 0 &&
            inFolder[inFolder.size() - name.size() - 1] == '/')
            return true;
    }
    return false;
}

std::string listed(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) text += "  " + file + "\n";
    return text;
}

TEST(CodeMap, NamesEverySourceFileInItsFolder) {
    const std::set<std::string> folders = topFolders();
    const CodeMap map = readCodeMap(folders);
    const std::vector<std::string> files = sourceFiles();
    ASSERT_FALSE(files.empty()) << "no source files found under " << kRoot;

    std::vector<std::string> missing;
    for (const std::string& file : files) {
        const auto slash = file.find('/');
        const auto part = map.namesByFolder.find(file.substr(0, slash));
        if (part == map.namesByFolder.end() || !names(part->second, file.substr(slash + 1)))
            missing.push_back(file);
    }
    EXPECT_TRUE(missing.empty())
        << "CODE-MAP.md has no line for these source files; name each in its folder's part,"
           " with what it is for:\n"
        << listed(missing);
}

TEST(CodeMap, NamesNoSourceFileThatIsGone) {
    const std::set<std::string> folders = topFolders();
    const CodeMap map = readCodeMap(folders);
    const std::vector<std::string> files = sourceFiles();

    std::vector<std::string> gone;
    for (const auto& [folder, folderNames] : map.namesByFolder) {
        for (const std::string& name : folderNames) {
            if (!isSourceFile(name) || name.find('*') != std::string::npos) continue;
            const bool found = std::any_of(files.begin(), files.end(), [&](const std::string& file) {
                return file.rfind(folder + "/", 0) == 0 && names({name}, file.substr(folder.size() + 1));
            });
            if (!found) gone.push_back(folder + "/" + name);
        }
    }
    EXPECT_TRUE(gone.empty()) << "CODE-MAP.md names source files that are not in their folder"
                                 " (renamed or removed? mend the map):\n"
                              << listed(gone);
}

}  // namespace
