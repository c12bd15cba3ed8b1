// Record layouts against hand-written byte fixtures, and the rounding of
// numbers into 16-bit fields.
#include "storage/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "storage/failure.h"
#include "storage_failures.h"

namespace zolt {
namespace {

// Takes the literal as an array, so its length comes from the type and the NUL bytes inside a
// fixture survive. Read as a C string, the book fixture would end after its first byte, 0x07.
template <std::size_t N>
std::vector<uint8_t> fixtureBytes(const char (&literal)[N]) {
    return std::vector<uint8_t>(literal, literal + N - 1);  // without the terminator
}

// N is deduced from the record passed in, so one helper serves all three layouts. The copy to a
// vector gives both sides of a comparison the same type.
template <std::size_t N>
std::vector<uint8_t> recordBytes(const RecordBytes<N>& record) {
    return std::vector<uint8_t>(record.bytes.begin(), record.bytes.end());
}

// Book 7, lent to the borrower of slot 3 since 12/02/24.
constexpr char kBookFixture[] =
    "\x07\x00"
    "I promessi sposi                        "
    "Alessandro Manzoni       "
    "853.7 MAN "
    "Edizioni del Lago        "
    "\x03\x00"
    "12/02/24";
// The fields add up to 2 + 40 + 25 + 10 + 25 + 2 + 8 = 112 bytes, so one miscounted blank stops
// the build. The date has to stay a literal of its own: joined to the borrower, its digits would
// be read as part of the \x00 escape.
static_assert(sizeof kBookFixture - 1 == BookRecord::kSize);

// Borrower -5 (codes are stored as typed), with a code page 437 byte (0x85).
constexpr char kUserFixture[] =
    "\xFB\xFF"
    "Rossi          "
    "Giulia         "
    "02 5550123     "
    "Via Verdi 3, Citt" "\x85" " Alta                           ";
// 2 + 15 + 15 + 15 + 50 = 97 bytes. Code -5 is 0xFFFB, stored low byte first as FB FF.
static_assert(sizeof kUserFixture - 1 == UserRecord::kSize);

// Version 0.3 book 300, not lent, date cleared.
constexpr char kLegacyFixture[] =
    "\x2C\x01"
    "La coscienza di Zeno                    "
    "Italo Svevo              "
    "853SV"
    "Casa Editrice Aurora     "
    "\x00\x00"
    "        ";
// 107 bytes, five fewer than a book record: the classification has 5 characters here instead of
// 10. Code 300 is 0x012C, stored as 2C 01.
static_assert(sizeof kLegacyFixture - 1 == LegacyBookRecord::kSize);

// Setters and getters are each held against the fixture, never only against each other: a wrong
// offset shared by both would pass a round trip.
TEST(BookRecord, MatchesTheFixtureBothWays) {
    BookRecord book;
    book.setCode(7);
    book.setTitle("I promessi sposi");
    book.setAuthor("Alessandro Manzoni");
    book.setClassification("853.7 MAN");
    book.setPublisher("Edizioni del Lago");
    book.setBorrower(3);
    book.setLoanDate("12/02/24");
    EXPECT_EQ(recordBytes(book), fixtureBytes(kBookFixture));

    BookRecord read;
    // Copies exactly kSize bytes; the literal's terminator would not fit in the record.
    std::copy_n(kBookFixture, BookRecord::kSize, read.bytes.begin());
    EXPECT_EQ(read.code(), 7);
    // Getters return the full field width with its padding, so callers must expect trailing
    // blanks.
    EXPECT_EQ(read.title(), "I promessi sposi                        ");
    EXPECT_EQ(read.author(), "Alessandro Manzoni       ");
    EXPECT_EQ(read.classification(), "853.7 MAN ");
    EXPECT_EQ(read.publisher(), "Edizioni del Lago        ");
    EXPECT_EQ(read.borrower(), 3);
    EXPECT_EQ(read.loanDate(), "12/02/24");
}

TEST(UserRecord, MatchesTheFixtureBothWays) {
    UserRecord user;
    user.setCode(-5);
    user.setSurname("Rossi");
    user.setName("Giulia");
    user.setPhone("02 5550123");
    // The blank after \x85 also ends the escape; a hex digit there would be taken into it.
    user.setAddress("Via Verdi 3, Citt\x85 Alta");
    EXPECT_EQ(recordBytes(user), fixtureBytes(kUserFixture));

    UserRecord read;
    std::copy_n(kUserFixture, UserRecord::kSize, read.bytes.begin());
    EXPECT_EQ(read.code(), -5);
    EXPECT_EQ(read.surname(), "Rossi          ");
    EXPECT_EQ(read.name(), "Giulia         ");
    EXPECT_EQ(read.phone(), "02 5550123     ");
    EXPECT_EQ(read.address(), std::string("Via Verdi 3, Citt\x85 Alta") + std::string(27, ' '));
}

TEST(LegacyBookRecord, MatchesTheFixtureBothWays) {
    LegacyBookRecord book;
    book.setCode(300);
    book.setTitle("La coscienza di Zeno");
    book.setAuthor("Italo Svevo");
    book.setClassification("853SV");
    book.setPublisher("Casa Editrice Aurora");
    book.setBorrower(0);
    // An empty date is stored as eight blanks, not as NULs.
    book.setLoanDate("");
    EXPECT_EQ(recordBytes(book), fixtureBytes(kLegacyFixture));

    LegacyBookRecord read;
    std::copy_n(kLegacyFixture, LegacyBookRecord::kSize, read.bytes.begin());
    EXPECT_EQ(read.code(), 300);
    EXPECT_EQ(read.classification(), "853SV");
    EXPECT_EQ(read.publisher(), "Casa Editrice Aurora     ");
    EXPECT_EQ(read.borrower(), 0);
    EXPECT_EQ(read.loanDate(), "        ");
}

TEST(RecordFields, IntegersAreLittleEndianTwosComplement) {
    struct Case {
        int16_t value;
        uint8_t low, high;
    };
    const Case cases[] = {{0, 0x00, 0x00},      {1, 0x01, 0x00},      {-1, 0xFF, 0xFF},
                          {-5, 0xFB, 0xFF},     {256, 0x00, 0x01},    {32767, 0xFF, 0x7F},
                          {-32768, 0x00, 0x80}, {0x1234, 0x34, 0x12}};
    for (const Case& c : cases) {
        BookRecord book;
        book.setBorrower(c.value);
        // The raw bytes are checked as well as the getter, since a swapped byte order in both
        // directions would cancel out.
        EXPECT_EQ(book.bytes[BookRecord::kBorrower], c.low) << c.value;
        EXPECT_EQ(book.bytes[BookRecord::kBorrower + 1], c.high) << c.value;
        EXPECT_EQ(book.borrower(), c.value);
    }
}

TEST(RecordFields, TextIsSpaceFilledOrCutAndStaysInItsField) {
    BookRecord book;
    // Author and code lie on either side of the title and are set first, so a title written
    // outside its 40 bytes would damage them.
    book.setAuthor("Autore");
    book.setCode(9);

    book.setTitle("Il nome della rosa");  // 18 characters
    EXPECT_EQ(book.title(), std::string("Il nome della rosa") + std::string(22, ' '));

    const std::string longTitle = "Storia della letteratura italiana, volume secondo";  // 49
    book.setTitle(longTitle);
    EXPECT_EQ(book.title(), longTitle.substr(0, 40));

    // Blanks must replace the whole earlier title, not just leave it in place.
    book.setTitle("");
    EXPECT_EQ(book.title(), std::string(40, ' '));
    // The neighbours are untouched by a cut value.
    EXPECT_EQ(book.code(), 9);
    EXPECT_EQ(book.author(), "Autore" + std::string(19, ' '));

    // Bytes are stored as they are: NULs and code page 437 bytes included.
    const std::string odd("a\0b\x85", 4);
    book.setClassification(odd);
    EXPECT_EQ(book.classification(), odd + std::string(6, ' '));
}

// A new record is all zero bytes, and getters hand the NULs back instead of turning them into
// blanks. Code 0 ends the data, while a negative code such as -1 does not.
TEST(RecordFields, ZeroRecordKeepsItsNuls) {
    BookRecord book;  // as read from a slot beyond the end of the file
    EXPECT_EQ(book.code(), 0);
    EXPECT_TRUE(endsData(book.code()));
    EXPECT_EQ(book.title(), std::string(40, '\0'));
    EXPECT_EQ(book.loanDate(), std::string(8, '\0'));
    UserRecord user;
    EXPECT_EQ(user.address(), std::string(50, '\0'));
    EXPECT_FALSE(endsData(-1));
}

TEST(RoundToField, RoundsHalvesToEvenWithinSixteenBits) {
    struct Case {
        double value;
        std::optional<int16_t> field;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The range applies to the rounded result. 32767.5 ties to the even 32768 and is refused,
    // -32768.5 ties to -32768 and fits, and -32768.6 becomes -32769 and is refused.
    const Case cases[] = {
        {0.0, 0},           {0.4, 0},         {0.5, 0},          {0.6, 1},
        {1.5, 2},           {2.5, 2},         {3.5, 4},          {-0.5, 0},
        {-1.5, -2},         {-2.5, -2},       {-2.6, -3},        {12.0, 12},
        {32767.0, 32767},   {32767.4, 32767}, {32767.5, {}},     {32768.0, {}},
        {-32768.0, -32768}, {-32768.5, -32768}, {-32768.6, {}},  {-32769.0, {}},
        {1e300, {}},        {nan, {}},        {inf, {}},         {-inf, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(roundToField(c.value), c.field) << c.value;
}

TEST(IntegerField, RaisesOverflowOutOfRange) {
    // The throwing handler must be in place before the failing calls, because failureOf reads the
    // error number from what it throws.
    setStorageFailureHandler(testing::throwingHandler);
    // Rounds as roundToField does: the tie at -3.5 goes to the even -4.
    EXPECT_EQ(integerField(-3.5), -4);
    EXPECT_EQ(testing::failureOf([] { integerField(40000.0); }), 6);
    EXPECT_EQ(testing::failureOf([] { integerField(std::nan("")); }), 6);
}

}  // namespace
}  // namespace zolt
