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

// One field of a record: a 16-bit integer or a fixed-width text, where it
// sits and how wide it is. Each record type lists its fields once, in record
// order; the screens, the export and the migration read them from there.
struct Field {
    enum class Kind { integer, text };
    Kind kind;
    std::size_t offset;
    std::size_t width;

    constexpr std::size_t end() const { return offset + width; }
    constexpr bool operator==(const Field&) const = default;
};

constexpr Field integerFieldAfter(std::size_t offset) { return {Field::Kind::integer, offset, 2}; }
constexpr Field textFieldAfter(const Field& before, std::size_t width) {
    return {Field::Kind::text, before.end(), width};
}
constexpr Field integerFieldAfter(const Field& before) { return integerFieldAfter(before.end()); }

// The fields follow each other from byte 0 and fill the record exactly.
template <std::size_t N, std::size_t Count>
constexpr bool fillsRecord(const std::array<Field, Count>& fields) {
    std::size_t at = 0;
    for (const Field& field : fields) {
        if (field.offset != at) return false;
        at = field.end();
    }
    return at == N;
}

template <std::size_t N>
struct RecordBytes {
    static constexpr std::size_t kSize = N;
    std::array<uint8_t, N> bytes{};

    std::span<uint8_t> data() { return bytes; }
    std::span<const uint8_t> data() const { return bytes; }

    int16_t integer(const Field& field) const { return integerAt(field.offset); }
    void setInteger(const Field& field, int16_t value) { setIntegerAt(field.offset, value); }
    // The whole field, trailing blanks (or NULs of a slot beyond the end) kept.
    std::string text(const Field& field) const { return textAt(field.offset, field.width); }
    // The same bytes in place, for as long as the record holds them.
    std::string_view view(const Field& field) const {
        return {reinterpret_cast<const char*>(bytes.data()) + field.offset, field.width};
    }
    // Space fill when shorter, cut when longer.
    void setText(const Field& field, std::string_view value) { setTextAt(field.offset, field.width, value); }

private:
    int16_t integerAt(std::size_t offset) const;
    void setIntegerAt(std::size_t offset, int16_t value);
    std::string textAt(std::size_t offset, std::size_t width) const;
    void setTextAt(std::size_t offset, std::size_t width, std::string_view value);
};

// The book layout of both versions: version 0.3 had a classification of 5,
// so every later field sits 5 bytes earlier.
template <std::size_t ClassificationWidth>
struct BookLayout : RecordBytes<102 + ClassificationWidth> {
    struct Fields {
        static constexpr Field code = integerFieldAfter(0);
        static constexpr Field title = textFieldAfter(code, 40);
        static constexpr Field author = textFieldAfter(title, 25);
        static constexpr Field classification = textFieldAfter(author, ClassificationWidth);
        static constexpr Field publisher = textFieldAfter(classification, 25);
        static constexpr Field borrower = integerFieldAfter(publisher);
        static constexpr Field loanDate = textFieldAfter(borrower, 8);
    };
    // Record order.
    static constexpr std::array<Field, 7> kFields{Fields::code,      Fields::title,    Fields::author,
                                                  Fields::classification, Fields::publisher,
                                                  Fields::borrower,  Fields::loanDate};
    static_assert(fillsRecord<102 + ClassificationWidth>(kFields));

    // Byte offsets and widths by name, for code that addresses the bytes.
    static constexpr std::size_t kTitle = Fields::title.offset, kTitleWidth = Fields::title.width;
    static constexpr std::size_t kAuthor = Fields::author.offset, kAuthorWidth = Fields::author.width;
    static constexpr std::size_t kClassification = Fields::classification.offset,
                                 kClassificationWidth = Fields::classification.width;
    static constexpr std::size_t kPublisher = Fields::publisher.offset, kPublisherWidth = Fields::publisher.width;
    static constexpr std::size_t kBorrower = Fields::borrower.offset;
    static constexpr std::size_t kLoanDate = Fields::loanDate.offset, kLoanDateWidth = Fields::loanDate.width;

    int16_t code() const { return this->integer(Fields::code); }
    void setCode(int16_t v) { this->setInteger(Fields::code, v); }
    std::string title() const { return this->text(Fields::title); }
    void setTitle(std::string_view v) { this->setText(Fields::title, v); }
    std::string author() const { return this->text(Fields::author); }
    void setAuthor(std::string_view v) { this->setText(Fields::author, v); }
    std::string classification() const { return this->text(Fields::classification); }
    void setClassification(std::string_view v) { this->setText(Fields::classification, v); }
    std::string publisher() const { return this->text(Fields::publisher); }
    void setPublisher(std::string_view v) { this->setText(Fields::publisher, v); }
    int16_t borrower() const { return this->integer(Fields::borrower); }
    void setBorrower(int16_t v) { this->setInteger(Fields::borrower, v); }
    std::string loanDate() const { return this->text(Fields::loanDate); }
    void setLoanDate(std::string_view v) { this->setText(Fields::loanDate, v); }
};

struct BookRecord : BookLayout<10> {};
static_assert(BookRecord::kSize == 112 && BookRecord::kLoanDate == 104);

struct UserRecord : RecordBytes<97> {
    struct Fields {
        static constexpr Field code = integerFieldAfter(0);
        static constexpr Field surname = textFieldAfter(code, 15);
        static constexpr Field name = textFieldAfter(surname, 15);
        static constexpr Field phone = textFieldAfter(name, 15);
        static constexpr Field address = textFieldAfter(phone, 50);
    };
    // Record order (the screen shows the address before the phone).
    static constexpr std::array<Field, 5> kFields{Fields::code, Fields::surname, Fields::name, Fields::phone,
                                                  Fields::address};
    static_assert(fillsRecord<97>(kFields));

    int16_t code() const { return integer(Fields::code); }
    void setCode(int16_t v) { setInteger(Fields::code, v); }
    std::string surname() const { return text(Fields::surname); }
    void setSurname(std::string_view v) { setText(Fields::surname, v); }
    std::string name() const { return text(Fields::name); }
    void setName(std::string_view v) { setText(Fields::name, v); }
    std::string phone() const { return text(Fields::phone); }
    void setPhone(std::string_view v) { setText(Fields::phone, v); }
    std::string address() const { return text(Fields::address); }
    void setAddress(std::string_view v) { setText(Fields::address, v); }
};

struct LegacyBookRecord : BookLayout<5> {};
static_assert(LegacyBookRecord::kSize == 107 && LegacyBookRecord::kLoanDate == 99);

// A whole slot's bytes: room for a record of any layout above, for code that
// holds the records of either file through their field tables. A transfer
// moves only the layout's own bytes (`data().first(kSize of the layout)`).
using SlotBytes = RecordBytes<128>;
static_assert(BookRecord::kSize <= SlotBytes::kSize && UserRecord::kSize <= SlotBytes::kSize);

}  // namespace zolt
