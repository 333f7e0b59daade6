// The C block scanner: for each line, the brace level, the comment and quote state, the scan
// text and the keywords in it (preprocessor conditionals, jumps, case labels); and the C
// program's listing run.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/column_marks.h"
#include "core/diagram.h"
#include "core/scan_text.h"
#include "core/streams.h"
#include "core/text.h"

namespace cnest {

/// The per-line step of cnest: braces, comments, quotes, preprocessor conditionals, jumps and
/// case labels. The primary nesting of the line state is the brace level, the secondary one the
/// level of preprocessor conditionals.
///
/// Its rules stand one by one, as plainly as they can be written, in the literal model of
/// tests/model/c_model.cc, which runs the character step column by column to build the scan text
/// `a` and searches it with its keyword search `c_find(a, key, flags)` alone (flags: 2 only
/// blanks before, 32 no digit or letter after, 64 no letter after, 512 a blank, ";", ")", "{" or
/// "}" before). The differential test checks this scanner against the model, step by step, on
/// random sources. This scanner takes the character step only at the columns where something
/// happens (quotes, comment marks, braces), marks 64 columns at a time which columns give a
/// character of the scan text other than a blank, and reads the keywords through those marks;
/// the comment at each matcher names the model's c_find calls that it stands for. The scan text
/// itself is built only when it is asked for.
class Scanner final : public nest::BlockScanner {
 public:
  /// Sets the line's nesting values and flags: the brace level and its marks, the conditional
  /// level and its mark, jump, hascode, hascomment, and incomment as the comment state at the
  /// end of the line. Reports "nested comment", "/ without /* clause", "Invalid diagramming
  /// index" (a "}" below level 0) and "Unclosed quote"; when listing to a file, echoes the line
  /// on the console for every "{" met at brace level 0.
  ///
  /// performance-critical; please benchmark any changes.
  void scan(nest::PaddedView b, const nest::Form& form, nest::LineState& state,
            nest::Streams& streams) override;

  /// The listing loop with this scanner's steps called directly.
  void list(nest::LineReader& lines, const nest::Frame& frame, nest::Streams& streams) override;

  /// Reports "Some nest levels unclosed at end" when a brace level or a conditional is open.
  /// A comment still open is not reported.
  void finish(std::string_view b, const nest::Form& form, const nest::LineState& state,
              nest::Streams& streams) override;

  /// The scan text of the last line scanned (while that line is still valid): lower case,
  /// comments blanked, quoted text kept, blank runs collapsed, nothing after a "//" comment start.
  /// Columns past its end are blank.
  std::string_view scan_text();

  /// The character step's state carried from chunk to chunk of a line (see scanner.cc).
  struct Steps;

 private:
  // Runs the character step over the columns from `at` (a chunk, `count` of whose columns are
  // the line's) and returns their marks: which give a character other than a blank, and which of
  // those can start a keyword.
  //
  // performance-critical; please benchmark any changes.
  std::array<std::uint64_t, 2> mark_chunk(const char* at, std::size_t count, Steps& steps,
                                          nest::PaddedView b, const nest::Form& form,
                                          nest::LineState& state, nest::Streams& streams);

  // Builds the scan text of `b` into scan_text_, as the model's character step does, from the
  // comment state the line started in.
  void build_scan_text(nest::PaddedView b);

  // Marks the columns of the scan text as they stand into `rows_`, for a line whose scan text
  // may come near column 5000: there the matchers must see where the scan text ends.
  void mark_scan_text();

  // What the keywords of a line tell (see scanner.cc).
  struct Keywords;
  template <typename Marks>
  static Keywords keywords(const Marks& marks);

  bool incomment_ = false;  // inside a "/*" comment; carried over line ends
  nest::ColumnRows<2> rows_;
  nest::PaddedView line_;          // the line last scanned, for its scan text
  bool incomment_before_ = false;  // the comment state the line started in
  nest::ScanText<nest::kTextWidth> scan_text_;  // the scan text of line_ when built
};

/// The C program's listing run: the listing frame with this scanner, an 11-blank ruler, the
/// preprocessor level in three margin columns, and "Too many columns to diagram" as an error.
void diagram(std::string_view filnam, std::string_view filnam2, int numcol, int ibmpc, int maxlen,
             nest::Sink& console);

/// The frame settings of cnest for the given answers.
nest::Frame frame(int numcol, int ibmpc, int maxlen);

}  // namespace cnest
