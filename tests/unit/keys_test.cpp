// KeyDecoder: terminal bytes in, key values out.
#include "console/keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zolt {
namespace {

using Keys = std::vector<Key>;

// Scan codes and trap numbers as numbers: what a PC keyboard and the trap table give.
Key scan(int code, int trap = 0) { return Key::scanCode(static_cast<uint8_t>(code), static_cast<TrapKey>(trap)); }
// The cast lets callers pass a char or a code above 127 alike: ch('a') is character 97, ch(138)
// the code page 437 letter 138.
Key ch(int c) { return Key::character(static_cast<uint8_t>(c)); }
// A refusal is just its flag, with value and trap left at their defaults, so what the tables check
// is how many refusals come and at which place.
Key refused() { return Key{.refused = true}; }
Key ctrlBreak() { return Key{.ctrlBreak = true}; }
const Key kEscKey = ch(27);

// The flags are tested first because a break or a refusal has no value to print. Other keys show
// their bytes as decimal numbers, so cursor up reads "\0\72" trap 11. The unsigned loop variable
// keeps codes above 127 positive: 138 prints as \138, not \-118.
std::string describe(const Key& k) {
    if (k.ctrlBreak) return "ctrlBreak";
    if (k.refused) return "refused";
    std::string s = "\"";
    for (unsigned char c : k.value) s += "\\" + std::to_string(c);
    return s + "\" trap " + std::to_string(static_cast<int>(k.trap));
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, which searches the namespace of Key itself.
// That is why the unnamed namespace is closed before it and opened again after it; inside, it
// would not be found and failures would print raw bytes.
void PrintTo(const Key& k, std::ostream* os) { *os << describe(k); }

namespace {

// Takes the finished keys in order and leaves the decoder's queue empty. Bytes still waiting for
// the rest of a sequence or character give no key here; they need more input or a timeout first.
Keys drain(KeyDecoder& d) {
    Keys out;
    while (d.hasKey()) out.push_back(d.take());
    return out;
}

// Feeds everything at one instant, then lets any lone Esc time out.
Keys decode(const std::string& bytes, bool terminal = true) {
    KeyDecoder d(terminal);
    for (unsigned char b : bytes) d.feed(b, 0);
    // The bytes were fed at time 0, so this is the first moment at which a lone Esc or an
    // unfinished character counts as expired.
    d.timeout(KeyDecoder::kEscTimeoutMs);
    // A deadline of -1 means that nothing is pending. Checked here, it holds for each table case
    // as well: no sequence, known or unknown, may leave the decoder waiting.
    EXPECT_EQ(d.deadline(), -1);
    return drain(d);
}

// One row of a decoding table. The name becomes part of the test's name, so it must be unique
// within its table and made of letters, digits and underscores. The bytes are a std::string
// because a NUL may be among them.
struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
};

// Lets GoogleTest print a failing parameter by its name instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }
std::string caseName(const testing::TestParamInfo<Case>& p) { return p.param.name; }

class TerminalInput : public testing::TestWithParam<Case> {};

// Keys compare in full, so a case fails on a wrong trap number or a surplus key as well as on a
// wrong scan code.
TEST_P(TerminalInput, Decodes) {
    EXPECT_EQ(decode(GetParam().bytes), GetParam().keys);
}

// Kept as a string of its own because a hex escape takes in every hex digit after it: "\x1ba"
// would be one oversized character, while E + "a" is ESC and then the letter.
const std::string E = "\x1b";

// Several terminals spell the same key differently, and all spellings must give one result. F1 to
// F10 run from scan code 59 with the trap equal to the key's number, so F6 is 59 + 5 = 64 with
// trap 6. The numbers before the tilde have gaps, 15 then 17 and 21 then 23, so they can't be
// turned into keys by one subtraction. F11 and F12 leave the row at 133 and 134 and have no trap.
INSTANTIATE_TEST_SUITE_P(FunctionKeys, TerminalInput, testing::Values(
    Case{"xterm_F1_is_59_trap_1", E + "OP", {scan(59, 1)}},
    Case{"xterm_F4_is_62_trap_4", E + "OS", {scan(62, 4)}},
    Case{"rxvt_F1_is_59", E + "[11~", {scan(59, 1)}},
    Case{"rxvt_F4_is_62", E + "[14~", {scan(62, 4)}},
    Case{"linux_console_F1_is_59", E + "[[A", {scan(59, 1)}},
    Case{"linux_console_F5_is_63", E + "[[E", {scan(63, 5)}},
    Case{"F5_is_63", E + "[15~", {scan(63, 5)}},
    Case{"F6_is_64", E + "[17~", {scan(64, 6)}},
    Case{"F7_is_65", E + "[18~", {scan(65, 7)}},
    Case{"F8_is_66_trap_8", E + "[19~", {scan(66, 8)}},
    Case{"F9_is_67", E + "[20~", {scan(67, 9)}},
    Case{"F10_is_68_trap_10", E + "[21~", {scan(68, 10)}},
    Case{"F11_is_133_and_no_trap", E + "[23~", {scan(133)}},
    Case{"F12_is_134_and_no_trap", E + "[24~", {scan(134)}}),
    caseName);

// A modifier changes the scan code but not the trap. The number after the semicolon is 1 plus
// shift 1, alt 2 and ctrl 4; with several held, ctrl wins over alt and alt over shift. So 21;4 is
// F10 with 1 + 1 + 2, shift and alt, and gives 104 + 9 = 113. The rows start at 84 for shift, 94
// for ctrl and 104 for alt. The rxvt forms put the modifier in the last byte instead: ^ for ctrl,
// $ for shift, @ for both, while 25~ and 34~ are shifted keys with numbers of their own.
INSTANTIATE_TEST_SUITE_P(ModifiedFunctionKeys, TerminalInput, testing::Values(
    Case{"xterm_shift_F1_is_84_still_trap_1", E + "[1;2P", {scan(84, 1)}},
    Case{"xterm_alt_F1_is_104", E + "[1;3P", {scan(104, 1)}},
    Case{"xterm_ctrl_F1_is_94", E + "[1;5P", {scan(94, 1)}},
    Case{"xterm_ctrl_F1_in_SS3_form_is_94", E + "O5P", {scan(94, 1)}},
    Case{"xterm_shift_F3_in_SS3_form_is_86", E + "O2R", {scan(86, 3)}},
    Case{"xterm_shift_F5_is_88", E + "[15;2~", {scan(88, 5)}},
    Case{"xterm_shift_alt_F10_counts_as_alt", E + "[21;4~", {scan(113, 10)}},
    Case{"xterm_ctrl_shift_F2_counts_as_ctrl", E + "[1;6Q", {scan(95, 2)}},
    Case{"xterm_ctrl_alt_F8_counts_as_ctrl", E + "[19;7~", {scan(101, 8)}},
    Case{"xterm_all_modifiers_F4_counts_as_ctrl", E + "[1;8S", {scan(97, 4)}},
    Case{"xterm_shift_F11_is_135", E + "[23;2~", {scan(135)}},
    Case{"xterm_ctrl_F11_is_137", E + "[23;5~", {scan(137)}},
    Case{"xterm_alt_F12_is_140", E + "[24;3~", {scan(140)}},
    Case{"rxvt_ctrl_F1_is_94", E + "[11^", {scan(94, 1)}},
    Case{"rxvt_shift_F3_is_86", E + "[25~", {scan(86, 3)}},
    Case{"rxvt_shift_F10_is_93", E + "[34~", {scan(93, 10)}},
    Case{"rxvt_ctrl_shift_F5_counts_as_ctrl", E + "[28^", {scan(98, 5)}},
    Case{"rxvt_shift_F11_is_135", E + "[23$", {scan(135)}},
    Case{"rxvt_ctrl_F12_is_138", E + "[24^", {scan(138)}},
    Case{"rxvt_ctrl_shift_F11_counts_as_ctrl", E + "[23@", {scan(137)}}),
    caseName);

// Both introducers, ESC [ and ESC O, give the same arrows. The trap follows the direction whatever
// the modifier: up 11, left 12, right 13, down 14. Shift has no code of its own here and falls
// back to the plain arrow. In the rxvt forms the lower-case letter alone doesn't tell the
// modifier: after ESC [ it means shift, after ESC O it means ctrl.
INSTANTIATE_TEST_SUITE_P(CursorKeys, TerminalInput, testing::Values(
    Case{"up_is_72_trap_11", E + "[A", {scan(72, 11)}},
    Case{"down_is_80_trap_14", E + "[B", {scan(80, 14)}},
    Case{"right_is_77_trap_13", E + "[C", {scan(77, 13)}},
    Case{"left_is_75_trap_12", E + "[D", {scan(75, 12)}},
    Case{"application_mode_up_is_72", E + "OA", {scan(72, 11)}},
    Case{"application_mode_left_is_75", E + "OD", {scan(75, 12)}},
    Case{"xterm_ctrl_left_is_115", E + "[1;5D", {scan(115, 12)}},
    Case{"xterm_ctrl_right_is_116", E + "[1;5C", {scan(116, 13)}},
    Case{"xterm_ctrl_up_is_141", E + "[1;5A", {scan(141, 11)}},
    Case{"xterm_ctrl_down_is_145", E + "[1;5B", {scan(145, 14)}},
    Case{"xterm_alt_up_is_152", E + "[1;3A", {scan(152, 11)}},
    Case{"xterm_alt_left_is_155", E + "[1;3D", {scan(155, 12)}},
    Case{"xterm_alt_right_is_157", E + "[1;3C", {scan(157, 13)}},
    Case{"xterm_alt_down_is_160", E + "[1;3B", {scan(160, 14)}},
    Case{"xterm_shift_down_is_plain_down", E + "[1;2B", {scan(80, 14)}},
    Case{"older_ctrl_left_without_the_1_is_115", E + "[5D", {scan(115, 12)}},
    Case{"rxvt_shift_up_is_plain_up", E + "[a", {scan(72, 11)}},
    Case{"rxvt_shift_right_is_plain_right", E + "[c", {scan(77, 13)}},
    Case{"rxvt_ctrl_left_is_115", E + "Od", {scan(115, 12)}},
    Case{"rxvt_ctrl_down_is_145", E + "Ob", {scan(145, 14)}}),
    caseName);

// None of these keys has a trap, so scan is called without one. In the tilde forms the first
// number names the key and the second the modifier: 5;5~ is page up with ctrl, 132. In the letter
// forms the letter names the key and the first number is a filler 1. Shift again gives the plain
// key.
INSTANTIATE_TEST_SUITE_P(EditingKeys, TerminalInput, testing::Values(
    Case{"home_csi_H_is_71", E + "[H", {scan(71)}},
    Case{"home_ss3_H_is_71", E + "OH", {scan(71)}},
    Case{"home_vt220_1_tilde_is_71", E + "[1~", {scan(71)}},
    Case{"home_rxvt_7_tilde_is_71", E + "[7~", {scan(71)}},
    Case{"end_csi_F_is_79", E + "[F", {scan(79)}},
    Case{"end_ss3_F_is_79", E + "OF", {scan(79)}},
    Case{"end_vt220_4_tilde_is_79", E + "[4~", {scan(79)}},
    Case{"end_rxvt_8_tilde_is_79", E + "[8~", {scan(79)}},
    Case{"insert_is_82", E + "[2~", {scan(82)}},
    Case{"delete_is_83", E + "[3~", {scan(83)}},
    Case{"page_up_is_73", E + "[5~", {scan(73)}},
    Case{"page_down_is_81", E + "[6~", {scan(81)}},
    Case{"shift_tab_is_15", E + "[Z", {scan(15)}},
    Case{"xterm_ctrl_home_is_119", E + "[1;5H", {scan(119)}},
    Case{"xterm_ctrl_end_is_117", E + "[1;5F", {scan(117)}},
    Case{"rxvt_ctrl_home_is_119", E + "[7^", {scan(119)}},
    Case{"rxvt_ctrl_end_is_117", E + "[8^", {scan(117)}},
    Case{"ctrl_page_up_is_132", E + "[5;5~", {scan(132)}},
    Case{"ctrl_page_down_is_118", E + "[6;5~", {scan(118)}},
    Case{"ctrl_insert_is_146", E + "[2;5~", {scan(146)}},
    Case{"ctrl_delete_is_147", E + "[3;5~", {scan(147)}},
    Case{"alt_home_is_151", E + "[1;3H", {scan(151)}},
    Case{"alt_page_up_is_153", E + "[5;3~", {scan(153)}},
    Case{"alt_end_is_159", E + "[1;3F", {scan(159)}},
    Case{"alt_page_down_is_161", E + "[6;3~", {scan(161)}},
    Case{"alt_insert_is_162", E + "[2;3~", {scan(162)}},
    Case{"alt_delete_is_163", E + "[3;3~", {scan(163)}},
    Case{"shift_home_is_plain_home", E + "[1;2H", {scan(71)}},
    Case{"rxvt_shift_delete_is_plain_delete", E + "[3$", {scan(83)}}),
    caseName);

// Alt comes as ESC before the character, and the result is the scan code of the key's place on the
// keyboard, so q and Q are both 16. A character without an Alt code, such as minus, gives Esc and
// then itself. ESC O may be Alt+O or the start of a sequence: when nothing fitting follows it is
// Alt+O, 24, while ESC [ left alone falls apart into two keys. After ESC ESC the first is a key
// and the second may still open a sequence.
INSTANTIATE_TEST_SUITE_P(EscAndAlt, TerminalInput, testing::Values(
    Case{"lone_esc_is_27", E, {kEscKey}},
    Case{"alt_q_is_16", E + "q", {scan(16)}},
    Case{"alt_shifted_Q_is_16_too", E + "Q", {scan(16)}},
    Case{"alt_p_is_25", E + "p", {scan(25)}},
    Case{"alt_a_is_30", E + "a", {scan(30)}},
    Case{"alt_l_is_38", E + "l", {scan(38)}},
    Case{"alt_z_is_44", E + "z", {scan(44)}},
    Case{"alt_m_is_50", E + "m", {scan(50)}},
    Case{"alt_1_is_120", E + "1", {scan(120)}},
    Case{"alt_9_is_128", E + "9", {scan(128)}},
    Case{"alt_0_is_129", E + "0", {scan(129)}},
    Case{"esc_then_minus_is_esc_and_minus", E + "-", {kEscKey, ch('-')}},
    Case{"esc_then_enter_is_esc_and_enter", E + "\r", {kEscKey, ch(13)}},
    Case{"esc_esc_is_two_esc_keys", E + E, {kEscKey, kEscKey}},
    Case{"esc_esc_up_is_esc_and_up", E + E + "[A", {kEscKey, scan(72, 11)}},
    Case{"esc_bracket_alone_is_esc_and_bracket", E + "[", {kEscKey, ch('[')}},
    Case{"esc_O_alone_is_alt_O", E + "O", {scan(24)}},
    Case{"esc_O_then_enter_is_alt_O_and_enter", E + "O\r", {scan(24), ch(13)}},
    Case{"keys_back_to_back_stay_apart", "a" + E + "[A" + E + "[19~b",
         {ch('a'), scan(72, 11), scan(66, 8), ch('b')}}),
    caseName);

// Carriage return and line feed stay apart, 13 and 10, but 127 and 8 both become backspace. Byte
// 28 is the break key, whereas Ctrl+C remains the ordinary character 3. The NUL is built with a
// count, since a string made from a literal would end before it.
INSTANTIATE_TEST_SUITE_P(SingleBytes, TerminalInput, testing::Values(
    Case{"carriage_return_is_enter", "\r", {ch(13)}},
    Case{"line_feed_is_ctrl_J", "\n", {ch(10)}},
    Case{"del_is_backspace", "\x7f", {ch(8)}},
    Case{"bs_is_backspace", "\b", {ch(8)}},
    Case{"tab_is_9", "\t", {ch(9)}},
    Case{"ctrl_A_is_1", "\x01", {ch(1)}},
    Case{"ctrl_C_is_3", "\x03", {ch(3)}},
    Case{"ctrl_Z_is_26", "\x1a", {ch(26)}},
    Case{"ctrl_space_is_0_3", std::string(1, '\0'), {scan(3)}},
    Case{"ctrl_backslash_is_ctrl_break", "\x1c", {ctrlBreak()}},
    Case{"byte_29_is_itself", "\x1d", {ch(29)}},
    Case{"byte_31_is_itself", "\x1f", {ch(31)}},
    Case{"printable_ascii_is_itself", " a~", {ch(' '), ch('a'), ch('~')}}),
    caseName);

// What isn't understood must vanish up to its last byte, or its tail would show up as typed keys.
// A $ ends an rxvt key but stands inside the mode report, which runs on to its y. In the overlong
// case the A after 100 semicolons still ends the sequence, so only the b is a key. A carriage
// return can't belong to a sequence: it ends the broken one and still counts as Enter.
INSTANTIATE_TEST_SUITE_P(UnknownSequences, TerminalInput, testing::Values(
    Case{"bracketed_paste_marks_are_dropped", E + "[200~x" + E + "[201~", {ch('x')}},
    Case{"device_attributes_reply_is_dropped", E + "[?1;2c", {}},
    Case{"mode_report_with_dollar_inside_is_dropped_whole", E + "[?1;2$y", {}},
    Case{"many_parameters_are_dropped", E + "[99;99;99X", {}},
    Case{"unknown_tilde_number_is_dropped", E + "[99~", {}},
    Case{"unknown_ss3_is_dropped", E + "Ox", {}},
    Case{"unknown_linux_console_key_is_dropped", E + "[[Z", {}},
    Case{"subparameters_are_dropped", E + "[1;5:3A", {}},
    Case{"mouse_report_is_dropped", E + "[<0;10;5M", {}},
    Case{"overlong_sequence_is_dropped_whole", E + "[" + std::string(100, ';') + "Ab", {ch('b')}},
    Case{"broken_sequence_drops_and_keeps_the_byte", E + "[1\r", {ch(13)}}),
    caseName);

// A well-formed character that code page 437 lacks is one refusal however many bytes it has;
// malformed input is refused byte by byte, so C0 80 gives two and ED A0 80 three. The left arrow,
// E2 86 90, is drawn in the code page at position 27, but giving out 27 would look like the Esc
// key, hence the refusal. A cut character costs one refusal and the byte that cut it is decoded
// afresh, even an ESC. The literal "\xc3" "a" is split so that the a isn't read as a hex digit.
INSTANTIATE_TEST_SUITE_P(Utf8, TerminalInput, testing::Values(
    Case{"e_grave_is_138", "\xc3\xa8", {ch(138)}},
    Case{"a_grave_is_133", "\xc3\xa0", {ch(133)}},
    Case{"u_grave_is_151", "\xc3\xb9", {ch(151)}},
    Case{"e_acute_is_130", "\xc3\xa9", {ch(130)}},
    Case{"o_grave_is_149", "\xc3\xb2", {ch(149)}},
    Case{"i_grave_is_141", "\xc3\xac", {ch(141)}},
    Case{"box_line_is_196", "\xe2\x94\x80", {ch(196)}},
    Case{"no_break_space_is_255", "\xc2\xa0", {ch(255)}},
    Case{"euro_sign_is_refused", "\xe2\x82\xac", {refused()}},
    Case{"four_byte_emoji_is_one_refusal", "\xf0\x9f\x98\x80", {refused()}},
    Case{"control_picture_is_refused_not_a_control_key", "\xe2\x86\x90", {refused()}},
    Case{"stray_continuation_byte_is_refused", "\xa8", {refused()}},
    Case{"byte_ff_is_refused", "\xff", {refused()}},
    Case{"overlong_form_is_refused", "\xc0\x80", {refused(), refused()}},
    Case{"surrogate_is_refused", "\xed\xa0\x80", {refused(), refused(), refused()}},
    Case{"cut_character_is_refused_and_next_byte_kept", "\xc3" "a", {refused(), ch('a')}},
    Case{"cut_character_before_esc_keeps_the_sequence", "\xc3" + E + "[A",
         {refused(), scan(72, 11)}},
    Case{"unfinished_character_times_out_refused", "\xe2\x82", {refused()}}),
    caseName);

// Bytes that arrive in several reads.
TEST(KeySplitFeed, SequenceSpreadOverTimeWithinTheGapIsOneKey) {
    KeyDecoder d;
    d.feed(0x1b, 0);
    d.feed('[', 10);
    // ESC [ may still go on, so neither byte is given out as a key yet.
    EXPECT_FALSE(d.hasKey());
    d.feed('A', 20);
    EXPECT_EQ(drain(d), Keys{scan(72, 11)});
    // The final byte completes the key at once; there is nothing left to wait for.
    EXPECT_EQ(d.deadline(), -1);
}

TEST(KeySplitFeed, ModifiedSequenceSplitMidParameterIsOneKey) {
    KeyDecoder d;
    for (unsigned char b : E + "[1;") d.feed(b, 0);
    // A timeout call ahead of the deadline must leave the collected ESC [ 1 ; alone. The 5 and the
    // D then complete ctrl+left, 115.
    d.timeout(20);
    d.feed('5', 25);
    d.feed('D', 50);
    EXPECT_EQ(drain(d), Keys{scan(115, 12)});
}

TEST(KeySplitFeed, Utf8CharacterSplitAcrossReadsIsOneCharacter) {
    KeyDecoder d;
    d.feed(0xc3, 0);
    // C3 announces one more byte. Calling timeout early must neither refuse the character nor
    // forget its first half.
    d.timeout(10);
    EXPECT_FALSE(d.hasKey());
    d.feed(0xa8, 15);
    EXPECT_EQ(drain(d), Keys{ch(138)});
}

// The boundary tests are written against this constant and not a number, so they follow it if it
// changes. The lag table below still needs it to be above 60.
constexpr int64_t kT = KeyDecoder::kEscTimeoutMs;

// The limit is inclusive: one millisecond before the deadline nothing comes, at the deadline the
// Esc does. The deadline is an absolute time, the time of the feed plus the timeout, and goes back
// to -1 once the key is out.
TEST(KeyEscTimeout, LoneEscComesOnlyOnceTheTimeoutPassed) {
    KeyDecoder d;
    EXPECT_EQ(d.deadline(), -1);
    d.feed(0x1b, 0);
    EXPECT_EQ(d.deadline(), kT);
    d.timeout(kT - 1);
    EXPECT_FALSE(d.hasKey());
    d.timeout(kT);
    EXPECT_EQ(drain(d), Keys{kEscKey});
    EXPECT_EQ(d.deadline(), -1);
}

// Feeding checks the clock too. The [ at kT finds the ESC expired, so Esc is given out first and
// the [ starts afresh as a character, although timeout was not called in between.
TEST(KeyEscTimeout, ByteAfterTheTimeoutIsItsOwnKeyEvenWithoutATimeoutCall) {
    KeyDecoder d;
    d.feed(0x1b, 0);
    d.feed('[', kT);
    d.feed('A', kT);
    // The extra parentheses are needed because the macro would take the commas inside the braces
    // as separators between its arguments.
    EXPECT_EQ(drain(d), (Keys{kEscKey, ch('['), ch('A')}));
}

TEST(KeyEscTimeout, LetterAfterTheTimeoutIsNotAlt) {
    KeyDecoder d;
    d.feed(0x1b, 0);
    // A late call settles the Esc just as one on time would. The q that comes 1 ms afterwards is
    // therefore a letter and not Alt+Q, scan code 16.
    d.timeout(kT + 10);
    d.feed('q', kT + 11);
    EXPECT_EQ(drain(d), (Keys{kEscKey, ch('q')}));
}

// Once a sequence has got as far as its parameters, running out of time drops it whole, unlike a
// bare ESC [, which comes out as two keys. The later A must not complete it into a cursor key.
TEST(KeyEscTimeout, UnfinishedSequenceIsDroppedAndLaterBytesAreKeys) {
    KeyDecoder d;
    for (unsigned char b : E + "[1;") d.feed(b, 0);
    d.timeout(kT);
    EXPECT_FALSE(d.hasKey());
    EXPECT_EQ(d.deadline(), -1);
    d.feed('A', kT + 5);
    EXPECT_EQ(drain(d), Keys{ch('A')});
}

TEST(KeyEscTimeout, UnfinishedUtf8CharacterTimesOutRefused) {
    KeyDecoder d;
    // E2 opens a three-byte character. It waits as long as an ESC does and then counts as one
    // refusal.
    d.feed(0xe2, 0);
    EXPECT_EQ(d.deadline(), kT);
    d.timeout(kT - 1);
    EXPECT_FALSE(d.hasKey());
    d.timeout(kT);
    EXPECT_EQ(drain(d), Keys{refused()});
}

// A remote line that delivers F1 as ESC, then O and P in a later packet:
// within the timeout it is still F1, not Esc followed by the commands O and P.
struct LagCase {
    const char* name;
    // Passed to the decoder's constructor in place of the default.
    int64_t timeoutMs;
    int64_t lagMs;  // between ESC and the rest
    Keys keys;
};
std::ostream& operator<<(std::ostream& os, const LagCase& c) { return os << c.name; }

class KeyLaggyLink : public testing::TestWithParam<LagCase> {};

// The clock starts at 1000 so that a deadline counted from zero would be noticed. With a timeout
// of 10 and a lag of 20, the ESC expires at 1010, the O at 1020 finds it gone, and O and P are
// plain characters.
TEST_P(KeyLaggyLink, SplitSequenceIsOneKeyWithinTheTimeoutOnly) {
    const LagCase& c = GetParam();
    KeyDecoder d(true, c.timeoutMs);
    d.feed(0x1b, 1000);
    d.feed('O', 1000 + c.lagMs);
    d.feed('P', 1000 + c.lagMs);
    // Late enough for whatever the last bytes left pending to have expired, so drain sees the
    // final result.
    d.timeout(1000 + c.lagMs + c.timeoutMs);
    EXPECT_EQ(drain(d), c.keys);
}

// A lag equal to the timeout already parts the sequence. Bytes fed at the same instant stay
// together even with the shortest timeout, 1 ms.
INSTANTIATE_TEST_SUITE_P(
    Lags, KeyLaggyLink,
    testing::Values(LagCase{"default_timeout_outlasts_a_60ms_lag", kT, 60, {scan(59, 1)}},
                    LagCase{"default_timeout_ends_at_its_length", kT, kT, {kEscKey, ch('O'), ch('P')}},
                    LagCase{"long_timeout_outlasts_a_400ms_lag", 500, 400, {scan(59, 1)}},
                    LagCase{"short_timeout_parts_a_20ms_lag", 10, 20, {kEscKey, ch('O'), ch('P')}},
                    LagCase{"shortest_timeout_still_joins_one_read", 1, 0, {scan(59, 1)}}),
    [](const testing::TestParamInfo<LagCase>& p) { return std::string(p.param.name); });

// A value counts when it consists of digits alone; null, empty text, a sign, a blank, a point or a
// unit give the default. Numbers are held between 1 and 60000: 0 becomes 1, and twenty nines, too
// large for 64 bits, become 60000 without wrapping round.
TEST(KeyEscTimeout, EscDelayGivesTheTimeoutInMilliseconds) {
    const struct {
        const char* value;
        int64_t ms;
    } cases[] = {
        {nullptr, kT},       {"", kT},       {"250", 250},    {"1", 1},
        {"0", 1},            {"007", 7},     {"-5", kT},      {"25ms", kT},
        {" 25", kT},         {"2.5", kT},    {"60000", 60000}, {"99999999999999999999", 60000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyDecoder::escTimeoutFrom(c.value), c.ms) << (c.value ? c.value : "(unset)");
}

// A keyboard in a one-byte character set: each byte above 127 is that
// set's letter, read as its code page 437 code, or refused where the code
// page lacks it; sequences and ASCII are as in UTF-8.
TEST(KeyOneByteCharset, Latin1BytesAreTheirCodePage437Codes) {
    // In this set E0 is a whole letter, à, and gives 133 at once; read as UTF-8 it would be a
    // first byte waiting for more.
    const charset::Table latin1("ISO-8859-1");
    const struct {
        std::string bytes;
        Keys keys;
    } cases[] = {
        {"\xe0", {ch(133)}},            // à
        {"\xe8\xe9", {ch(138), ch(130)}},  // è é
        {"\xa4", {refused()}},          // ¤: not in code page 437
        {"\x9b" "A", {refused(), ch('A')}},  // an eight-bit CSI is no sequence
        {E + "[A", {scan(72, 11)}},
        {"a", {ch('a')}},
    };
    for (const auto& c : cases) {
        // A new decoder per case keeps bytes left pending by one from reaching the next.
        KeyDecoder d(true, kT, latin1);
        for (unsigned char b : c.bytes) d.feed(b, 0);
        d.timeout(kT);
        EXPECT_EQ(drain(d), c.keys) << c.bytes;
    }
}

// With false the decoder translates nothing: ESC [ A is three keys, 127 stays 127 and isn't
// backspace, byte 28 is no break and NUL is character 0. The 13 bytes must give 13 keys.
TEST(KeyRawMode, EveryByteIsOneKeyAsItIs) {
    const std::string bytes = "a\r\n\x1b[A\xc3\xa8\x7f\b" + std::string(1, '\0') + "\x1c\xff";
    Keys expected;
    for (unsigned char b : bytes) expected.push_back(ch(b));
    KeyDecoder d(false);
    for (unsigned char b : bytes) {
        d.feed(b, 0);
        // Checked after each byte, the ESC and the C3 included: in this mode no byte may wait for
        // the next.
        EXPECT_EQ(d.deadline(), -1);
    }
    EXPECT_EQ(drain(d), expected);
}

// What is wrong with a key value, or empty when nothing is.
std::string flaw(const Key& k) {
    if (k.value.find('\x1b') != std::string::npos && !(k == kEscKey)) return "ESC inside a key";
    const int trap = static_cast<int>(k.trap);
    // 0 means no trap, 1 to 10 are F1 to F10 and 11 to 14 the cursor keys.
    if (trap < 0 || trap > 14) return "no such trap";
    if (k.ctrlBreak && k.refused) return "both break and refused";
    // Must come before the size checks, because an empty value is right for these two kinds of key
    // and malformed for the rest.
    if (k.ctrlBreak || k.refused) return k.value.empty() ? "" : "break or refusal with a value";
    if (k.value.size() == 1) return trap == 0 ? "" : "a character with a trap";
    // A NUL and then the scan code. The trap isn't judged here, since some scan codes have one,
    // like F1, and others don't, like F11.
    if (k.value.size() == 2 && k.value[0] == '\0') return "";
    return "malformed value";
}

// Whatever arrives, the decoder survives, forgets nothing forever, and never
// hands out an ESC byte inside a key value but as the Esc key itself.
TEST(KeyProperty, ArbitraryBytesNeverLeakEscapesOrMalformedKeys) {
    // The fixed seed makes a failure come back when the test is run again.
    std::mt19937 rng(20240601);
    // The bytes that sequences are built from. Purely random bytes would seldom form one, and the
    // deeper states of the decoder would hardly be reached.
    const std::string interesting = "\x1b[O;~^$@0123456789ABCDHFPQRSZabcd\r\n\x7f\x1c";
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> gap(0, 40);
    for (int round = 0; round < 3000; ++round) {
        KeyDecoder d;
        int64_t now = 0;
        std::string input;
        // Lengths run from 0 to 63, so empty input is covered too.
        for (int i = 0; i < round % 64; ++i) {
            const int kind = pick(rng);
            uint8_t byte = static_cast<uint8_t>(rng());
            // Six in ten bytes come from the string above, two in ten get the high bit set to stir
            // up the UTF-8 path, and the rest stay fully random.
            if (kind < 6) byte = static_cast<uint8_t>(interesting[rng() % interesting.size()]);
            else if (kind < 8) byte |= 0x80;
            // Time moves in about one step of ten and not backwards, so many bytes share an
            // instant, as they do when one read delivers them.
            if (pick(rng) == 0) now += gap(rng);
            if (pick(rng) == 0) d.timeout(now);
            d.feed(byte, now);
            input += std::to_string(byte) + " ";
        }
        // Whatever is pending was fed no later than now, so by this time it must have expired. A
        // deadline still set would mean bytes held for good.
        d.timeout(now + KeyDecoder::kEscTimeoutMs);
        ASSERT_EQ(d.deadline(), -1) << "bytes: " << input;
        for (const Key& k : drain(d))
            ASSERT_EQ(flaw(k), "") << describe(k) << " from bytes: " << input;
    }
}

}  // namespace
}  // namespace zolt
