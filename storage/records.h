#pragma once
// The byte layouts of the database records: 16-bit integers little-endian
// whatever the host, fixed-width text fields of code page 437 bytes with no
// length and no terminator. Each record is a plain byte array, so nothing of
// the compiler's layout reaches the disk.
//
// Slots are 128 bytes and start at multiples of 128, so a slot never crosses
// a 512-byte sector boundary: one record write touches one sector, which is
// what keeps a record whole when the machine stops in the middle of a write.
#include <array>
#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

namespace zolt {

// A number stored into a 16-bit field: rounded to the nearest whole number
// (an exact half to the even one); no value outside -32768..32767.
std::optional<int16_t> roundToField(double value);
// The same, raising error 6 ("Overflow") out of range.
int16_t integerField(double value, std::source_location where = std::source_location::current());

// The end-of-data rule: the entries of a file are the slots before the first
// slot whose code is 0 (a slot beyond the end reads as zeros, code 0).
constexpr bool endsData(int16_t code) { return code == 0; }

template <std::size_t N>
struct RecordBytes {
    static constexpr std::size_t kSize = N;
    std::array<uint8_t, N> bytes{};

    std::span<uint8_t> data() { return bytes; }
    std::span<const uint8_t> data() const { return bytes; }

protected:
    int16_t integerAt(std::size_t offset) const;
    void setIntegerAt(std::size_t offset, int16_t value);
    // The whole field, trailing blanks (or NULs of a slot beyond the end) kept.
    std::string textAt(std::size_t offset, std::size_t width) const;
    // Space fill when shorter, cut when longer.
    void setTextAt(std::size_t offset, std::size_t width, std::string_view value);
};

// The book layout of both versions: version 0.3 had a classification of 5,
// so every later field sits 5 bytes earlier.
template <std::size_t ClassificationWidth>
struct BookLayout : RecordBytes<102 + ClassificationWidth> {
    static constexpr std::size_t kTitle = 2, kTitleWidth = 40;
    static constexpr std::size_t kAuthor = 42, kAuthorWidth = 25;
    static constexpr std::size_t kClassification = 67, kClassificationWidth = ClassificationWidth;
    static constexpr std::size_t kPublisher = kClassification + ClassificationWidth, kPublisherWidth = 25;
    static constexpr std::size_t kBorrower = kPublisher + kPublisherWidth;
    static constexpr std::size_t kLoanDate = kBorrower + 2, kLoanDateWidth = 8;

    int16_t code() const { return this->integerAt(0); }
    void setCode(int16_t v) { this->setIntegerAt(0, v); }
    std::string title() const { return this->textAt(kTitle, kTitleWidth); }
    void setTitle(std::string_view v) { this->setTextAt(kTitle, kTitleWidth, v); }
    std::string author() const { return this->textAt(kAuthor, kAuthorWidth); }
    void setAuthor(std::string_view v) { this->setTextAt(kAuthor, kAuthorWidth, v); }
    std::string classification() const { return this->textAt(kClassification, kClassificationWidth); }
    void setClassification(std::string_view v) { this->setTextAt(kClassification, kClassificationWidth, v); }
    std::string publisher() const { return this->textAt(kPublisher, kPublisherWidth); }
    void setPublisher(std::string_view v) { this->setTextAt(kPublisher, kPublisherWidth, v); }
    int16_t borrower() const { return this->integerAt(kBorrower); }
    void setBorrower(int16_t v) { this->setIntegerAt(kBorrower, v); }
    std::string loanDate() const { return this->textAt(kLoanDate, kLoanDateWidth); }
    void setLoanDate(std::string_view v) { this->setTextAt(kLoanDate, kLoanDateWidth, v); }
};

struct BookRecord : BookLayout<10> {};
static_assert(BookRecord::kSize == 112 && BookRecord::kLoanDate == 104);

struct UserRecord : RecordBytes<97> {
    static constexpr std::size_t kSurname = 2, kSurnameWidth = 15;
    static constexpr std::size_t kName = 17, kNameWidth = 15;
    static constexpr std::size_t kPhone = 32, kPhoneWidth = 15;
    static constexpr std::size_t kAddress = 47, kAddressWidth = 50;

    int16_t code() const { return integerAt(0); }
    void setCode(int16_t v) { setIntegerAt(0, v); }
    std::string surname() const { return textAt(kSurname, kSurnameWidth); }
    void setSurname(std::string_view v) { setTextAt(kSurname, kSurnameWidth, v); }
    std::string name() const { return textAt(kName, kNameWidth); }
    void setName(std::string_view v) { setTextAt(kName, kNameWidth, v); }
    std::string phone() const { return textAt(kPhone, kPhoneWidth); }
    void setPhone(std::string_view v) { setTextAt(kPhone, kPhoneWidth, v); }
    std::string address() const { return textAt(kAddress, kAddressWidth); }
    void setAddress(std::string_view v) { setTextAt(kAddress, kAddressWidth, v); }
};

struct LegacyBookRecord : BookLayout<5> {};
static_assert(LegacyBookRecord::kSize == 107 && LegacyBookRecord::kLoanDate == 99);

// The system's file names.
namespace paths {
inline constexpr std::string_view books = "\\zolt\\biblio.004";
inline constexpr std::string_view users = "\\zolt\\utenti.004";
inline constexpr std::string_view legacyBooks = "\\zolt\\biblio.dat";
inline constexpr std::string_view booksText = "\\zolt\\biblio.txt";
inline constexpr std::string_view usersText = "\\zolt\\utenti.txt";
}  // namespace paths

}  // namespace zolt
