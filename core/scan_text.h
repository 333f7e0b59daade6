// What the block scanners of both programs do alike while they build a scan text: copy the
// columns that no rule of theirs acts on, lower-cased, a run at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/padded_text.h"
#include "core/simd.h"

namespace nest {

/// A scan text that a scanner builds only when something asks for it: a buffer of `kRoom`
/// characters with a blank before them and, once built, `kPadding` blanks after them.
template <std::size_t kRoom>
class ScanText {
 public:
  /// Where a builder writes the characters; `text()[-1]` is a blank.
  char* text() { return buffer_.data() + 1; }
  const char* text() const { return buffer_.data() + 1; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {text(), size_}; }
  bool built() const { return built_; }

  /// Ends a build of `size` characters.
  void finish(std::size_t size) {
    size_ = size;
    std::memset(text() + size, ' ', kPadding);
    built_ = true;
  }
  /// Drops the text, for the next line.
  void forget() { built_ = false; }

 private:
  std::array<char, 1 + kRoom + kPadding> buffer_{' '};
  std::size_t size_ = 0;
  bool built_ = false;
};

/// Copies the columns of `line` from `i` on, with A to Z lower-cased, to the scan text at
/// `out + length`, up to the first column that holds one of `kStops`, or a blank after a blank
/// (the one before column `i` being `out[length - 1]`), or the end of the line. Advances `i` and
/// `length` past what it copied and returns true when that held a character other than a blank.
/// `out` must have room for 16 bytes past the copy; `out[-1]` must be readable.
///
/// Works 16 columns at a time where SSE2 is there, 8 at a time in the portable build; the last
/// block reads into the line's padding.
/// Always inlined: in the caller's loop the compiler keeps its byte constants in registers
/// instead of building them again at every call.
///
/// performance-critical; please benchmark any changes.
template <char... kStops>
[[gnu::always_inline]] inline bool copy_lowered_run(PaddedView line, std::size_t& i, char* out,
                                                    std::size_t& length) {
  bool nonblank = false;
#if NEST_SSE2
  while (i < line.size()) {
    unsigned end = 0;  // a stop after the last column, for the last block
    const __m128i bytes = sse2::load_columns(line, i, end);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), sse2::lowered(bytes));
    const unsigned blanks = sse2::bits_of(bytes, ' ');
    const unsigned blank_before = length > 0 && out[length - 1] == ' ' ? 1U : 0U;
    __m128i marks = _mm_setzero_si128();
    ((marks = _mm_or_si128(marks, sse2::equal_bytes(bytes, kStops))), ...);
    const unsigned stops = sse2::bits(marks) |
                           (blanks & ((blanks << 1) | blank_before)) | end;
    const unsigned count = stops == 0 ? 16U : lowest_bit(stops);
    if ((~blanks & ((1U << count) - 1U)) != 0) {
      nonblank = true;
    }
    i += count;
    length += count;
    if (stops != 0) {
      return nonblank;
    }
  }
#else
  while (i < line.size()) {
    const std::size_t left = line.size() - i;
    const portable::Word bytes = portable::load_word(line.data() + i);
    portable::store_word(out + length, portable::lowered(bytes));
    const portable::Word blanks = portable::equal_marks(bytes, ' ');
    const portable::Word blank_before = length > 0 && out[length - 1] == ' ' ? 0x80U : 0U;
    portable::Word marks = 0;
    // Only the first stop counts, so the marks need be exact only up to it.
    ((marks |= portable::first_equal_marks(bytes, kStops)), ...);
    const portable::Word end = left < 8 ? portable::Word{0x80} << (8 * left) : 0;
    const portable::Word stops = marks | (blanks & ((blanks << 8) | blank_before)) | end;
    const std::size_t count = stops == 0 ? 8 : portable::first_marked(stops);
    if ((~blanks & portable::kHigh & portable::first_bytes(count)) != 0) {
      nonblank = true;
    }
    i += count;
    length += count;
    if (stops != 0) {
      return nonblank;
    }
  }
#endif
  return nonblank;
}

}  // namespace nest
