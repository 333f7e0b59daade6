// The IDL block scanner: for each line, the scan text and the keywords in it that open, branch
// and close blocks and program units; and the IDL program's listing run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/column_marks.h"
#include "core/diagram.h"
#include "core/scan_text.h"
#include "core/streams.h"
#include "core/text.h"

namespace idlnest {

/// The per-line step of idlnest: program units, main-level code, blocks, branches and jumps.
///
/// Its rules stand one by one, as plainly as they can be written, in the literal model of
/// tests/model/idl_model.cc, which builds the scan text column by column and searches it with its
/// keyword search `find(key, flags)` alone (flags: 1 a blank before, 2 only blanks before, 8 a
/// blank or ")" before, 32 no digit or letter after, 128 a blank or "(" after, 256 only blanks and
/// digits before). The differential test checks this scanner against the model, step by step, on
/// random sources. This scanner reads the scan text without building it: it marks, 64 columns at
/// a time, which columns of the line give a character of the scan text other than a blank, and
/// its matchers read those columns; the comment at each names the model's find calls that it
/// stands for. The scan text itself is built only when it is shown.
class Scanner final : public nest::BlockScanner {
 public:
  /// `warnend`: warn when a plain "end" closes an inner block; `warnquote`: report a quote left
  /// open at the end of a line.
  Scanner(bool warnend, bool warnquote) : warnend_(warnend), warnquote_(warnquote) {}

  /// performance-critical; please benchmark any changes.
  void scan(nest::PaddedView b, const nest::Form& form, nest::LineState& state,
            nest::Streams& streams) override;

  /// The listing loop with this scanner's steps called directly.
  void list(nest::LineReader& lines, const nest::Frame& frame, nest::Streams& streams) override;

  /// Reports "Nest levels left hanging at end" when a level or a program unit is still open.
  void finish(std::string_view b, const nest::Form& form, const nest::LineState& state,
              nest::Streams& streams) override;

  /// The scan text of the last line scanned (while that line is still valid): lower case,
  /// comment and quoted text gone, a blank after every colon, blank runs collapsed.
  std::string_view scan_text();

  // The state carried from line to line, for tests.
  std::int64_t nunit() const { return nunit_; }
  std::int64_t nmain() const { return nmain_; }
  std::int64_t caselev() const { return caselev_; }
  bool contin() const { return contin_; }

 private:
  // Marks the columns of the line `b` (trimmed, at most 5000 columns) into `rows_`; sets
  // hascode and hascomment, and returns true when a quote is left open at the end of the line.
  // (A line of one chunk is marked in scan() itself.)
  bool mark_line(nest::PaddedView b, nest::LineState& state);

  // Marks the columns of the scan text as they stand into `rows_`, for a line whose scan text
  // may come near column 5000: there the rules must see where the scan text ends.
  void mark_scan_text();

  // Builds the scan text of `b` into scan_text_, as the model's step 1 does.
  void build_scan_text(nest::PaddedView b);

  // The rules of the per-line step, after the line is marked (see scanner.cc): the same rules
  // for the marks of one chunk and for rows.
  template <typename Marks>
  void apply_rules(const Marks& marks, nest::PaddedView b, const nest::Form& form,
                   nest::LineState& state, nest::Streams& streams);

  bool warnend_;
  bool warnquote_;
  std::int64_t nunit_ = 0;    // open program units: 0 or 1 between lines
  std::int64_t nmain_ = 0;    // main-level code segments met so far
  std::int64_t caselev_ = 0;  // level before the latest "case" or "begin" line; 0 for none
  bool contin_ = false;       // the previous line ended with the continuation mark "$"

  nest::ColumnRows<3> rows_;
  nest::PaddedView line_;  // the line last scanned, for its scan text
  // The scan text of line_ when built. Room for twice the width: each column of a line gives at
  // most two characters.
  nest::ScanText<2 * nest::kTextWidth> scan_text_;
};

/// The IDL program's listing run: the listing frame with this scanner, a 13-blank ruler,
/// "Too many columns to diagram" as a warning, and no secondary nesting.
void diagram(std::string_view filnam, std::string_view filnam2, int numcol, int ibmpc, int warnend,
             int warnquote, int maxlen, nest::Sink& console);

/// The frame settings of idlnest for the given answers.
nest::Frame frame(int numcol, int ibmpc, int maxlen);

}  // namespace idlnest
