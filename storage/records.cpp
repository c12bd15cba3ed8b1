// Field encodings of the database records: little-endian 16-bit integers
// built byte by byte (so the host's byte order never matters) and
// fixed-width text fields.
#include "storage/records.h"

#include <algorithm>
#include <cmath>

#include "common/error_numbers.h"
#include "common/rounding.h"
#include "storage/failure.h"
#include "storage/record_file.h"

namespace zolt {

std::optional<int16_t> roundToField(double value) {
    // NaN must be stopped here: both comparisons of the range test are false for it, so it would
    // reach the cast, which is undefined for it.
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = roundHalfEven(value);
    // Tested after rounding, so 32767.4 fits as 32767 while 32767.5 rounds to 32768 and gives no
    // value.
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<int16_t>(rounded);
}

int16_t integerField(double value, std::source_location where) {
    if (std::optional<int16_t> field = roundToField(value)) return *field;
    storageFailure(error::overflow, where);
}

template <std::size_t N>
int16_t RecordBytes<N>::integerAt(std::size_t offset) const {
    // The bytes widen to int before the shift, so the high byte is kept: FE FF gives 0xFFFE, read
    // back as -2.
    auto raw = static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    return static_cast<int16_t>(raw);
}

template <std::size_t N>
void RecordBytes<N>::setIntegerAt(std::size_t offset, int16_t value) {
    auto raw = static_cast<uint16_t>(value);
    bytes[offset] = static_cast<uint8_t>(raw & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(raw >> 8);
}

template <std::size_t N>
std::string RecordBytes<N>::textAt(std::size_t offset, std::size_t width) const {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + width));
}

template <std::size_t N>
void RecordBytes<N>::setTextAt(std::size_t offset, std::size_t width, std::string_view value) {
    std::size_t kept = std::min(width, value.size());
    auto field = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    std::copy_n(value.begin(), kept, field);
    // Blanks also overwrite what a longer earlier text left: 4 characters in a field of 15 are
    // followed by 11 blanks. With a text cut to the width, this range is empty.
    std::fill(field + static_cast<std::ptrdiff_t>(kept), field + static_cast<std::ptrdiff_t>(width),
              uint8_t{' '});
}

// The member bodies are visible only in this file, so a record of a new size needs its own line
// here to link.
template struct RecordBytes<BookRecord::kSize>;
template struct RecordBytes<UserRecord::kSize>;
template struct RecordBytes<LegacyBookRecord::kSize>;
template struct RecordBytes<RecordFile::kSlotSize>;
static_assert(SlotBytes::kSize == RecordFile::kSlotSize);

}  // namespace zolt
