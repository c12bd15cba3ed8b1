#pragma once
// The bytes of an update written straight on the end of the string that
// carries them: room is made ahead (the string grown a little at a time),
// each piece written through a pointer, and the string cut back to what
// was written when the writing closes.
#include <algorithm>
#include <cstddef>
#include <string>

namespace zolt::render {

class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out), used_(out.size()) {}
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;
    ~ByteWriter() { close(); }

    // Where the next byte goes, with room for `n` bytes from there. What is
    // written is kept by `wrote` with the end of it.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - next_) < n) grow(n);
        return next_;
    }
    void wrote(char* end) { next_ = end; }

    // The string as long as what was written.
    void close() {
        if (next_ == nullptr) return;
        out_.resize(static_cast<std::size_t>(next_ - out_.data()));
        used_ = out_.size();
        next_ = end_ = nullptr;
    }

private:
    [[gnu::noinline]] void grow(std::size_t n) {
        const std::size_t used = next_ == nullptr ? used_ : static_cast<std::size_t>(next_ - out_.data());
        out_.resize(used + std::max(n, kLeastRoom));
        next_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    // Enough for the changes of most updates at once.
    static constexpr std::size_t kLeastRoom = 256;

    std::string& out_;
    std::size_t used_;  // while closed: the string's size
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace zolt::render
