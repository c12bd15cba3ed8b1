#include "console/render.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string>

#include "console/charset.h"
#include "console/cp437.h"
#include "console/terminfo.h"
#include "tests/support/product_texts.h"

namespace zolt {
namespace {

constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An 80x25 terminal emulator that records scrolls and cursor properties.
class Emulator {
public:
    Emulator() : vt_(vterm_new(kRows, kColumns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            auto* self = static_cast<Emulator*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
            if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
            if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = val->boolean;
            return 1;
        };
        callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
            ++static_cast<Emulator*>(user)->scrolls;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // A terminal whose text is Latin-1 is read back as Latin-1: each byte
    // above 127 is that character.
    void feed(std::string_view bytes) {
        if (!latin1) {
            vterm_input_write(vt_, bytes.data(), bytes.size());
            return;
        }
        std::string utf8;
        for (char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x80) {
                utf8 += ch;
            } else {
                utf8 += static_cast<char>(0xC0 | (b >> 6));
                utf8 += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        vterm_input_write(vt_, utf8.data(), utf8.size());
    }

    VTermPos cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    VTermScreenCell cellAt(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }

    // Empty when the screen shows the frame, else the first difference.
    // Each code shows as its code page 437 glyph, or as `shown` has it.
    std::string differenceFrom(const Frame& f, const std::array<char32_t, 256>* shown = nullptr) const {
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                VTermScreenCell cell = cellAt(r, c);
                const Cell& want = f.at(r, c);
                char32_t seen = cell.chars[0] == 0 ? U' ' : cell.chars[0];
                char32_t expected = shown != nullptr ? (*shown)[want.code] : cp437::codePoint(want.code);
                int fg = want.attribute & 15, bg = (want.attribute >> 4) & 7;
                int wantFg = (fg >= 8 ? 8 : 0) + kAnsiColour[fg & 7];
                bool fgOk = VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == wantFg;
                bool bgOk = VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == kAnsiColour[bg];
                if (monochrome) {
                    // The terminal's own colours, reversed where the background is not black.
                    fgOk = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
                    bgOk = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && bool(cell.attrs.reverse) == (bg != 0);
                }
                bool blinkOk = bool(cell.attrs.blink) == bool(want.attribute & 128);
                if (seen != expected || (cell.chars[0] != 0 && cell.chars[1] != 0) || cell.width != 1 || !fgOk ||
                    !bgOk || !blinkOk)
                    return "cell " + std::to_string(r) + "," + std::to_string(c) + " code " +
                           std::to_string(want.code) + " attribute " + std::to_string(want.attribute) + ": shows U+" +
                           std::to_string(seen) + " width " + std::to_string(cell.width) + (fgOk ? "" : " wrong fg") + (bgOk ? "" : " wrong bg") +
                           (blinkOk ? "" : " wrong blink");
            }
        }
        // A hidden cursor shows nowhere: its place is not part of the screen.
        if (cursorVisible != f.cursorVisible) return "cursor visibility";
        if (f.cursorVisible) {
            VTermPos pos = cursor();
            if (pos.row != f.cursorRow - 1 || pos.col != std::min(f.cursorColumn, kColumns) - 1)
                return "cursor at " + std::to_string(pos.row + 1) + "," + std::to_string(pos.col + 1);
            int shape = f.cursorShape == CursorShape::block ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                            : VTERM_PROP_CURSORSHAPE_UNDERLINE;
            if (cursorShape != shape || cursorBlink) return "cursor shape";
        }
        return {};
    }

