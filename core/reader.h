// The source line reader: one line per call, counted, numbered, tab-expanded and cleaned of
// characters outside the codes 32 to 127.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/diagnostics.h"
#include "core/padded_text.h"
#include "core/streams.h"
#include "core/text.h"

namespace nest {

/// The line reader's buffers, kept for the whole run so that no line allocates.
struct LineBuffer {
  /// The expanded line: columns 1 to length; every column past it is a blank.
  PaddedView view() const {
    return PaddedView::over(in_source != nullptr ? in_source : expanded.data(), length);
  }

  std::array<char, kTextWidth + kPadding> expanded{};  ///< the expanded line, then the padding
  /// A line that needs no expanding or cleaning, where the source's buffer holds it; or null
  /// when the line is in `expanded`.
  const char* in_source = nullptr;
  std::size_t length = 0;  ///< significant length of the line (may be 0)
};

/// A character at this column or beyond cannot be diagrammed.
inline constexpr int kTooLongColumn = 4989;

/// Writes `count` into `form`: right-justified in five columns, or five asterisks above 99999.
inline void format_line_number(std::int64_t count, Form& form) {
  if (count > 99999 || count < 0) {
    form.fill('*');
    return;
  }
  // Two digits at a time from a table, then the leading zeros become blanks.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const auto n = static_cast<unsigned>(count);
  const unsigned high = n / 100;
  form[0] = static_cast<char>('0' + high / 100);
  std::memcpy(form.data() + 1, kPairs + 2 * (high % 100), 2);
  std::memcpy(form.data() + 3, kPairs + 2 * (n % 100), 2);
  for (std::size_t k = 0; k + 1 < form.size() && form[k] == '0'; ++k) {
    form[k] = ' ';
  }
}

/// The part of irdlin for a line that may need more than viewing: expands `raw` (the line as
/// read, cut at 5000 bytes) into `line`, turning a leading form feed into a page break and
/// giving the warnings.
void expand_line(std::string_view raw, ByteSource& source, Streams& streams, int maxlen,
                 LineBuffer& line, const Form& form);

/// Reads the next source line into `line`: counts it in `linecount` and writes its number into
/// `form` ("*****" above 99999), turns a form feed in column 1 into a page break (a record of
/// the form feed alone in the listing file, or a notice on the screen), expands tabs to stops
/// every 8 columns and drops every other character outside 32 to 127. Warns once per line about
/// text at column 4989 or beyond, or thrown away past the line's 5000th byte, and about text past
/// `maxlen`. Returns true at the end of the source, leaving the line empty and `linecount` and
/// `form` unchanged.
///
/// performance-critical; please benchmark any changes.
[[gnu::always_inline]] inline bool irdlin(ByteSource& source, Streams& streams, int maxlen,
                                          LineBuffer& line, std::int64_t& linecount, Form& form) {
  std::string_view raw;  // the line as read, at most 5000 bytes; valid until the next read
  bool plain = false;    // every byte in 32 to 127: nothing to expand or drop
  if (!source.read_line(raw, kTextWidth, plain)) {
    line.length = 0;
    line.in_source = nullptr;
    return true;
  }
  ++linecount;
  format_line_number(linecount, form);
  if (streams.reports != nullptr) {
    streams.reports->line = linecount;
  }
  // Below `maxlen` and column 4989 neither warning can fire; so a plain line that ends before
  // both is the line, and is viewed where the source holds it (with the padding it owns), valid
  // past the next read.
  if (plain && static_cast<std::int64_t>(raw.size()) <= std::min(maxlen, kTooLongColumn - 1)) {
    while (!raw.empty() && raw.back() == ' ') {
      raw.remove_suffix(1);
    }
    line.in_source = raw.data();
    line.length = raw.size();
    return false;
  }
  expand_line(raw, source, streams, maxlen, line, form);
  return false;
}

/// The lines of a source read in turn by irdlin, for the listing loop.
class LineReader {
 public:
  /// Reads `source`, warning about lines longer than `maxlen`.
  LineReader(ByteSource& source, int maxlen) : source_(source), maxlen_(maxlen) {}

  /// The next line, as irdlin delivers it, and its number in `form`, after irdlin has written
  /// for it what it writes (a page break, warnings). False at the end of the source, leaving
  /// `form` as it is. A line stays valid until the next call that gives a line: after the end,
  /// the last line stays valid, as the report at the end quotes it.
  bool next(PaddedView& line, Form& form, Streams& streams) {
    if (irdlin(source_, streams, maxlen_, lines_[current_], linecount_, form)) {
      return false;
    }
    line = lines_[current_].view();
    current_ ^= 1;  // the next line goes into the other buffer
    return true;
  }

 private:
  ByteSource& source_;
  int maxlen_;
  LineBuffer lines_[2];
  int current_ = 0;
  std::int64_t linecount_ = 0;
};

}  // namespace nest
