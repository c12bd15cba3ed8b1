#pragma once
// The borrower screen: one borrower of utenti.004 at a time. A borrower's
// code is typed only when the borrower is created; M never changes it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "manager/frame.h"
#include "manager/record_screen.h"
#include "manager/run_state.h"
#include "storage/records.h"

namespace zolt::manager {

// The borrower as shown and edited; the file sees it only through S.
struct UserValues {
    float code = 0;
    std::string surname;  // any length; loaded with all 15 stored bytes
    std::string name;     // 15
    std::string phone;    // 15
    std::string address;  // 50
};

class UserScreen final : public RecordScreen {
public:
    int userFile = 0;
    UserRecord userRecord;
    UserValues userValues;

    static int32_t& currentUserSlot() { return runState().currentUserSlot; }

    // Reads slot n of userFile into userRecord; gives its code.
    int16_t readUser(int32_t slot);
    void loadUserValues();
    void showUser();

    int32_t& currentSlot() override { return currentUserSlot(); }
    int16_t readSlot(int32_t slot) override { return readUser(slot); }
    int16_t bufferCode() const override { return userRecord.code(); }
    std::string_view fieldBytes(const Field& field) const override { return userRecord.view(field); }
    void loadValues() override { loadUserValues(); }
    void show() override { showUser(); }
    void drawFrame() override { drawUserFrame(); }
    int& fileNumber() override { return userFile; }
    int16_t storedCode(int32_t slot) override { return readStoredCode<UserRecord>(userFile, slot); }
    bool runOwnCommand(char key) override;

private:
    void modifyUser();
    void saveUser();
    void goToBooks();
    // The code M goes on with: typed and checked in N, the shown one
    // otherwise; none when it is refused.
    std::optional<float> acceptedCode();
};

// Opens userFile, shows the current borrower and runs the command loop until
// screenMode is no longer 2; userFile is closed on return.
void runUserScreen();

}  // namespace zolt::manager