    int scrolls = 0;
    bool latin1 = false;
    bool monochrome = false;  // a terminal without colours
    bool cursorVisible = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool cursorBlink = true;

private:
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

// Nothing that moves lines or switches screens. (Line feeds move the
// cursor down; that none of them scrolls is counted by the emulator.)
void expectOnlySafeBytes(const std::string& bytes) {
    EXPECT_EQ(bytes.find('\v'), std::string::npos);
    EXPECT_EQ(bytes.find('\f'), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b" "D"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b" "E"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b" "M"), std::string::npos);
    EXPECT_EQ(bytes.find("?1049"), std::string::npos);
    EXPECT_EQ(bytes.find("?47"), std::string::npos);
}

Frame blankFrame(uint8_t attribute = 7) {
    Frame f;
    for (Cell& c : f.cells) c = Cell{' ', attribute};
    return f;
}

void putText(Frame& f, int row, int column, std::string_view text, uint8_t attribute) {
    for (char ch : text) f.at(row, column++) = Cell{static_cast<uint8_t>(ch), attribute};
}

bool erasesAnything(const std::string& bytes) {
    for (std::size_t at = bytes.find('\x1b'); at != std::string::npos; at = bytes.find('\x1b', at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';' ||
                                      bytes[end] == '?' || bytes[end] == ' '))
            ++end;
        if (end < bytes.size() && std::string_view("KXJP").find(bytes[end]) != std::string_view::npos) return true;
    }
    return false;
}

std::string eraseName(Erases e) { return e == Erases::inPen ? "erases in pen" : "erases unreliable"; }

// The ways a terminal can be: how it erases, and whether line feeds reach it
// as they are.
struct TerminalKind {
    Erases erases;
    bool lineFeeds;
};
constexpr TerminalKind kTerminalKinds[] = {
    {Erases::inPen, true}, {Erases::unreliable, true}, {Erases::inPen, false}, {Erases::unreliable, false}};

std::string kindName(TerminalKind k) {
    return eraseName(k.erases) + (k.lineFeeds ? ", line feeds" : ", no line feeds");
}

Renderer rendererFor(TerminalKind k) {
    Renderer renderer(k.erases);
    renderer.setLineFeeds(k.lineFeeds);
    return renderer;
}

// Where the renderer believes the cursor stands must be where it stands:
// the next update starts from there. (A held-back wrap stands on column 80.)
std::string beliefDifference(const Renderer& renderer, const Emulator& term) {
    const Renderer::State& s = renderer.state();
    if (s.cursorRow == 0) return {};
    const VTermPos pos = term.cursor();
    if (pos.row == s.cursorRow - 1 && pos.col == std::min(s.cursorColumn, kColumns) - 1) return {};
    return "cursor at " + std::to_string(pos.row + 1) + "," + std::to_string(pos.col + 1) + ", renderer believes " +
           std::to_string(s.cursorRow) + "," + std::to_string(s.cursorColumn);
}

// Shows `a` on a terminal full of other colours and text, then applies the
// diff to `b`; both must come out exact, without a single scroll. A terminal
// whose erases can't be trusted gets none.
void checkTransition(const Frame& a, const Frame& b, const std::string& name, TerminalKind kind) {
    Emulator term;
    term.feed("\x1b[1;33;45mgarbage everywhere\x1b[5;5Hmore\x1b[0m\x1b[?25h");
    Renderer renderer = rendererFor(kind);
    std::string paint = renderer.full(a);
    expectOnlySafeBytes(paint);
    term.feed(paint);
    ASSERT_EQ(term.differenceFrom(a), "") << name << " after full, " << kindName(kind);
    ASSERT_EQ(beliefDifference(renderer, term), "") << name << " after full, " << kindName(kind);
    std::string change = renderer.diff(a, b);
    expectOnlySafeBytes(change);
    term.feed(change);
    ASSERT_EQ(term.differenceFrom(b), "") << name << " after diff, " << kindName(kind)
                                          << ::testing::PrintToString(change);
    ASSERT_EQ(beliefDifference(renderer, term), "") << name << " after diff, " << kindName(kind);
    EXPECT_EQ(term.scrolls, 0) << name;
    if (kind.erases == Erases::unreliable) {
        EXPECT_FALSE(erasesAnything(paint + change)) << name;
    }
    if (!kind.lineFeeds) {
        EXPECT_EQ((paint + change).find('\n'), std::string::npos) << name;
    }
    if (a == b) {
        EXPECT_EQ(change, "") << name;
    }
}

// The diff from `a` to `b` on a terminal that showed `a` by a full paint.
std::string diffAfterFull(const Frame& a, const Frame& b, Erases erases = Erases::inPen) {
    Renderer renderer(erases);
    renderer.full(a);
    return renderer.diff(a, b);
}

struct PairCase {
    const char* name;
    Frame a, b;
};

std::vector<PairCase> handMadePairs() {
    std::vector<PairCase> cases;
    Frame blank = blankFrame();
    Frame blue = blankFrame(0x17);

    cases.push_back({"Unchanged", blue, blue});

    Frame corner = blue;
    corner.at(25, 80) = Cell{205, 0x17};
    cases.push_back({"BottomRightCell", blue, corner});

    Frame lastRow = blue;
    putText(lastRow, 25, 1, std::string(80, 'Z'), 0x20);
    cases.push_back({"WholeBottomRow", blue, lastRow});

    Frame box = blue;
    box.at(2, 1) = Cell{201, 0x17};
    for (int c = 2; c < 80; ++c) box.at(2, c) = Cell{205, 0x17};
    box.at(2, 80) = Cell{187, 0x17};
    for (int r = 3; r < 24; ++r) {
        box.at(r, 1) = Cell{186, 0x17};
        box.at(r, 80) = Cell{186, 0x17};
    }
    cases.push_back({"BoxFrame", blue, box});

    Frame cleared = box;
    for (int c = 2; c < 80; ++c) cleared.at(10, c) = Cell{' ', 0x70};
    putText(cleared, 10, 3, "Titolo", 0x70);
    cases.push_back({"RowCleared", box, cleared});
    cases.push_back({"RowRestored", cleared, box});

    Frame blinking = blue;
    putText(blinking, 7, 10, "lampeggia", 0x97);
    putText(blinking, 7, 20, "   ", 0x97);
    cases.push_back({"Blink", blue, blinking});
    cases.push_back({"BlinkOff", blinking, blue});

    Frame allCodes = blank;
    for (int i = 0; i < 256; ++i) allCodes.cells[5 * kColumns + i] = Cell{static_cast<uint8_t>(i), uint8_t(i)};
    cases.push_back({"AllCodesAndAttributes", blank, allCodes});

    Frame zeroes = blank;
    putText(zeroes, 3, 1, std::string(80, '\0'), 7);  // code 0 shows as a blank
    cases.push_back({"CodeZeroIsBlank", blank, zeroes});

    Frame moved = blue;
    moved.cursorRow = 25;
    moved.cursorColumn = 81;
    cases.push_back({"CursorAtColumn81", blue, moved});

    Frame shown = box;
    shown.cursorRow = 23;
    shown.cursorColumn = 12;
    shown.cursorVisible = true;
    Frame block = shown;
    block.cursorShape = CursorShape::block;
    cases.push_back({"CursorShown", box, shown});
    cases.push_back({"CursorBlock", shown, block});
    cases.push_back({"CursorHidden", block, box});

    Frame gaps = blue;
    putText(gaps, 12, 5, "a b  c   d", 0x17);
    putText(gaps, 12, 70, "e", 0x20);
    cases.push_back({"SmallGaps", blue, gaps});

    Frame tail = box;
    putText(tail, 20, 1, std::string(80, ' '), 0x17);
    putText(tail, 20, 40, "x", 0x17);
    Frame tailChanged = tail;
    for (int c = 30; c <= 80; ++c) tailChanged.at(20, c) = Cell{' ', 0x70};
    tailChanged.at(20, 45) = Cell{'y', 0x71};
    cases.push_back({"TailErased", tail, tailChanged});

    Frame behind = tailChanged;
    putText(behind, 20, 60, "zz", 0x71);
    behind.cursorRow = 20;
    behind.cursorColumn = 10;
    cases.push_back({"CursorLeftOfTheChanges", tailChanged, behind});
    return cases;
}

TEST(Renderer, HandMadePairsReachTheNextFrame) {
    for (TerminalKind kind : kTerminalKinds)
        for (const PairCase& c : handMadePairs()) checkTransition(c.a, c.b, c.name, kind);
}

Frame randomFrame(std::mt19937& rng) {
    Frame f;
    std::uniform_int_distribution<int> byte(0, 255);
    for (Cell& c : f.cells) c = Cell{uint8_t(byte(rng)), uint8_t(byte(rng))};
    f.cursorRow = std::uniform_int_distribution<int>(1, kRows)(rng);
    f.cursorColumn = std::uniform_int_distribution<int>(1, kColumns + 1)(rng);
    f.cursorVisible = rng() % 2;
    f.cursorShape = rng() % 2 ? CursorShape::block : CursorShape::underline;
    return f;
}

// Changes of the kinds screens make: scattered cells, runs of text, blank
// runs in one colour (to the row end or not), whole rows, everything.
Frame changeFrame(const Frame& a, std::mt19937& rng) {
    Frame b = a;
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    uint8_t palette[4] = {0x17, 0x07, 0x20, uint8_t(pick(0, 255))};
    int changes = pick(0, 12);
    for (int i = 0; i < changes; ++i) {
        int row = pick(1, kRows), column = pick(1, kColumns);
        uint8_t attribute = palette[pick(0, 3)];
        switch (pick(0, 6)) {
            case 0:
                b.at(row, column) = Cell{uint8_t(pick(0, 255)), uint8_t(pick(0, 255))};
                break;
            case 1:
                for (int c = column; c <= std::min(kColumns, column + pick(1, 30)); ++c)
                    b.at(row, c) = Cell{uint8_t(pick(32, 126)), attribute};
                break;
            case 2:
                for (int c = column; c <= std::min(kColumns, column + pick(1, 40)); ++c)
                    b.at(row, c) = Cell{uint8_t(pick(0, 9) ? ' ' : 0), attribute};
                break;
            case 3:
                for (int c = column; c <= kColumns; ++c) b.at(row, c) = Cell{' ', attribute};
                if (pick(0, 1)) b.at(row, pick(column, kColumns)) = Cell{'#', attribute};
                break;
            case 4:
                for (int c = 1; c <= kColumns; ++c)
                    b.at(row, c) = Cell{uint8_t(pick(0, 3) ? ' ' : pick(0, 255)), attribute};
                break;
            case 5:
                b.at(kRows, kColumns) = Cell{uint8_t(pick(0, 255)), uint8_t(pick(0, 255))};
                break;
            case 6: {  // text moved left, as a shorter title before the same tail
                int k = pick(1, 20);
                for (int c = column; c + k <= kColumns; ++c) b.at(row, c) = b.at(row, c + k);
                for (int c = std::max(column, kColumns - k + 1); c <= kColumns; ++c)
                    b.at(row, c) = Cell{uint8_t(pick(0, 1) ? ' ' : pick(32, 126)), attribute};
                if (pick(0, 1)) putText(b, row, column, "abc", attribute);
                break;
            }
        }
    }
    if (pick(0, 9) == 0) b = randomFrame(rng);
    if (pick(0, 2) == 0) {
        b.cursorRow = pick(1, kRows);
        b.cursorColumn = pick(1, kColumns + 1);
    }
    if (pick(0, 3) == 0) b.cursorVisible = !b.cursorVisible;
    if (pick(0, 3) == 0) b.cursorShape = pick(0, 1) ? CursorShape::block : CursorShape::underline;
    return b;
}

TEST(Renderer, RandomPairsReachTheNextFrame) {
    for (TerminalKind kind : kTerminalKinds) {
        std::mt19937 rng(20240611);
        for (int i = 0; i < 300; ++i) {
            Frame a = i % 3 == 0 ? randomFrame(rng) : blankFrame(i % 2 ? 0x17 : 0x07);
            if (i % 3 == 1) a = changeFrame(a, rng);
            Frame b = changeFrame(a, rng);
            checkTransition(a, b, "pair " + std::to_string(i), kind);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(Renderer, LongRunOfFramesOnOneTerminal) {
    // The diff assumes the terminal shows the last frame exactly, with the
    // pen and cursor the last update left, so errors would pile up over a run.
    for (TerminalKind kind : kTerminalKinds) {
        std::mt19937 rng(7);
        Emulator term;
        Renderer renderer = rendererFor(kind);
        Frame shown = blankFrame(0x17);
        term.feed(renderer.full(shown));
        for (int i = 0; i < 200; ++i) {
            Frame next = changeFrame(shown, rng);
            term.feed(renderer.diff(shown, next));
            ASSERT_EQ(term.differenceFrom(next), "") << "frame " << i << ", " << kindName(kind);
            ASSERT_EQ(beliefDifference(renderer, term), "") << "frame " << i << ", " << kindName(kind);
            shown = next;
        }
        EXPECT_EQ(term.scrolls, 0);
    }
}

// A terminal that erases in the pen's colours got the blank screen by one
// erase: the pen is known from there, the cursor not.
TEST(Renderer, SingleCellChangeIsTight) {
    Frame a = blankFrame();
    Frame b = a;
    b.at(5, 10) = Cell{'A', 0x17};
    EXPECT_EQ(diffAfterFull(a, b), "\x1b[5;10H\x1b[44mA");
}

TEST(Renderer, OnePenChangeForARunInOneColour) {
    Frame a = blankFrame(0x17);
    Frame b = a;
    putText(b, 3, 1, "Codice", 0x17);
    putText(b, 3, 10, "Titolo", 0x17);  // gap of 3 blanks: written through
    b.cursorRow = 3;
    b.cursorColumn = 16;
    EXPECT_EQ(diffAfterFull(a, b), "\x1b[3HCodice   Titolo");
}

TEST(Renderer, CursorAfterATypedPromptIsReachedByWriting) {
    Frame a = blankFrame(0x17);
    Frame b = a;
    putText(b, 22, 3, "Codice? ", 0x17);  // the last blank is no change
    b.cursorRow = 22;
    b.cursorColumn = 11;
    b.cursorVisible = true;
    EXPECT_EQ(diffAfterFull(a, b), "\x1b[22;3HCodice? \x1b[4 q\x1b[?25h");
}

TEST(Renderer, PenChangesOnlyWhatDiffers) {
    Frame a = blankFrame(0x17);
    Frame b = a;
    putText(b, 1, 1, "ab", 0x17);
    putText(b, 1, 3, "cd", 0x1F);  // foreground only: bright white
    putText(b, 1, 5, "e", 0x9F);   // blink on
    b.cursorColumn = 6;
    EXPECT_EQ(diffAfterFull(a, b), "\x1b[Hab\x1b[97mcd\x1b[5me");
}

// Letters typed into an answer, one update each: the pen and the cursor
// the last update left are where the next letter needs them, so a letter
// costs its glyph and nothing else.
TEST(Renderer, TypedLettersCostTheirGlyphsOnly) {
    Frame prompt = blankFrame(0x07);
    putText(prompt, 23, 1, "Chiave? ", 0x07);
    prompt.cursorRow = 23;
    prompt.cursorColumn = 9;
    prompt.cursorVisible = true;
    Renderer renderer;
    Emulator term;
    term.feed(renderer.full(prompt));
    Frame shown = prompt;
    for (char letter : std::string("Calvino")) {
        Frame next = shown;
        next.at(23, next.cursorColumn++) = Cell{static_cast<uint8_t>(letter), 0x07};
        std::string bytes = renderer.diff(shown, next);
        EXPECT_EQ(bytes, std::string(1, letter));
        term.feed(bytes);
        ASSERT_EQ(term.differenceFrom(next), "") << letter;
        shown = next;
    }
    Frame rubbed = shown;  // Backspace: one cell blanked, the cursor one back
    rubbed.at(23, --rubbed.cursorColumn) = Cell{' ', 0x07};
    EXPECT_EQ(renderer.diff(shown, rubbed), "\b \b");
}

// The pen and the cursor carry over from one update to the next: the
// second update neither resets the pen nor places the cursor absolutely.
TEST(Renderer, PenAndCursorCarryOverBetweenUpdates) {
    Frame a = blankFrame(0x07);
    Frame b = a;
    putText(b, 10, 1, "uno", 0x17);
    b.cursorRow = 10;
    b.cursorColumn = 4;
    Frame c = b;
    putText(c, 10, 5, "due", 0x17);
    c.cursorColumn = 8;
    Renderer renderer;
    renderer.full(a);
    EXPECT_EQ(renderer.diff(a, b), "\x1b[10H\x1b[44muno");
    EXPECT_EQ(renderer.state().pen, 0x17);
    EXPECT_EQ(renderer.state().cursorRow, 10);
    EXPECT_EQ(renderer.state().cursorColumn, 4);
    EXPECT_EQ(renderer.diff(b, c), "\x1b[Cdue");
}

// Down a row by a line feed where the driver passes it as it is (the
// terminal's own output processing would make it CR LF), and a hidden cursor
// left where the writing ends until it is shown.
TEST(Renderer, LineFeedsMoveDownAndAHiddenCursorStaysPut) {
    Frame a = blankFrame(0x07);
    Frame b = a;
    putText(b, 7, 19, "2", 0x07);
    putText(b, 8, 18, "Zeno", 0x07);
    b.cursorRow = 23;
    b.cursorColumn = 79;
    Frame shown = b;
    shown.cursorVisible = true;
    for (bool lineFeeds : {true, false}) {
        Renderer renderer;
        renderer.setLineFeeds(lineFeeds);
        Emulator term;
        term.feed(renderer.full(a));
        std::string bytes = renderer.diff(a, b);
        EXPECT_EQ(bytes, lineFeeds ? "\x1b[7;19H2\n\b\bZeno" : "\x1b[7;19H2\x1b[B\b\bZeno");
        term.feed(bytes);
        EXPECT_EQ(term.differenceFrom(b), "");
        EXPECT_EQ(term.cursor().row, 7);
        EXPECT_EQ(term.cursor().col, 21);
        EXPECT_EQ(beliefDifference(renderer, term), "");
        bytes = renderer.diff(b, shown);
        EXPECT_EQ(bytes, "\x1b[23;79H\x1b[4 q\x1b[?25h");
        term.feed(bytes);
        EXPECT_EQ(term.differenceFrom(shown), "");
    }
}

// After anything that may have changed the terminal behind the renderer's
// back (a stop and continue, a resize, someone else's output) nothing it
// believed is used: an absolute move, a full pen, the cursor shape and
// visibility sent again.
TEST(Renderer, ForgetsPenCursorAndShapeWhenTold) {
    Frame a = blankFrame(0x07);
    a.cursorRow = 3;
    a.cursorColumn = 5;
    a.cursorVisible = true;
    Frame b = a;
    putText(b, 3, 5, "x", 0x07);
    b.cursorColumn = 6;
    Renderer renderer;
    renderer.full(a);
    EXPECT_EQ(renderer.diff(a, a), "");
    renderer.forget();
    EXPECT_EQ(renderer.state().pen, -1);
    EXPECT_EQ(renderer.state().cursorRow, 0);
    std::string bytes = renderer.diff(a, b);
    EXPECT_EQ(bytes, "\x1b[3;5H\x1b[0;37;40mx\x1b[4 q\x1b[?25h");
    Emulator term;  // the terminal was left in another pen, cursor, shape
    term.feed(Renderer().full(a));
    term.feed("\x1b[1;31;43m\x1b[9;9H\x1b[2 q\x1b[?25l");
    term.feed(bytes);
    EXPECT_EQ(term.differenceFrom(b), "");
}

// A shorter title before the same tail: the tail is moved into place by
// deleting characters, not written again.
TEST(Renderer, TextMovedLeftIsDeletedInto) {
    Frame a = blankFrame(0x07);
    putText(a, 8, 18, "Il fu Mattia Pascal (vol. 21)", 0x07);
    Frame b = blankFrame(0x07);
    putText(b, 8, 18, "La storia (vol. 21)", 0x07);
    Renderer renderer;
    Emulator term;
    term.feed(renderer.full(a));
    std::string bytes = renderer.diff(a, b);
    EXPECT_EQ(bytes, "\x1b[18G\x1b[10PLa storia");
    term.feed(bytes);
    EXPECT_EQ(term.differenceFrom(b), "");
    // Nothing is deleted where erases can't be trusted: the gap would fill
    // in the terminal's own colours.
    EXPECT_EQ(diffAfterFull(a, b, Erases::unreliable).find('P'), std::string::npos);
}

TEST(Renderer, BlankTailIsErased) {
    Frame a = blankFrame(0x17);
    putText(a, 4, 1, std::string(80, 'x'), 0x17);
    Frame b = a;
    putText(b, 4, 11, std::string(70, ' '), 0x17);
    // The paint of `a` ended on the row's last cell, the wrap held back: a CR leaves it.
    EXPECT_EQ(diffAfterFull(a, b), "\r\x1b[11G\x1b[K");
    EXPECT_EQ(diffAfterFull(a, b, Erases::unreliable), "\x1b[4;11H" + std::string(70, ' '));
}

TEST(Renderer, BlankRunInsideARowIsErasedWithEch) {
    Frame a = blankFrame(0x17);
    putText(a, 4, 1, std::string(80, 'x'), 0x17);
    Frame b = a;
    putText(b, 4, 11, std::string(40, ' '), 0x17);
    b.cursorRow = 4;
    b.cursorColumn = 11;
    EXPECT_EQ(diffAfterFull(a, b), "\r\x1b[11G\x1b[40X");
}

TEST(Renderer, BottomRightCellNeedsAnAbsoluteMoveAfter) {
    Frame a = blankFrame();
    Frame b = a;
    b.at(25, 80) = Cell{'*', 7};
    b.cursorRow = 25;
    b.cursorColumn = 80;
    b.cursorVisible = true;
    EXPECT_EQ(diffAfterFull(a, b), "\x1b[25;80H*\r\x1b[80G\x1b[4 q\x1b[?25h");
}

TEST(Renderer, CursorVisibilityAndShapeOnlyWhenTheyChange) {
    Frame a = blankFrame();
    Frame shown = a;
    shown.cursorVisible = true;
    Frame block = shown;
    block.cursorShape = CursorShape::block;
    Frame hiddenBlock = a;
    hiddenBlock.cursorShape = CursorShape::block;
    Renderer renderer;
    renderer.full(a);
    EXPECT_EQ(renderer.diff(a, shown), "\x1b[H\x1b[4 q\x1b[?25h");  // placed when shown
    EXPECT_EQ(renderer.diff(shown, shown), "");
    EXPECT_EQ(renderer.diff(shown, block), "\x1b[2 q");
    EXPECT_EQ(renderer.diff(block, a), "\x1b[?25l");
    EXPECT_EQ(renderer.diff(a, hiddenBlock), "");  // not visible: nothing to show
    EXPECT_EQ(renderer.diff(hiddenBlock, block), "\x1b[?25h");  // the terminal kept the block
    EXPECT_EQ(renderer.diff(block, shown), "\x1b[4 q");
}

// From a screen full of text to an almost empty one, an erase per row costs
// more than erasing the screen once: the update is the whole repaint.
TEST(Renderer, LargeChangeGivesWayToARepaint) {
    Frame a = blankFrame(0x17);
    for (int row = 1; row <= kRows; ++row) putText(a, row, 1, std::string(60, 'x'), 0x17);
    Frame b = blankFrame(0x07);
    putText(b, 12, 30, "ZOLT", 0x07);
    Renderer renderer;
    Emulator term;
    term.feed(renderer.full(a));
    std::string bytes = renderer.diff(a, b);
    EXPECT_EQ(bytes, Renderer().full(b));
    term.feed(bytes);
    EXPECT_EQ(term.differenceFrom(b), "");
    // Where nothing may be erased the repaint is never the shorter.
    Renderer safe(Erases::unreliable);
    safe.full(a);
    EXPECT_FALSE(erasesAnything(safe.diff(a, b)));
}

TEST(Renderer, FullPaintErasesFirstWhereErasesAreTrusted) {
    Frame f = blankFrame(0x17);
    EXPECT_EQ(Renderer(Erases::inPen).full(f), "\x1b[?25l\x1b[0;37;44m\x1b[2J");
    // The commonest blank is erased; the rest is written over it.
    putText(f, 1, 1, std::string(80, ' '), 0x70);
    putText(f, 1, 1, "ZOLT", 0x70);
    EXPECT_EQ(Renderer(Erases::inPen).full(f), "\x1b[?25l\x1b[0;37;44m\x1b[2J\x1b[H\x1b[30;47mZOLT\x1b[K");
}

TEST(Renderer, FullPaintWritesEveryCellWhereErasesAreNotTrusted) {
    Frame f = blankFrame(0x17);
    std::string bytes = Renderer(Erases::unreliable).full(f);
    EXPECT_EQ(bytes.rfind("\x1b[?25l\x1b[H", 0), 0u);
    EXPECT_FALSE(erasesAnything(bytes));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), kRows * kColumns);
}

// From the terminfo database: bce, and every erase the renderer writes.
TEST(Renderer, ErasesAreTrustedByTerminalName) {
    struct Case {
        const char* term;
        const char* noErase;
        Erases expected;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, Erases::inPen},
        {"xterm", "", Erases::inPen},
        {"linux", nullptr, Erases::inPen},
        {"tmux-256color", nullptr, Erases::unreliable},
        {"screen.xterm-256color", nullptr, Erases::unreliable},
        {"screen", nullptr, Erases::unreliable},
        {"screen-256color-bce", nullptr, Erases::unreliable},  // bce, but no ECH
        {"vt100", nullptr, Erases::unreliable},
        {"vt220", nullptr, Erases::unreliable},  // ECH and DCH, but no bce
        {"dumb", nullptr, Erases::unreliable},
        {"no-such-terminal", nullptr, Erases::unreliable},
        {"", nullptr, Erases::unreliable},
        {nullptr, nullptr, Erases::unreliable},
        {"xterm-256color", "1", Erases::unreliable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::erasesFor(terminfo::capabilitiesFor(c.term), c.noErase), c.expected)
            << (c.term ? c.term : "(unset)") << " / " << (c.noErase ? c.noErase : "(unset)");
}

TEST(Renderer, RestoreGivesTheTerminalBack) {
    Frame f = blankFrame(0x17);
    putText(f, 24, 1, test::texts::kExitRequest, 0x17);
    f.cursorRow = 25;
    f.cursorColumn = 1;
    Emulator term;
    Renderer renderer;
    term.feed(renderer.full(f));
    ASSERT_FALSE(term.cursorVisible);
    std::string bytes = renderer.restore(f);
    term.feed(bytes);
    EXPECT_EQ(bytes, "\x1b[0m\x1b[25H\x1b[0 q\x1b[?25h");
    EXPECT_TRUE(term.cursorVisible);
    EXPECT_EQ(term.cursor().row, 24);
    EXPECT_EQ(term.cursor().col, 0);
    term.feed("$");  // the shell's prompt comes in the terminal's own colours
    VTermScreenCell cell = term.cellAt(25, 1);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    EXPECT_EQ(cell.chars[0], U'$');
    EXPECT_EQ(renderer.state().pen, -1);  // the reset pen is none of ours
}

}  // namespace
}  // namespace zolt

namespace zolt {
namespace {

// Terminals by what their entry and their character set are.
struct Profile {
    const char* name;
    const char* term;  // nullptr: one the database does not know
    const char* charset;
};
constexpr Profile kProfiles[] = {
    {"xterm in Latin-1", "xterm", "ISO-8859-1"},
    {"xterm in ASCII", "xterm-256color", "ANSI_X3.4-1968"},
    {"Linux console in Latin-9", "linux", "ISO-8859-15"},
    {"vt220 in Latin-1", "vt220", "ISO-8859-1"},
    {"vt100 in ASCII", "vt100", "ANSI_X3.4-1968"},
    {"screen in UTF-8", "screen", "UTF-8"},
    {"unknown terminal in ASCII", nullptr, "ANSI_X3.4-1968"},
};

Renderer rendererFor(const Profile& p) {
    const terminfo::Capabilities caps =
        p.term != nullptr ? terminfo::capabilitiesFor(p.term) : terminfo::safeDefaults();
    return Renderer(caps, charset::Table(p.charset), Renderer::erasesFor(caps, nullptr));
}

bool latin1(const Profile& p) { return std::string_view(p.charset).starts_with("ISO-8859"); }

// A terminal whose entry has no colours: reverse video, no colours.
bool monochrome(const Profile& p) {
    if (p.term == nullptr) return false;
    const terminfo::Capabilities caps = terminfo::capabilitiesFor(p.term);
    return caps.known && caps.colours == 0;
}

// What each code looks like on the terminal, written alone on a fresh one.
std::array<char32_t, 256> shownAlone(const Profile& p) {
    std::array<char32_t, 256> shown{};
    for (int code = 0; code < 256; ++code) {
        Emulator term;
        term.latin1 = latin1(p);
        term.monochrome = monochrome(p);
        Frame f = blankFrame();
        f.at(1, 1) = Cell{static_cast<uint8_t>(code), 7};
        term.feed(rendererFor(p).full(f));
        const VTermScreenCell cell = term.cellAt(1, 1);
        shown[code] = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    }
    return shown;
}

// What the screens are made of, in each character set: the box as lines
// (double ones single in the line-drawing set), letters as themselves, the
// rest as the set's own character or '?'.
TEST(RendererCharsets, EachGlyphAsTheTerminalCanShowIt) {
    struct Case {
        int profile;
        std::u32string shown;  // of the codes below, in order
    };
    // ╔ ═ ╗ ║ ╚ ╝ ─ │ A à ½ ☺ ⌂ ¶ ° █
    const std::array<uint8_t, 16> codes = {201, 205, 187, 186, 200, 188, 196, 179, 'A', 133, 171, 1, 127, 20, 248, 219};
    const Case cases[] = {
        {0, U"┌─┐│└┘─│Aà½??¶°?"},
        {1, U"┌─┐│└┘─│A?????°?"},
        {2, U"┌─┐│└┘─│Aà???¶°?"},
        {3, U"┌─┐│└┘─│Aà½??¶°?"},
        {4, U"┌─┐│└┘─│A?????°?"},
        {5, U"╔═╗║╚╝─│Aà½☺⌂¶°█"},
        {6, U"+-+|++-|A???????"},
    };
    for (const Case& c : cases) {
        const Profile& p = kProfiles[c.profile];
        const std::array<char32_t, 256> shown = shownAlone(p);
        for (std::size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(shown[codes[i]], c.shown[i]) << p.name << ", code " << int(codes[i]);
    }
}

// Diffs on each kind of terminal come out as that terminal shows each
// glyph alone: the line-drawing set is left after each row, and a
// terminal without VPA and CHA gets neither.
TEST(RendererCharsets, PairsReachTheNextFrameOnEveryTerminal) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        const std::array<char32_t, 256> shown = shownAlone(p);
        const terminfo::Capabilities caps =
            p.term != nullptr ? terminfo::capabilitiesFor(p.term) : terminfo::safeDefaults();
        std::mt19937 rng(99);
        std::vector<PairCase> pairs = handMadePairs();
        for (int i = 0; i < 120; ++i) {
            Frame a = i % 3 == 0 ? randomFrame(rng) : blankFrame(i % 2 ? 0x17 : 0x07);
            Frame b = changeFrame(a, rng);
            pairs.push_back({"random", a, b});
        }
        for (const PairCase& c : pairs) {
            Emulator term;
            term.latin1 = latin1(p);
            term.monochrome = monochrome(p);
            term.feed("\x1b[1;33;45mgarbage\x1b[0m");
            Renderer renderer = rendererFor(p);
            const std::string paint = renderer.full(c.a);
            term.feed(paint);
            ASSERT_EQ(term.differenceFrom(c.a, &shown), "") << c.name << " after full";
            const std::string change = renderer.diff(c.a, c.b);
            term.feed(change);
            ASSERT_EQ(term.differenceFrom(c.b, &shown), "") << c.name << " after diff " << ::testing::PrintToString(change);
            ASSERT_EQ(beliefDifference(renderer, term), "") << c.name;
            EXPECT_EQ(term.scrolls, 0) << c.name;
            const std::string all = paint + change;
            if (monochrome(p)) {
                // No colour at all: SGR resets, reverse video and blink only.
                for (std::size_t at = all.find("\x1b["); at != std::string::npos; at = all.find("\x1b[", at + 1)) {
                    std::size_t end = at + 2;
                    while (end < all.size() && (std::isdigit(static_cast<unsigned char>(all[end])) || all[end] == ';')) ++end;
                    if (end >= all.size() || all[end] != 'm') continue;
                    for (std::size_t k = at + 2; k < end; ++k)
                        ASSERT_TRUE(all[k] == ';' || all[k] == '0' || all[k] == '5' || all[k] == '7')
                            << c.name << " " << ::testing::PrintToString(all.substr(at, end - at + 1));
                }
            }
            if (!charset::isUtf8(p.charset)) {
                // Nothing a terminal of 8-bit text would take for a control.
                for (char ch : all) ASSERT_FALSE(static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) < 0xA0) << c.name;
            }
            if (std::string_view(p.charset).starts_with("ANSI")) {
                for (char ch : all) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << c.name;
            }
            if (!caps.columnAddress || !caps.rowAddress) {
                for (std::size_t at = all.find("\x1b["); at != std::string::npos; at = all.find("\x1b[", at + 1)) {
                    std::size_t end = at + 2;
                    while (end < all.size() && (std::isdigit(static_cast<unsigned char>(all[end])) || all[end] == ';')) ++end;
                    ASSERT_TRUE(end >= all.size() || (all[end] != 'G' && all[end] != 'd')) << c.name;
                }
            }
        }
    }
}

// The frame's box in the line-drawing set: one shift in and out a row,
// the moves between its two sides inside the shift.
TEST(RendererCharsets, OneShiftARowForTheBox) {
    const terminfo::Capabilities xterm = terminfo::capabilitiesFor("xterm");
    Renderer renderer(xterm, charset::Table("ISO-8859-1"), Erases::inPen);
    Frame box = blankFrame(0x17);
    for (int c = 1; c <= 80; ++c) box.at(2, c) = Cell{205, 0x17};
    for (int r = 3; r < 24; ++r) {
        box.at(r, 1) = Cell{186, 0x17};
        box.at(r, 80) = Cell{186, 0x17};
    }
    const std::string bytes = renderer.full(box);
    auto count = [&bytes](std::string_view what) {
        int n = 0;
        for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\x1b(0"), 22);
    EXPECT_EQ(count("\x1b(B"), 22);
}

// Repeats (REP) on a terminal that has them, read back by libvterm, which
// holds a wrap back at column 80 after a repeat that ends in column 79.
TEST(RendererRepeats, RunsOfAlikeCellsUpToColumn79) {
    const std::string dbl = std::string(1, '\xCD');  // ═
    struct Case {
        const char* name;
        int row;
        int column;
        std::string text;
        bool repeats;       // a REP is expected
        int cursorColumn;   // 0: the cursor stays hidden
        std::string nextRowText;
    };
    const Case cases[] = {
        {"whole row", 5, 1, std::string(80, 'x'), true, 0, ""},
        {"to column 79, another at 80", 5, 1, std::string(79, 'x') + "y", true, 0, ""},
        {"to column 79, then the next row", 5, 2, std::string(78, 'x'), true, 0, "z"},
        {"to column 79, cursor shown at 80", 5, 2, std::string(78, 'x'), true, 80, ""},
        {"to column 79, cursor shown at 81", 5, 2, std::string(78, 'x'), true, 81, ""},
        {"box line to column 80", 2, 1, "\xC9" + [&] { std::string t; for (int i = 0; i < 78; ++i) t += dbl; return t; }() + "\xBB", true, 0, ""},
        {"short run", 7, 10, "xxxx", false, 0, ""},
        {"runs apart", 9, 1, std::string(10, 'a') + std::string(10, 'b') + "c" + std::string(20, 'd'), true, 0, ""},
    };
    const terminfo::Capabilities xterm = terminfo::capabilitiesFor("xterm-256color");
    for (const bool erases : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (erases ? ", erases" : ", no erases"));
            Renderer renderer(xterm, charset::Table("UTF-8"), erases ? Erases::inPen : Erases::unreliable);
            Emulator term;
            const Frame a = blankFrame(0x17);
            term.feed(renderer.full(a));
            Frame b = a;
            putText(b, c.row, c.column, c.text, 0x17);
            if (!c.nextRowText.empty()) putText(b, c.row + 1, 1, c.nextRowText, 0x71);
            if (c.cursorColumn > 0) {
                b.cursorVisible = true;
                b.cursorRow = c.row;
                b.cursorColumn = c.cursorColumn;
            }
            const std::string bytes = renderer.diff(a, b);
            term.feed(bytes);
            EXPECT_EQ(term.differenceFrom(b), "") << ::testing::PrintToString(bytes);
            EXPECT_EQ(beliefDifference(renderer, term), "");
            EXPECT_EQ(bytes.find('b') != std::string::npos, c.repeats) << ::testing::PrintToString(bytes);
            // Then a letter typed at column 80, as at the end of a prompt.
            Frame typed = b;
            typed.at(c.row, kColumns) = Cell{'Q', 0x17};
            const std::string more = renderer.diff(b, typed);
            term.feed(more);
            EXPECT_EQ(term.differenceFrom(typed), "") << ::testing::PrintToString(bytes + more);
            EXPECT_EQ(term.scrolls, 0);
        }
    }
}

// The row drawn beside the row search (console/render_row_search.h):
// moves, glyphs straight on over an unchanged cell, repeats and an ECH from
// the cursor, each where it is the cheapest.
TEST(RendererRepeats, TheDrawnRow) {
    Frame a = blankFrame(0x17);
    putText(a, 7, 1, "Titolo: Il nome della rosa", 0x17);
    putText(a, 7, 41, "Anno: 1980", 0x17);
    putText(a, 7, 60, "abcdefgh", 0x17);
    putText(a, 7, 72, "x y", 0x17);
    Frame b = blankFrame(0x17);
    putText(b, 7, 1, "Titolo: Il pendolo", 0x17);
    putText(b, 7, 28, "==========", 0x17);
    putText(b, 7, 41, "Anno: 1788", 0x17);
    putText(b, 7, 72, "x y", 0x17);
    Renderer renderer(terminfo::capabilitiesFor("xterm-256color"), charset::Table("UTF-8"), Erases::inPen);
    Emulator term;
    term.feed(renderer.full(a));
    const std::string bytes = renderer.diff(a, b);
    EXPECT_EQ(bytes, "\x1b[12Gpendolo \x1b[8b=\x1b[9b\x1b[48G788\x1b[17X");
    term.feed(bytes);
    EXPECT_EQ(term.differenceFrom(b), "");
}

// Where the terminal's entry has no repeat, none is sent.
TEST(RendererRepeats, OnlyWhereTheTerminalHasThem) {
    Frame a = blankFrame(0x17);
    Frame b = a;
    putText(b, 3, 1, std::string(60, '-'), 0x17);
    for (const char* term : {"linux", "screen", "vt220"}) {
        Renderer renderer(terminfo::capabilitiesFor(term), charset::Table("UTF-8"), Erases::unreliable);
        renderer.full(a);
        EXPECT_EQ(renderer.diff(a, b).find('b'), std::string::npos) << term;
    }
}

// A screen of boxes and blanks costs a fraction of its cells; the change
// from it to an almost empty one is still weighed against a repaint.
TEST(RendererRepeats, BoxScreenRepaintIsSmall) {
    const terminfo::Capabilities xterm = terminfo::capabilitiesFor("xterm-256color");
    Frame box = blankFrame(0x17);
    for (int r : {2, 7, 13, 21, 23}) {
        box.at(r, 1) = Cell{204, 0x17};
        for (int c = 2; c < 80; ++c) box.at(r, c) = Cell{205, 0x17};
        box.at(r, 80) = Cell{185, 0x17};
    }
    for (int r = 3; r < 23; ++r)
        if (box.at(r, 1).code == ' ') box.at(r, 1) = box.at(r, 80) = Cell{186, 0x17};
    Renderer plain(Erases::inPen);
    Renderer repeating(xterm, charset::Table("UTF-8"), Erases::inPen);
    const std::string without = plain.full(box);
    const std::string with = repeating.full(box);
    EXPECT_LT(with.size() * 3, without.size());
    Emulator term;
    term.feed(with);
    EXPECT_EQ(term.differenceFrom(box), "");
    // From rows of text to the box: the repaint wins.
    Frame text = blankFrame(0x70);
    for (int r = 1; r <= kRows; ++r) putText(text, r, 1, std::string(70, 'a' + r % 26), 0x70);
    repeating.full(text);
    const std::string change = repeating.diff(text, box);
    EXPECT_EQ(change.rfind("\x1b[?25l", 0), 0u) << "not a repaint: " << change.size() << " bytes";
}

}  // namespace
}  // namespace zolt

