#pragma once
// The process-wide table of open files by file number (1-255), record files
// and text files alike: what lets every way out of a program close every
// file without knowing which ones are open.
namespace zolt {

class FileTable {
public:
    // The lowest file number that no open file holds.
    static int nextFreeFileNumber();
    // Closes every open file (text files flushed first), then has all data
    // written by the program reach the disk (fsync), that of files closed
    // before included, so no end of a program loses anything.
    static void closeAllFiles();
};

inline int nextFreeFileNumber() { return FileTable::nextFreeFileNumber(); }
inline void closeAllFiles() { FileTable::closeAllFiles(); }

}  // namespace zolt
