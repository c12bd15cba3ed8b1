// Figure 2: bytes to the terminal per update. One scripted session of
// zolt04 (the start, P and L through 1,000 books, help and menu pages,
// prompts and the letters typed into them, searches, a loan query page) is
// recorded update by update: the bytes on the pty and the screen afterwards.
// The same screens are then shown, one update each, by ncurses' optimiser
// (peers/ncurses_replay) in a pty of its own, and weighed by a model of a
// careful diff renderer (support/careful_model.h). Figures per class of
// operation, so that 2,000 P and L presses don't hide the rest.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <vterm.h>

#include "bench/support/bench.h"
#include "bench/support/careful_model.h"
#include "bench/support/frames.h"
#include "bench/support/session.h"
#include "console/render.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kBooks = 1000;

// The classes of operation the figures are given for.
constexpr const char* kStart = "start";
constexpr const char* kMoves = "P/L";
constexpr const char* kHelp = "help, menu pages";
constexpr const char* kPrompts = "prompts";
constexpr const char* kTyping = "typing";
constexpr const char* kSearch = "search";
constexpr const char* kLoanQuery = "loan query";

std::vector<Step> script() {
    std::vector<Step> steps;
    auto add = [&steps](const std::string& phase, const std::string& keys, int times = 1) {
        for (int i = 0; i < times; ++i) steps.push_back({phase, keys});
    };
    auto type = [&add](const std::string& text) {
        for (char c : text) add(kTyping, std::string(1, c));
    };
    add(kStart, "\r");
    add(kMoves, "P", kBooks - 1);
    add(kMoves, "L", kBooks - 1);
    add(kHelp, "H");
    add(kHelp, "H");
    add(kHelp, " ");
    add(kHelp, "W", 2);
    add(kPrompts, "C");
    type("Calvino");
    add(kPrompts, "\r");
    add(kSearch, "A", 3);
    add(kPrompts, "F");
    type("50");
    add(kSearch, "\r");
    add(kLoanQuery, "G");
    add(kLoanQuery, "Q");
    add(kLoanQuery, "\r", 2);
    add(kLoanQuery, "B");
    return steps;
}

// With ZOLT_BENCH_DUMP=FOLDER, the bytes of both sides go there, one file per
// update (ours-N, ncurses-N), to find where the bytes go.
void dumpUpdates(const char* side, const std::string& raw, const std::vector<std::size_t>& bytes) {
    const char* folder = std::getenv("ZOLT_BENCH_DUMP");
    if (folder == nullptr) return;
    std::size_t at = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string name = std::string(folder) + "/" + side + "-" + std::to_string(i);
        if (FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fwrite(raw.data() + at, 1, bytes[i], f);
            std::fclose(f);
        }
        at += bytes[i];
    }
}

// ncurses' bytes for the same screens, one update each; wrong counts the
// screens it got wrong.
std::vector<std::size_t> replay(const std::vector<Frame>& frames, int& wrong) {
    const ScreensFile screens(frames);
    std::vector<std::size_t> bytes;
    wrong = 0;
    {
        Driven peer({.program = ZOLT_BENCH_DIR "/peers/ncurses_replay", .args = {screens.name()}});
        bytes.push_back(peer.start().bytes);
        if (!sameScreen(peer.session(), frames[0])) ++wrong;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            bytes.push_back(peer.press("n").bytes);
            if (!sameScreen(peer.session(), frames[i]) && wrong++ == 0)
                std::cerr << "ncurses shows update " << i << " differently:\n" << peer.session().dump() << "\n";
        }
        dumpUpdates("ncurses", peer.session().raw(), bytes);
    }
    return bytes;
}

// Before a field search reads the first record, zolt04 shows "Ricerca in
// corso - attendere" on the message row, on purpose, however soon the scan
// ends: two screens in one update. The peers are given that screen too:
// the screen before with the message row cleared (as after the search) and
// the message written, the cursor on the row below.
constexpr std::string_view kSearching = "Ricerca in corso - attendere";
constexpr int kMessageRow = 23;