namespace zolt {
namespace {

// Where the letters of a tab-separated line land on a terminal `columns`
// wide that was sent `bytes` first: the column of each letter. As many
// letters as standard stops fit on the row.
std::vector<int> tabbedColumns(const std::string& bytes, int columns) {
    VTerm* vt = vterm_new(kRows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    std::string all = bytes + "\x1b[25;1H\x1b[2KA";
    for (int k = 1; k < 15 && 1 + 8 * k <= columns; ++k) all += std::string("\t") + char('A' + k);
    vterm_input_write(vt, all.data(), all.size());
    std::vector<int> at;
    for (int c = 0; c < columns; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{kRows - 1, c}, &cell);
        if (cell.chars[0] >= 'A' && cell.chars[0] <= 'O') at.push_back(c + 1);
    }
    vterm_free(vt);
    return at;
}

std::vector<int> standardStops(int columns) {
    std::vector<int> at;
    for (int c = 1; c <= columns && at.size() < 15; c += 8) at.push_back(c);
    return at;
}

// A book screen's fields changing update after update, at the same
// columns: terminals with tab stops get stops of the renderer's own and
// HTs to them, every screen exact; the terminal given back has its
// standard stops again across the window, however wide; a terminal
// without them gets neither.
TEST(RendererTabStops, LearnedFromTheMovesAndGivenBack) {
    struct Case {
        const char* term;  // nullptr: unknown
        bool tabs;
    };
    const Case cases[] = {{"xterm-256color", true}, {"linux", true}, {"screen", true}, {"vt100", true}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term != nullptr ? c.term : "unknown");
        const terminfo::Capabilities caps = c.term != nullptr ? terminfo::capabilitiesFor(c.term) : terminfo::safeDefaults();
        ASSERT_EQ(caps.tabStops, c.tabs);
        for (const bool lineFeeds : {true, false}) {
            Renderer renderer(caps, charset::Table("UTF-8"), Renderer::erasesFor(caps, nullptr));
            renderer.setLineFeeds(lineFeeds);
            Emulator term;
            term.monochrome = caps.known && caps.colours == 0;
            std::mt19937 rng(5);
            Frame shown = blankFrame();
            putText(shown, 7, 1, "Codice:", 7);
            putText(shown, 8, 1, "Titolo:", 7);
            putText(shown, 9, 1, "Autore:", 7);
            std::string all = renderer.full(shown);
            term.feed(all);
            for (int i = 0; i < 60; ++i) {
                Frame next = shown;
                for (int row = 7; row <= 9; ++row) {
                    const int from = row == 7 ? 19 : 18;
                    const int length = std::uniform_int_distribution<int>(1, 30)(rng);
                    for (int col = from; col <= kColumns; ++col) next.at(row, col) = Cell{' ', 7};
                    for (int k = 0; k < length; ++k)
                        next.at(row, from + k) = Cell{uint8_t('a' + std::uniform_int_distribution<int>(0, 25)(rng)), 7};
                }
                if (i % 7 == 0) next = changeFrame(next, rng);
                const std::string bytes = renderer.diff(shown, next);
                term.feed(bytes);
                ASSERT_EQ(term.differenceFrom(next), "") << "update " << i << " " << ::testing::PrintToString(bytes);
                ASSERT_EQ(beliefDifference(renderer, term), "") << "update " << i;
                all += bytes;
                shown = next;
            }
            EXPECT_EQ(all.find('\t') != std::string::npos, c.tabs);
            EXPECT_EQ(all.find("\x1bH") != std::string::npos, c.tabs);
            EXPECT_EQ(tabbedColumns(all, kColumns) == standardStops(kColumns), !c.tabs);
            for (const int width : {80, 132}) {
                Renderer copy = renderer;
                const std::string back = all + copy.restore(shown, width);
                EXPECT_EQ(tabbedColumns(back, width), standardStops(width)) << width << " columns";
            }
            // Forgotten (a resize, a stop), the stops are learned again and
            // still given back.
            renderer.forget();
            std::string again = renderer.full(shown);
            for (int i = 0; i < 10; ++i) {
                Frame next = shown;
                putText(next, 8, 18, std::string(std::size_t(5 + i), char('k' + i)), 7);
                again += renderer.diff(shown, next);
                shown = next;
            }
            EXPECT_EQ(tabbedColumns(all + again + renderer.restore(shown), kColumns), standardStops(kColumns));
        }
    }
}

}  // namespace
}  // namespace zolt

