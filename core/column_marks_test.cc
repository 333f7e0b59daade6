#include "core/column_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/padded_text.h"

namespace nest {
namespace {

TEST(LettersTest, WordsOfUpToSixteenLettersInEitherCase) {
  const struct {
    std::string_view text;
    std::string_view word;
    bool found;
  } cases[] = {
      {"end", "end", true},
      {"END;", "end", true},
      {"EnDiF x", "endif", true},
      {"ende", "end", true},  // what follows is the caller's to test
      {"enf", "end", false},
      {"en", "end", false},  // the padding holds no letter here
      {"endforeach", "endforeach", true},
      {"endforeacH", "endforeach", true},
      {"endforeaci", "endforeach", false},
      {"endforEACH(", "endforeach", true},
      {"function", "function", true},
      {"functioN ", "function", true},
      {"functior", "function", false},
      {"@nd", "`nd", false},  // only A to Z are lower-cased
      {"[nd", "{nd", false},
  };
  for (const auto& c : cases) {
    const PaddedString text(c.text);
    EXPECT_EQ(letters_at(text.view().data(), letters(c.word)), c.found) << c.text << " " << c.word;
  }
}

TEST(KeywordStartsTest, EachLetterInEitherCaseAndNothingElse) {
  constexpr std::array<char, 256> table = keyword_starts("grce");
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    const bool key = lower == 'g' || lower == 'r' || lower == 'c' || lower == 'e';
    EXPECT_EQ(table[static_cast<std::size_t>(value)], key ? lower : '\0') << value;
  }
}

// The vector form marks exactly the letters; the portable form leaves the choice to the table
// and marks every column.
TEST(KeywordLettersTest, MarksTheLettersOrEveryColumn) {
  std::string text;
  for (int value = 0; value < 64; ++value) {
    text.push_back(static_cast<char>("abcdefgCEGRrxyz@`[{ \x80\xe3\xc5"[value % 24]));
  }
  const std::uint64_t found = keyword_letters<'c', 'e', 'g', 'r'>(load_chunk(text.data()));
  if constexpr (kWholeChunks<Block>) {
    for (std::size_t k = 0; k < 64; ++k) {
      const char lower = lowered(text[k]);
      const bool key = lower == 'c' || lower == 'e' || lower == 'g' || lower == 'r';
      EXPECT_EQ((found >> k & 1) != 0, key) << k << " " << int{text[k]};
    }
  } else {
    EXPECT_EQ(found, ~std::uint64_t{0});
  }
}

// The same marks asked of one chunk in registers and of rows of one word agree.
TEST(MarksTest, OneChunkAndRowsAnswerAlike) {
  std::mt19937_64 random(7);
  const std::string bytes(80, 'x');
  for (int round = 0; round < 200; ++round) {
    const std::uint64_t nonblank = random() & random();
    const std::uint64_t starts = nonblank & random();
    const std::size_t end = random() % 65;
    ColumnRows<2> rows;
    rows.words = 1;
    rows.row[0][0] = nonblank;
    rows.row[1][0] = starts;
    const OneChunk<2> one(bytes.data(), end, {nonblank, starts});
    const ManyChunks<2> many(bytes.data(), end, rows);
    EXPECT_EQ(one.row(1, 0), many.row(1, 0));
    for (std::size_t at = 0; at <= 70; ++at) {
      EXPECT_EQ(one.nonblank(at), many.nonblank(at)) << round << " " << at;
      EXPECT_EQ(one.next(at), many.next(at)) << round << " " << at;
      EXPECT_EQ(one.previous(std::min<std::size_t>(at, 64)),
                many.previous(std::min<std::size_t>(at, 64)))
          << round << " " << at;
    }
  }
}

// Rows of several words: the columns of every word count, each in its place.
TEST(MarksTest, RowsOfSeveralWords) {
  ColumnRows<1> rows;
  rows.words = 3;
  rows.row[0][0] = 0;
  rows.row[0][1] = std::uint64_t{1} << 5;
  rows.row[0][2] = std::uint64_t{1} << 63;
  const std::string bytes(200, 'x');
  const ManyChunks<1> marks(bytes.data(), 192, rows);
  EXPECT_EQ(marks.next(0), 69U);
  EXPECT_EQ(marks.next(70), 191U);
  EXPECT_EQ(marks.next(192), kNoColumn);
  EXPECT_EQ(marks.previous(191), 69U);
  EXPECT_EQ(marks.previous(192), 191U);
  EXPECT_EQ(marks.previous(69), kNoColumn);
  EXPECT_TRUE(marks.nonblank(191));
  EXPECT_FALSE(marks.nonblank(500));
}

TEST(WordAtTest, StandsWithinTheEndAndIsFollowedByABlankWhenAsked) {
  const PaddedString text("case x case");
  // Columns 0-3 and 7-10 give characters, 5 too.
  const std::uint64_t nonblank = 0b11110101111;
  const OneChunk<1> marks(text.view().data(), 11, {nonblank});
  const Letters kCase = letters("case");
  EXPECT_TRUE(word_at(marks, 0, kCase, true));
  EXPECT_TRUE(word_at(marks, 7, kCase, true));  // the end of the text is a blank
  EXPECT_FALSE(word_at(marks, 7, letters("cases"), false));
  const OneChunk<1> shorter(text.view().data(), 10, {nonblank & nest::low_bits(10)});
  EXPECT_FALSE(word_at(shorter, 7, kCase, false));  // the word passes the end
  EXPECT_EQ(scan_char(marks, 0), 'c');
  EXPECT_EQ(scan_char(marks, 4), ' ');
}

}  // namespace
}  // namespace nest
