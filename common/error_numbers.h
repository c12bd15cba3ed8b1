#pragma once
// The system's error numbers, named once for the console (which reports
// them) and storage (which raises them). Header only, depending on nothing.
namespace zolt::error {

inline constexpr int illegalCall = 5;
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int typeMismatch = 13;
inline constexpr int outOfStringSpace = 14;
inline constexpr int internal = 51;
inline constexpr int badFileNumber = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int badAccessMode = 54;
inline constexpr int alreadyOpen = 55;
inline constexpr int deviceError = 57;
inline constexpr int fileExists = 58;
inline constexpr int badRecordLength = 59;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEnd = 62;
inline constexpr int badRecordNumber = 63;
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int mediaError = 72;
inline constexpr int pathAccessError = 75;
inline constexpr int pathNotFound = 76;
// Internal failures, reported under their own texts; numbers outside the table.
inline constexpr int stringSpaceDamaged = 1001;
inline constexpr int stackExhausted = 1002;

}  // namespace zolt::error