namespace zolt {
namespace {

// The bytes the renderer sends, pinned: a change to the renderer that
// should only make it faster must not move one byte on any terminal. Each
// terminal gets one renderer for a long run of updates (so that the tab
// stops it learns and the pen and cursor it carries over all play their
// part), the book screen's field updates among them, and fresh renderers
// for single pairs. A deliberate change of the bytes records new digests.
struct DigestTerminal {
    const char* term;  // nullptr: one the database does not know
    const char* charset;
    bool lineFeeds = true;
    bool noErase = false;  // as with ZOLT_NO_ERASE set
};
constexpr DigestTerminal kDigestTerminals[] = {
    {"xterm-256color", "UTF-8"},
    {"xterm-256color", "UTF-8", false},
    {"xterm-256color", "UTF-8", true, true},
    {"xterm", "ISO-8859-1"},
    {"screen", "UTF-8"},
    {"linux", "ISO-8859-15"},
    {"vt220", "ISO-8859-1"},
    {"vt100", "ANSI_X3.4-1968"},
    {nullptr, "ANSI_X3.4-1968"},
    {"xterm-256color", "ANSI_X3.4-1968", false},
};

uint64_t fnv1a(uint64_t hash, std::string_view bytes) {
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return hash;
}

// A book screen: a box, labels, and fields from column 18 or 19 whose texts
// change length from one book to the next.
Frame bookFrame(std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Frame f = blankFrame(7);
    putText(f, 1, 1, "GESTIONE BIBLIOTECA", 0x47);
    std::string top(1, char(201));
    top += std::string(78, char(205));
    top += char(187);
    putText(f, 2, 1, top, 0x20);
    const char* labels[] = {"Codice:", "Titolo:", "Autore:", "Classificazione:", "Editore:"};
    for (int i = 0; i < 5; ++i) {
        putText(f, 7 + i, 1, labels[i], 7);
        std::string text = i == 0 ? std::to_string(pick(1, 65535)) : std::string();
        const int words = i == 0 ? 0 : pick(1, 5);
        for (int w = 0; w < words; ++w) {
            if (w > 0) text += ' ';
            for (int k = pick(1, 9); k > 0; --k) text += char(pick(0, 3) ? pick('a', 'z') : pick('A', 'Z'));
        }
        putText(f, 7 + i, i == 0 ? 19 : 18, text, 7);
    }
    putText(f, 13, 1, "Prestato all'utente :  0  -               -", 7);
    return f;
}

TEST(RendererDigest, BytesOnEveryTerminalStayAsRecorded) {
    constexpr uint64_t kRecorded[std::size(kDigestTerminals)] = {
        0x4a186db9d7f8fae2, 0x70685eb0ae9f43c7, 0xa1af53a3443234a5, 0x52ed5805d1cf0233, 0x2bc0f19637b1194e,
        0x609adcb3b63f23de, 0x3eaf8f29e9c06c9f, 0xf66914df18d47839, 0x4daa3bca9d30b05c, 0xe0b4d3590c5b3beb};
    for (std::size_t t = 0; t < std::size(kDigestTerminals); ++t) {
        const DigestTerminal& d = kDigestTerminals[t];
        const terminfo::Capabilities caps =
            d.term != nullptr ? terminfo::capabilitiesFor(d.term) : terminfo::safeDefaults();
        const charset::Table charset(d.charset);
        auto make = [&] {
            Renderer r(caps, charset, Renderer::erasesFor(caps, d.noErase ? "1" : nullptr));
            r.setLineFeeds(d.lineFeeds);
            return r;
        };
        uint64_t hash = 0xcbf29ce484222325ULL;
        std::mt19937 rng(31);
        Renderer renderer = make();
        Frame shown = bookFrame(rng);
        hash = fnv1a(hash, renderer.full(shown));
        for (int i = 0; i < 600; ++i) {
            Frame next = i % 4 == 3 ? changeFrame(shown, rng) : bookFrame(rng);
            if (i % 4 == 2) {
                // A field with a few letters taken out: its tail moves left.
                next = shown;
                const int row = std::uniform_int_distribution<int>(8, 11)(rng);
                const int at = std::uniform_int_distribution<int>(18, 30)(rng);
                const int k = std::uniform_int_distribution<int>(1, 6)(rng);
                for (int c = at; c <= kColumns; ++c) next.at(row, c) = c + k <= kColumns ? shown.at(row, c + k) : Cell{};
            }
            if (i % 4 != 3) {
                next.cursorVisible = i % 8 == 1;
                next.cursorRow = 8;
                next.cursorColumn = 18;
            }
            hash = fnv1a(hash, renderer.diff(shown, next));
            shown = next;
        }
        hash = fnv1a(hash, renderer.restore(shown, 120));
        for (int i = 0; i < 200; ++i) {
            Frame a = i % 3 == 0 ? randomFrame(rng) : blankFrame(i % 2 ? 0x17 : 0x07);
            if (i % 3 == 1) a = changeFrame(a, rng);
            Frame b = changeFrame(a, rng);
            Renderer fresh = make();
            hash = fnv1a(hash, fresh.full(a));
            hash = fnv1a(hash, fresh.diff(a, b));
        }
        EXPECT_EQ(hash, kRecorded[t]) << (d.term != nullptr ? d.term : "unknown") << " in " << d.charset
                                       << (d.lineFeeds ? "" : ", no line feeds") << (d.noErase ? ", no erases" : "") << ": 0x" << std::hex << hash;
    }
}

// An update written onto bytes already waiting is those bytes and then the
// same update, also where a whole repaint replaces the changes.
TEST(RendererDiff, OntoWaitingBytesTheSameUpdate) {
    const std::string waiting = "\x1b[0;37;40m";
    for (const DigestTerminal& d : kDigestTerminals) {
        const terminfo::Capabilities caps =
            d.term != nullptr ? terminfo::capabilitiesFor(d.term) : terminfo::safeDefaults();
        const charset::Table charset(d.charset);
        Renderer alone(caps, charset, Renderer::erasesFor(caps, d.noErase ? "1" : nullptr));
        alone.setLineFeeds(d.lineFeeds);
        Renderer onto = alone;
        std::mt19937 rng(17);
        Frame shown = bookFrame(rng);
        alone.full(shown);
        onto.full(shown);
        for (int i = 0; i < 60; ++i) {
            const Frame next = i % 5 == 0 ? randomFrame(rng) : i % 2 ? changeFrame(shown, rng) : bookFrame(rng);
            const std::string own = alone.diff(shown, next);
            std::string out = waiting;
            onto.diff(shown, next, out);
            ASSERT_EQ(out, waiting + own) << (d.term != nullptr ? d.term : "unknown") << " update " << i;
            shown = next;
        }
    }
}

}  // namespace
}  // namespace zolt
