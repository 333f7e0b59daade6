// What both block scanners use to read a line through marks of its columns instead of a scan
// text: the marks of the columns of a line, a bit for each, 64 columns to a word; the columns'
// characters lower-cased one at a time; and words of letters compared 8 columns at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/simd.h"
#include "core/text.h"

namespace nest {

inline constexpr std::size_t kNoColumn = std::string_view::npos;

/// `c` with A to Z lower-cased.
inline char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// A word of lower-case letters, up to 16 of them, as two words of 8 bytes (the first letter in
/// the lowest bits, as portable::load_word reads them) with the mask of the letters, to compare
/// 8 columns at a time.
struct Letters {
  portable::Word bytes[2] = {};
  portable::Word mask[2] = {};
  std::size_t size = 0;
};

constexpr Letters letters(std::string_view word) {
  Letters l;
  for (std::size_t k = 0; k < word.size(); ++k) {
    l.bytes[k / 8] |= portable::Word{static_cast<unsigned char>(word[k])} << (8 * (k % 8));
    l.mask[k / 8] |= portable::Word{0xFF} << (8 * (k % 8));
  }
  l.size = word.size();
  return l;
}

/// A table of the bytes that may start a keyword: for each of `letters` (lower case), the letter
/// in either case gives the letter; every other byte gives 0. One load tells a column that starts
/// no keyword.
constexpr std::array<char, 256> keyword_starts(std::string_view letters) {
  std::array<char, 256> table{};
  for (const char c : letters) {
    table[static_cast<unsigned char>(c)] = c;
    table[static_cast<unsigned char>(c - 'a' + 'A')] = c;
  }
  return table;
}

/// The bits of the columns of `chunk` that hold one of `letters` (lower case) in either case: a
/// filter of the columns where a keyword may start, for the vector form, where testing a few
/// letters at once costs less than looking at the columns one by one. The portable form marks
/// every column (all bits set) and leaves the choice to the table of keyword_starts().
template <char... kLetters>
[[gnu::always_inline]] inline std::uint64_t keyword_letters(const Chunk& chunk) {
  if constexpr (kWholeChunks<Block>) {
    return chunk_bits(chunk, [](Block b) {
      // A letter and its capital differ in the bit of 32 alone.
      const Block low = b | simd::splat(' ');
      return (simd::equal(low, kLetters) | ...);
    });
  } else {
    return ~std::uint64_t{0};
  }
}

/// The columns of a chunk where a key may start: those of `nonblank` and `letters` (the columns
/// that keyword_letters gives) that follow a column of `after` (the first column follows the
/// column before the chunk, whose bit `carried` holds). Leaves in `carried` the bit of the
/// chunk's last column, for the next chunk.
[[gnu::always_inline]] inline std::uint64_t key_starts(std::uint64_t letters,
                                                       std::uint64_t nonblank, std::uint64_t after,
                                                       std::uint64_t& carried) {
  const std::uint64_t starts = nonblank & (after << 1 | carried) & letters;
  carried = after >> 63;
  return starts;
}

/// The columns of `chunk` where a key may start: key_starts() with the letters `kLetters`.
template <char... kLetters>
[[gnu::always_inline]] inline std::uint64_t key_starts(const Chunk& chunk, std::uint64_t nonblank,
                                                       std::uint64_t after,
                                                       std::uint64_t& carried) {
  return key_starts(keyword_letters<kLetters...>(chunk), nonblank, after, carried);
}

/// Whether the columns from `at`, lower-cased, hold `word`. Reads 16 columns, which the caller's
/// buffer must own.
[[gnu::always_inline]] inline bool letters_at(const char* at, const Letters& word) {
  namespace p = portable;
  if ((p::lowered(p::load_word(at)) & word.mask[0]) != word.bytes[0]) {
    return false;
  }
  return word.size <= 8 || (p::lowered(p::load_word(at + 8)) & word.mask[1]) == word.bytes[1];
}

/// The marks of a text: for each of a few rows, a bit for each column, 64 columns to a word.
/// Row 0 marks the columns that give a character of the scan text other than a blank; what the
/// other rows mark is the scanner's.
template <std::size_t kRows>
struct ColumnRows {
  static constexpr std::size_t kWords = kTextWidth / 64 + 1;
  std::size_t words = 0;  ///< the words in use
  std::array<std::array<std::uint64_t, kWords>, kRows> row;