// Whether the message showed on the terminal at some moment of the update:
// our bytes, fed one by one to an emulator, are read back on the message
// row (the message's text need not be in the bytes as it is: blanks may be
// moved over, letters already there kept).
class MessageWatch {
public:
    MessageWatch() : vt_(vterm_new(kRows, kColumns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~MessageWatch() { vterm_free(vt_); }
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    bool feedAndWatch(std::string_view bytes) {
        bool seen = false;
        for (char c : bytes) {
            vterm_input_write(vt_, &c, 1);
            // Only a letter written can complete the message.
            if (!seen && c > ' ' && c < 0x7F) seen = showing();
        }
        return seen;
    }

private:
    bool showing() const {
        for (std::size_t k = 0; k < kSearching.size(); ++k) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{kMessageRow - 1, 1 + static_cast<int>(k)}, &cell);
            if (cell.chars[0] != static_cast<uint32_t>(kSearching[k]) && !(kSearching[k] == ' ' && cell.chars[0] == 0))
                return false;
        }
        return true;
    }

    VTerm* vt_;
    VTermScreen* screen_;
};

Frame searchingScreen(const Frame& before, const Frame& after) {
    Frame f = before;
    for (int column = 2; column < kColumns; ++column) f.at(kMessageRow, column) = after.at(kMessageRow, column);
    for (std::size_t k = 0; k < kSearching.size(); ++k)
        f.at(kMessageRow, 2 + static_cast<int>(k)).code = static_cast<uint8_t>(kSearching[k]);
    f.cursorRow = kMessageRow + 1;
    f.cursorColumn = 1;
    f.cursorVisible = false;
    return f;
}

// The screens the peers show, and for each the update of ours it belongs to.
struct PeerScreens {
    std::vector<Frame> frames;
    std::vector<std::size_t> update;
};

PeerScreens peerScreens(const Recorded& r) {
    PeerScreens p;
    std::size_t from = 0;
    MessageWatch watch;
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        const bool searching = watch.feedAndWatch(std::string_view(r.raw).substr(from, r.bytes[i]));
        if (i > 0 && searching) {
            p.frames.push_back(searchingScreen(r.frames[i - 1], r.frames[i]));
            p.update.push_back(i);
        }
        p.frames.push_back(r.frames[i]);
        p.update.push_back(i);
        from += r.bytes[i];
    }
    return p;
}

std::vector<std::size_t> perUpdate(const PeerScreens& p, const std::vector<std::size_t>& bytes, std::size_t updates) {
    std::vector<std::size_t> sums(updates, 0);
    for (std::size_t k = 0; k < bytes.size(); ++k) sums[p.update[k]] += bytes[k];
    return sums;
}

struct Sums {
    std::size_t ours = 0, ncurses = 0, careful = 0;
    int updates = 0;
};

std::string ratioText(std::size_t ours, std::size_t theirs) {
    return theirs == 0 ? std::string("-") : fixed(double(ours) / double(theirs), 3);
}

}  // namespace

