#pragma once
// The run state of zolt04: one instance for the whole run, shared by both
// screens and all their commands.
#include <cstdint>
#include <string>

namespace zolt::manager {

struct RunState {
    int16_t screenMode = 1;         // 1 book screen, 2 borrower screen, 0 end
    std::string commandKey;         // empty, or a key value as readKey gives it
    int32_t currentBookSlot = 1;
    int32_t currentUserSlot = 1;    // 0 is taken as 1 when the borrower screen starts
    int32_t lastBorrowerSlot = 0;   // borrower last named in the book screen's loan line
    int statusCode = 0;             // the status line's message, 0-3
    int menuPage = 0;               // the page W draws next: 0 page 2, 1 page 1
};

RunState& runState();

}  // namespace zolt::manager
