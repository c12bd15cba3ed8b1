#pragma once
// The run state of zolt04: one instance for the whole run, shared by both
// screens and all their commands.
#include <cstdint>
#include <string>

namespace zolt::manager {

// The screen the main loop runs next, by the number screenMode holds.
enum class ScreenMode : int16_t { end = 0, books = 1, users = 2 };

// The page of the command menu W draws next, by the number menuPage holds.
enum class MenuPage : int { second = 0, first = 1 };

// The status line's message, by the number statusCode holds.
enum class Status : int { none = 0, endOfRecords = 1, notFound = 2, badCode = 3 };

struct RunState {
    ScreenMode screenMode = ScreenMode::books;
    std::string commandKey;         // empty, or the key value a trap handler left while a screen waits
    int32_t currentBookSlot = 1;
    int32_t currentUserSlot = 1;    // 0 is taken as 1 when the borrower screen starts
    int32_t lastBorrowerSlot = 0;   // borrower last named in the book screen's loan line
    Status statusCode = Status::none;
    MenuPage menuPage = MenuPage::second;  // the frame shows page 1, so W draws page 2 first
};

RunState& runState();

}  // namespace zolt::manager