  /// Sets word `word` of each row, the last in use: `bits[r]` for row r.
  void put(std::size_t word, const std::array<std::uint64_t, kRows>& bits) {
    for (std::size_t r = 0; r < kRows; ++r) {
      row[r][word] = bits[r];
    }
    words = word + 1;
  }
};

/// Marks the first `length` columns of `text` (padded) into `rows`, a chunk at a time:
/// `mark(chunk, count, carried)` gives the chunk's word of each row from its first `count`
/// columns. `carried` holds what the columns before leave to the chunk (1 before the first) and
/// `mark` updates it.
template <std::size_t kRows, typename Mark>
void mark_text(const char* text, std::size_t length, ColumnRows<kRows>& rows, Mark mark) {
  std::uint64_t carried = 1;
  rows.words = 0;
  for (std::size_t at = 0; at < length; at += kChunk) {
    const std::size_t count = std::min(length - at, kChunk);
    rows.put(at / kChunk, mark(load_chunk(text + at, count), count, carried));
  }
}

/// The marks of a line of at most one chunk, kept in registers: `bits[r]` is row r.
template <std::size_t kRows>
class OneChunk {
 public:
  OneChunk(const char* bytes, std::size_t end, const std::array<std::uint64_t, kRows>& bits)
      : bytes_(bytes), end_(end), bits_(bits) {}

  /// The columns; past end() the scan text is blank.
  const char* bytes() const { return bytes_; }
  std::size_t end() const { return end_; }
  /// The first column that gives a character other than a blank at or after `from`, or
  /// kNoColumn.
  [[gnu::always_inline]] std::size_t next(std::size_t from) const {
    const std::uint64_t bits = from < 64 ? bits_[0] & ~low_bits(from) : 0;
    return bits != 0 ? lowest_bit64(bits) : kNoColumn;
  }
  /// The last column that gives a character other than a blank before `before`, or kNoColumn.
  [[gnu::always_inline]] std::size_t previous(std::size_t before) const {
    const std::uint64_t bits = bits_[0] & low_bits(before);
    return bits != 0 ? highest_bit64(bits) : kNoColumn;
  }
  /// Whether column `at` gives a character other than a blank.
  [[gnu::always_inline]] bool nonblank(std::size_t at) const {
    return at < 64 && (bits_[0] >> at & 1) != 0;
  }
  /// The words of marks in use, and word `word` of row `r`: a loop over the columns marked in a
  /// row takes the set bits of each word in turn (column word * 64 + bit).
  static constexpr std::size_t words() { return 1; }
  [[gnu::always_inline]] std::uint64_t row(std::size_t r, std::size_t /*word*/) const {
    return bits_[r];
  }

 private:
  const char* bytes_;
  std::size_t end_;
  std::array<std::uint64_t, kRows> bits_;
};

/// The marks of a longer text, in rows: the same questions as OneChunk.
template <std::size_t kRows>
class ManyChunks {
 public:
  ManyChunks(const char* bytes, std::size_t end, const ColumnRows<kRows>& rows)
      : bytes_(bytes), end_(end), rows_(rows) {}

  const char* bytes() const { return bytes_; }
  std::size_t end() const { return end_; }
  std::size_t next(std::size_t from) const {
    std::size_t word = from / 64;
    if (word >= rows_.words) {
      return kNoColumn;
    }
    std::uint64_t bits = rows_.row[0][word] & ~low_bits(from % 64);
    while (bits == 0) {
      if (++word == rows_.words) {
        return kNoColumn;
      }
      bits = rows_.row[0][word];
    }
    return word * 64 + lowest_bit64(bits);
  }
  std::size_t previous(std::size_t before) const {
    std::size_t word = std::min(rows_.words, (before + 63) / 64);
    while (word > 0) {
      --word;
      std::uint64_t bits = rows_.row[0][word];
      if (word == before / 64) {
        bits &= low_bits(before % 64);
      }
      if (bits != 0) {
        return word * 64 + highest_bit64(bits);
      }
    }
    return kNoColumn;
  }
  bool nonblank(std::size_t at) const {
    return at / 64 < rows_.words && (rows_.row[0][at / 64] >> (at % 64) & 1) != 0;
  }
  std::size_t words() const { return rows_.words; }
  std::uint64_t row(std::size_t r, std::size_t word) const { return rows_.row[r][word]; }

 private:
  const char* bytes_;
  std::size_t end_;
  const ColumnRows<kRows>& rows_;
};

/// Whether `word` stands in the text of `marks` from column `at`, within its end, followed in the
/// scan text by a blank when `then_blank` is set. A word of letters that starts in a column that
/// gives a character is given whole, as it stands: what hides columns starts with a mark that is
/// no letter.
template <typename Marks>
[[gnu::always_inline]] inline bool word_at(const Marks& m, std::size_t at, const Letters& word,
                                           bool then_blank) {
  return at + word.size <= m.end() && letters_at(m.bytes() + at, word) &&
         (!then_blank || !m.nonblank(at + word.size));
}

/// The character that the scan text holds for column `at`: the column's, lower-cased, or a blank.
template <typename Marks>
[[gnu::always_inline]] inline char scan_char(const Marks& m, std::size_t at) {
  return m.nonblank(at) ? lowered(m.bytes()[at]) : ' ';
}

}  // namespace nest