int main() {
    test::TempDrive drive;
    zoltdata(drive, "books", std::to_string(kBooks));
    zoltdata(drive, "users", "20");
    std::string loans;
    for (int book : {33, 39, 57, 63, 67, 81, 87, 105, 111, 115, 129, 130}) loans += std::to_string(book) + ":1 ";
    zoltdata(drive, "loans", loans);

    Recorded ours = recordSession(drive, script());
    int wrong = 0;
    dumpUpdates("ours", ours.raw, ours.bytes);
    const PeerScreens screens = peerScreens(ours);
    if (const char* folder = std::getenv("ZOLT_BENCH_DUMP")) writeFrames(std::string(folder) + "/screens", ours.frames);
    const std::size_t updates = ours.frames.size();
    std::vector<std::size_t> theirs = perUpdate(screens, replay(screens.frames, wrong), updates);
    CarefulModel model;
    std::vector<std::size_t> modelled;
    for (std::size_t k = 0; k < screens.frames.size(); ++k)
        modelled.push_back(model.update(k == 0 ? nullptr : &screens.frames[k - 1], screens.frames[k]));
    std::vector<std::size_t> careful = perUpdate(screens, modelled, updates);

    Sums total;
    std::size_t worstIndex = 0, largestTyped = 0;
    double worst = 0;
    std::map<std::string, Sums> byPhase;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < ours.frames.size(); ++i) {
        if (!byPhase.count(ours.phases[i])) order.push_back(ours.phases[i]);
        for (Sums* s : {&total, &byPhase[ours.phases[i]]}) {
            s->ours += ours.bytes[i];
            s->ncurses += theirs[i];
            s->careful += careful[i];
            ++s->updates;
        }
        if (ours.phases[i] == kTyping) largestTyped = std::max(largestTyped, ours.bytes[i]);
        double share = double(ours.bytes[i]) / double(Renderer().full(ours.frames[i]).size());
        if (share > worst) {
            worst = share;
            worstIndex = i;
        }
    }
    std::size_t larger = 0, worstAgainst = 0;
    for (std::size_t i = 0; i < ours.frames.size(); ++i) {
        if (ours.bytes[i] <= theirs[i]) continue;
        ++larger;
        if (ours.bytes[i] - theirs[i] > ours.bytes[worstAgainst] - std::min(ours.bytes[worstAgainst], theirs[worstAgainst]))
            worstAgainst = i;
    }
    std::cerr << ours.frames.size() << " updates; ours larger than ncurses' in " << larger;
    if (larger > 0)
        std::cerr << ", most in update " << worstAgainst << " (" << ours.phases[worstAgainst] << "): "
                  << ours.bytes[worstAgainst] << " against " << theirs[worstAgainst];
    std::cerr << "\nbytes by class: ours / ncurses / careful diff (updates)\n";
    for (const std::string& phase : order) {
        const Sums& s = byPhase[phase];
        std::cerr << "  " << phase << ": " << s.ours << " / " << s.ncurses << " / " << s.careful << " (" << s.updates
                  << ")\n";
    }
    std::cerr << "largest update against a full repaint: update " << worstIndex << " (" << ours.phases[worstIndex]
              << "), " << ours.bytes[worstIndex] << " bytes = " << fixed(worst, 2) << " of "
              << Renderer().full(ours.frames[worstIndex]).size() << "\n";
    if (wrong > 0) std::cerr << "ncurses showed " << wrong << " screens differently\n";

    const std::string wrongNote = wrong ? ", " + std::to_string(wrong) + " screens wrong" : std::string();
    double ratio = double(total.ours) / double(total.ncurses);
    report("2a", "bytes to the terminal, scripted session",
           std::to_string(total.ours) + " B = " + fixed(ratio, 3) + "x ncurses (" + std::to_string(total.ncurses) +
               " B" + wrongNote + "), " + ratioText(total.ours, total.careful) + "x careful diff (" +
               std::to_string(total.careful) + " B)",
           "<= 0.85x ncurses", ratio <= 0.85 && wrong == 0);
    char letter = 'b';
    for (const std::string& phase : order) {
        const Sums& s = byPhase[phase];
        double r = double(s.ours) / double(s.ncurses);
        report(std::string("2") + letter++, "bytes, " + phase + " (" + std::to_string(s.updates) + " updates)",
               std::to_string(s.ours) + " B = " + fixed(r, 3) + "x ncurses (" + std::to_string(s.ncurses) + " B), " +
                   ratioText(s.ours, s.careful) + "x careful diff (" + std::to_string(s.careful) + " B)",
               "<= 1.0x ncurses", r <= 1.0);
    }
    report(std::string("2") + letter++, "largest update of a typed character", std::to_string(largestTyped) + " B",
           "<= 3 B", largestTyped <= 3);
    double first = double(ours.bytes[0]) / double(careful[0]);
    report(std::string("2") + letter++, "first paint / an erase-first paint",
           std::to_string(ours.bytes[0]) + " B = " + fixed(first, 2) + "x (" + std::to_string(careful[0]) + " B)",
           "<= 1.2x", first <= 1.2);
    report(std::string("2") + letter++, "largest update / full repaint",
           fixed(worst, 2) + " (update " + std::to_string(worstIndex) + ", " + ours.phases[worstIndex] + ")", "<= 1.0",
           worst <= 1.0);
    return 0;
}
