#include "idlnest/scanner.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/column_marks.h"
#include "core/diagnostics.h"
#include "core/scan_text.h"
#include "core/simd.h"
#include "core/text_helpers.h"

namespace idlnest {

namespace {

using nest::Block;
using nest::is_digit;
using nest::is_lower;
using nest::word_at;

constexpr std::size_t kWidth = nest::kTextWidth;
constexpr std::size_t kNone = nest::kNoColumn;

// The longest key, blanks included ("endforeach "): a scan text that stays this far before column
// 5000 lets every key fit wherever it may stand.
constexpr std::size_t kLongestKey = 11;

constexpr nest::Letters kFunctionWord = nest::letters("function");
constexpr nest::Letters kProWord = nest::letters("pro");
constexpr nest::Letters kEndWord = nest::letters("end");
constexpr nest::Letters kEndifWord = nest::letters("endif");
constexpr nest::Letters kEndforWord = nest::letters("endfor");
constexpr nest::Letters kEndforeachWord = nest::letters("endforeach");
constexpr nest::Letters kEndelseWord = nest::letters("endelse");
constexpr nest::Letters kEndwhileWord = nest::letters("endwhile");
constexpr nest::Letters kEndcaseWord = nest::letters("endcase");
constexpr nest::Letters kEndrepWord = nest::letters("endrep");
constexpr nest::Letters kBeginWord = nest::letters("begin");
constexpr nest::Letters kGotoWord = nest::letters("goto");
constexpr nest::Letters kReturnWord = nest::letters("return");
constexpr nest::Letters kCaseWord = nest::letters("case");

// The first letters of the keys that may stand anywhere on a line.
constexpr std::array<char, 256> kKeyStarts = nest::keyword_starts("grce");

// The rows of the marks (see ChunkMarks).
constexpr std::size_t kNonblank = 0;
constexpr std::size_t kWordStart = 1;
constexpr std::size_t kMarks = 2;
using OneChunk = nest::OneChunk<3>;
using ManyChunks = nest::ManyChunks<3>;

// The mask of the bytes that are `c`.
Block is(Block block, char c) {
  return nest::simd::equal(block, c);
}

// The marks of 64 columns (a chunk), a bit for each column, in three rows:
// - kNonblank: the columns that give a character of the scan text other than a blank;
// - kWordStart: among those, the ones that follow a blank, a colon, a quote or ")" (or nothing)
//   and may start a key (in the vector form, a "c", "e", "g" or "r"): where the keys that may
//   stand anywhere on a line can start;
// - kMarks: among those that give a character, the colons and the closing double quotes.
using ChunkMarks = std::array<std::uint64_t, 3>;

// Marks a chunk of a line, of which `count` columns are the line's: cuts the code at a comment,
// leaves out what quotes hide. `open` carries the quote that a quoted text is open in from chunk to
// chunk, `carried` whether the column before the chunk's first may come before a key. Sets
// `comment` to the column in the chunk where a comment starts, `code` when a column before it is
// not a blank.
//
// performance-critical; please benchmark any changes.
[[gnu::always_inline]] inline ChunkMarks mark_chunk(const char* at, std::size_t count, char& open,
                                                    std::uint64_t& carried, std::size_t& comment,
                                                    bool& code) {
  const nest::Chunk chunk = nest::load_chunk(at, count);
  const std::uint64_t valid = nest::low_bits(count);
  const std::uint64_t blank = nest::chunk_bits(chunk, [](Block b) { return is(b, ' '); });
  // ":" and ";" differ in their lowest bit only.
  const std::uint64_t marks = nest::chunk_bits(chunk, [](Block b) {
    return is(b & nest::simd::splat('\xFE'), ':') | is(b, '\'') | is(b, '"');
  });
  const std::uint64_t close_paren = nest::chunk_bits(chunk, [](Block b) { return is(b, ')'); });
  std::uint64_t before_comment = valid;
  std::uint64_t hidden = 0;  // columns that quotes make blanks in the scan text
  if (open != 0 || (marks & valid) != 0) {
    // Inside quotes only the closing quote of the same kind counts; the opening quote and
    // everything up to the closing one become blanks. A closing single quote is a blank as well;
    // a closing double quote stays. A ";" outside quotes starts a comment. Colons are passed
    // over here.
    const auto quotes = [&](char quote) {
      return nest::chunk_bits(chunk, [quote](Block x) { return is(x, quote); }) & valid;
    };
    std::uint64_t events = marks & valid;
    if (open != 0) {
      const std::uint64_t close = quotes(open);
      if (close == 0) {
        hidden = valid;
        events = 0;
      } else {
        const std::size_t r = nest::lowest_bit64(close);
        hidden = nest::low_bits(r + 1) & ~(open == '"' ? std::uint64_t{1} << r : 0);
        open = 0;
        events &= ~nest::low_bits(r + 1);
      }
    }
    while (events != 0) {
      const std::size_t p = nest::lowest_bit64(events);
      const char mark = at[p];
      events &= events - 1;
      if (mark == ':') {
        continue;
      }
      if (mark == ';') {
        before_comment = nest::low_bits(p);
        comment = p;
        break;
      }
      const std::uint64_t close = quotes(mark) & ~nest::low_bits(p + 1);
      if (close == 0) {
        hidden |= valid & ~nest::low_bits(p);
        open = mark;
        break;
      }
      const std::size_t r = nest::lowest_bit64(close);
      hidden |=
          nest::low_bits(r + 1) & ~nest::low_bits(p) & ~(mark == '"' ? std::uint64_t{1} << r : 0);
      events &= ~nest::low_bits(r + 1);
    }
  }
  // Every column before the comment mark that is not a blank counts as code, quoted ones too.
  code = code || (~blank & before_comment) != 0;
  const std::uint64_t nonblank = ~blank & before_comment & ~hidden;
  // A key's column before gives a blank in the scan text when it holds a blank, a colon or a
  // closing single quote; or it holds ")". The marks are taken here as they stand; the matchers
  // look at the column before again.
  const std::uint64_t starts =
      nest::key_starts<'c', 'e', 'g', 'r'>(chunk, nonblank, blank | marks | close_paren, carried);
  return {nonblank, starts, marks & before_comment & ~hidden};
}

// Whether the scan text holds a blank just before the character of column `at`: a colon is
// followed by a blank in the scan text; so is every column that gives a blank.
template <typename Marks>
[[gnu::always_inline]] inline bool blank_before(const Marks& m, std::size_t at) {
  return at == 0 || !m.nonblank(at - 1) || m.bytes()[at - 1] == ':';
}

// Which of the keys that may stand anywhere on a line the scan text holds: what these calls of
// the model's find give, in one pass.
constexpr unsigned kGoto = 1;    // find("goto", 40)
constexpr unsigned kReturn = 2;  // find("return", 129)
constexpr unsigned kCase = 4;    // find("case ", 1)
constexpr unsigned kEnd = 8;     // find("end ", 1)

// Each of these keys must have a blank (or, for "goto", a ")") or the start of the text before
// it, so only the starts of words need looking at: one pass for all four, with exactly the
// conditions that the model's find tests for their flags. A key stands as a whole in the columns
// of a word; the character after it is the column after it, or a blank.
//
// performance-critical; please benchmark any changes.
template <typename Marks>
[[gnu::always_inline]] inline unsigned word_keys(const Marks& m) {
  unsigned keys = 0;
  const char* const bytes = m.bytes();
  for (std::size_t word = 0; word < m.words(); ++word) {
    for (std::uint64_t starts = m.row(kWordStart, word); starts != 0; starts &= starts - 1) {
      const std::size_t p = word * 64 + nest::lowest_bit64(starts);
      const char first = kKeyStarts[static_cast<unsigned char>(bytes[p])];
      if (first == 0) {
        continue;
      }
      const bool blank = blank_before(m, p);  // else the column before holds ")" or a quote
      const auto after = [&](std::size_t size) { return nest::scan_char(m, p + size); };
      switch (first) {
        case 'g':  // find("goto", 40): a blank or ")" before, no digit or letter after
          if ((blank || bytes[p - 1] == ')') && word_at(m, p, kGotoWord, false) &&
              !is_digit(after(4)) && !is_lower(after(4))) {
            keys |= kGoto;
          }
          break;
        case 'r':  // find("return", 129): a blank before, a blank or "(" after
          if (blank && word_at(m, p, kReturnWord, false) && (after(6) == ' ' || after(6) == '(')) {
            keys |= kReturn;
          }
          break;
        case 'c':  // find("case ", 1); its blank must still lie within the 5000 columns
          if (blank && word_at(m, p, kCaseWord, true) && p + 5 <= kWidth) {
            keys |= kCase;
          }
          break;
        default:  // 'e', find("end ", 1)
          if (blank && word_at(m, p, kEndWord, true) && p + 4 <= kWidth) {
            keys |= kEnd;
          }
          break;
      }
    }
  }
  return keys;
}

}  // namespace

bool Scanner::mark_line(nest::PaddedView b, nest::LineState& state) {
  const std::size_t n = b.size();
  bool code = false;
  char open = 0;
  std::uint64_t carried = 1;  // the column before the first follows nothing
  rows_.words = 0;
  for (std::size_t at = 0; at < n; at += nest::kChunk) {
    std::size_t comment = nest::kChunk;
    const ChunkMarks m =
        mark_chunk(b.data() + at, std::min(n - at, nest::kChunk), open, carried, comment, code);
    rows_.put(at / nest::kChunk, m);
    if (comment < nest::kChunk) {
      state.hascomment = true;
      break;  // the comment ends the code
    }
  }
  if (code) {
    state.hascode = true;
  }
  return open != 0;
}

void Scanner::build_scan_text(nest::PaddedView b) {
  // The model's step 1, a run of columns at a time: only the scan text is made here. Every column
  // gives at most two characters (a colon and its blank), so the whole line fits in the buffer;
  // only the first 5000 are the scan text. Writing on past 5000 changes nothing before it, so the
  // loop need not look at the write position.
  char* const out = scan_text_.text();
  std::size_t write = 0;
  const std::size_t n = b.size();
  std::size_t i = 0;
  if (n > 0 && b[0] == '@') {
    i = n;  // a batch line, not scanned
  } else if (n > 0 && b[0] == ' ') {
    out[write++] = ' ';  // the indentation leaves one blank
    i = nest::next_nonblank(b, 0);
  }
  while (i < n) {
    nest::copy_lowered_run<';', ':', '\'', '"'>(b, i, out, write);
    if (i >= n) {
      break;
    }
    // The run stopped at a column that a rule acts on.
    switch (b[i]) {
      case ' ':  // a blank after a blank: the rest of the run collapses
        if (write == 0 || out[write - 1] != ' ') {
          out[write++] = ' ';
        }
        i = nest::next_nonblank(b, i);
        break;
      case ';':  // a comment
        i = n;
        break;
      case ':':
        out[write++] = ':';
        out[write++] = ' ';
        ++i;
        break;
      default: {
        // Inside quotes only the closing quote of the same kind counts; the opening quote and
        // everything up to the closing one become blanks, so one blank at most. A closing single
        // quote is a blank as well; a closing double quote stays.
        const char quote = b[i];
        if (write == 0 || out[write - 1] != ' ') {
          out[write++] = ' ';
        }
        const std::size_t close = b.text().find(quote, i + 1);
        if (close == std::string_view::npos) {
          i = n;
          break;
        }
        if (quote == '"') {
          out[write++] = '"';
        }
        i = close + 1;
        break;
      }
    }
  }
  scan_text_.finish(std::min(write, kWidth));
}

std::string_view Scanner::scan_text() {
  if (!scan_text_.built()) {
    build_scan_text(line_);
  }
  return scan_text_.view();
}

void Scanner::mark_scan_text() {
  scan_text();
  // The scan text holds no comment and no quote that hides anything: a double quote that stands
  // in it is a closing one.
  const auto mark = [](const nest::Chunk& chunk, std::size_t count, std::uint64_t& carried) {
    const std::uint64_t valid = nest::low_bits(count);
    const std::uint64_t blank = nest::chunk_bits(chunk, [](Block b) { return is(b, ' '); });
    const std::uint64_t marks =
        nest::chunk_bits(chunk, [](Block b) { return is(b, ':') | is(b, '"'); });
    const std::uint64_t close_paren = nest::chunk_bits(chunk, [](Block b) { return is(b, ')'); });
    const std::uint64_t nonblank = ~blank & valid;
    ChunkMarks m{};
    m[kNonblank] = nonblank;
    m[kMarks] = marks & valid;
    m[kWordStart] =
        nest::key_starts<'c', 'e', 'g', 'r'>(chunk, nonblank, blank | marks | close_paren, carried);
    return m;
  };
  nest::mark_text(scan_text_.text(), scan_text_.size(), rows_, mark);
}

template <typename Marks>
[[gnu::always_inline]] inline void Scanner::apply_rules(const Marks& m, nest::PaddedView b,
                                                        const nest::Form& form,
                                                        nest::LineState& state,
                                                        nest::Streams& streams) {
  nest::Nesting& n = state.primary;
  n.toplev = n.oldlev;
  n.newlev = n.oldlev;
  n.nmark = 0;
  state.jump = false;

  const auto echo_unit = [&] {
    if (streams.tofile) {
      nest::echo_line(form, b, streams.console);
    }
  };

  // The first and last column of the code that give a character other than a blank.
  const std::size_t first = m.next(0);
  if (first == kNone) {
    // Every key holds a character that is not a blank: on a line without code none can match,
    // so no unit starts, no rule applies and the line is no continuation.
    contin_ = false;
    return;
  }
  const std::size_t last_column = m.previous(m.end());
  const char* const bytes = m.bytes();

  // Every first-word key, the model's find(key, 2), starts with a letter: only the keys that
  // start with the first character of the code need testing.
  const char lead = nest::lowered(bytes[first]);
  const bool unit_header = (lead == 'f' && word_at(m, first, kFunctionWord, true)) ||
                           (lead == 'p' && word_at(m, first, kProWord, true));
  if (nunit_ == 0 && !unit_header) {
    ++nunit_;
    ++nmain_;
    echo_unit();
    if (nmain_ > 1) {
      nest::errr("Too many mainlines", form, streams, b);
    }
    ++n.toplev;
    ++n.newlev;
  }

  // The model's find("goto", 40), find("return", 129), find("case ", 1) and find("end ", 1), all
  // in one pass.
  const unsigned words = word_keys(m);
  state.jump = (words & (kGoto | kReturn)) != 0;

  const auto raise_marks = [&n](std::int64_t at_least) { n.nmark = std::max(n.nmark, at_least); };
  const auto forget_case_level = [&] {
    if (n.newlev < caselev_) {
      caselev_ = 0;
    }
  };
  // The keys that must end the code ("begin  ", ": begin  ", ":  ", "$  ", each ending in two
  // blanks, which stand only after the code's last character) end in its last character; the
  // two blanks must lie within the 5000 columns.
  const char last = nest::lowered(bytes[last_column]);
  const bool ends_fit = last_column + 3 <= kWidth;
  // The model's find("begin  ", 1).
  const bool ends_in_begin = last == 'n' && ends_fit && last_column >= 4 &&
                             word_at(m, last_column - 4, kBeginWord, false) &&
                             blank_before(m, last_column - 4);
  // The closing keywords, the model's find(key, 2) for "endif ", "endfor ", "endelse ",
  // "endwhile ", "endcase ", "endrep " and "endforeach ", all start with "end"; the letter after
  // it tells which one to test. ("endswitch" is none of them.)
  bool closing = false;
  if (lead == 'e' && word_at(m, first, kEndWord, false) && first + 3 < m.end()) {
    switch (nest::lowered(bytes[first + 3])) {
      case 'i':
        closing = word_at(m, first, kEndifWord, true);
        break;
      case 'f':
        closing = word_at(m, first, kEndforWord, true) || word_at(m, first, kEndforeachWord, true);
        break;
      case 'e':
        closing = word_at(m, first, kEndelseWord, true);
        break;
      case 'w':
        closing = word_at(m, first, kEndwhileWord, true);
        break;
      case 'c':
        closing = word_at(m, first, kEndcaseWord, true);
        break;
      case 'r':
        closing = word_at(m, first, kEndrepWord, true);
        break;
      default:
        break;
    }
  }
  if (closing) {  // A: a typed end
    --n.newlev;
    if (ends_in_begin) {
      ++n.newlev;
      raise_marks(1);
    }
    forget_case_level();
  } else if ((words & kCase) != 0 || ends_in_begin) {
    // B: a block opens
    caselev_ = n.oldlev;
    ++n.toplev;
    ++n.newlev;
    raise_marks(1);
    // The model's find(": begin  ", 0): the character before that blank is a colon.
    if (ends_in_begin) {
      const std::size_t before = m.previous(last_column - 4);
      if (before != kNone && bytes[before] == ':') {
        raise_marks(2);
      }
    }
    if ((words & kEnd) != 0) {
      --n.newlev;
    }
  } else if (lead == 'e' && word_at(m, first, kEndWord, true)) {  // C: a plain end
    if (n.newlev > 0 || nunit_ > 0) {
      --n.newlev;
      if (n.newlev == 0) {
        if (nunit_ != 0) {
          nunit_ = 0;
        }
      } else if (warnend_) {
        nest::warn("end type isn't specific", form, streams, scan_text());
      }
      forget_case_level();
    }
  } else if (unit_header) {  // D: a procedure or function header
    echo_unit();
    ++nunit_;
    ++n.toplev;
    ++n.newlev;
    if (!(nunit_ == 1 && n.newlev == 1)) {
      nest::errr("Invalid diagramming index", form, streams, b);
      n.newlev = 1;
      nunit_ = 1;
    }
  } else if (caselev_ != 0) {
    // E: a selector or a label, the model's find(":  ", 0) or find(":", 256); F: a colon outside
    // brackets, find(":", 0), unless the line goes on from the one before. All three need a
    // colon, and every later colon has the first one before it, which is neither a blank nor a
    // digit: only the code before the first colon is looked at.
    std::size_t colon = kNone;
    for (std::size_t word = 0; word < m.words() && colon == kNone; ++word) {
      for (std::uint64_t marks = m.row(kMarks, word); marks != 0; marks &= marks - 1) {
        const std::size_t at = word * 64 + nest::lowest_bit64(marks);
        if (bytes[at] == ':') {  // else a closing double quote
          colon = at;
          break;
        }
      }
    }
    if (colon != kNone) {
      bool digits_only = true;
      std::int64_t round = 0;
      std::int64_t square = 0;
      for (std::size_t at = first; at < colon; ++at) {
        if (m.nonblank(at)) {
          const char ch = bytes[at];
          digits_only = digits_only && is_digit(ch);
          round += ch == '(' ? 1 : ch == ')' ? -1 : 0;
          square += ch == '[' ? 1 : ch == ']' ? -1 : 0;
        }
      }
      if ((last == ':' && ends_fit) || digits_only || (round == 0 && square == 0 && !contin_)) {
        raise_marks(1);
      }
    }
  }

  // The model's find("$  ", 0).
  contin_ = last == '$' && ends_fit;
}

void Scanner::scan(nest::PaddedView b, const nest::Form& form, nest::LineState& state,
                   nest::Streams& streams) {
  state.hascode = false;
  state.hascomment = state.incomment;
  // Columns past the line's last non-blank character are not scanned, nor those past 5000.
  line_ = b.first(kWidth).trimmed();
  scan_text_.forget();
  const std::size_t n = line_.size();
  if (n > 0 && line_[0] == '@') {
    state.hascode = true;  // "@" in column 1: a batch line, not scanned: its scan text is blank
    apply_rules(OneChunk(line_.data(), 0, ChunkMarks{}), b, form, state, streams);
    return;
  }
  if (n <= nest::kChunk) {
    // Most lines: one chunk, marked in registers.
    char open = 0;
    std::uint64_t carried = 1;
    std::size_t comment = nest::kChunk;
    bool code = false;
    const ChunkMarks m = mark_chunk(line_.data(), n, open, carried, comment, code);
    state.hascode = code;
    if (comment < nest::kChunk) {
      state.hascomment = true;
    }
    if (open != 0 && warnquote_) {
      nest::errr("unclosed quote", form, streams, b);
    }
    apply_rules(OneChunk(line_.data(), std::min(n, comment), m), b, form, state, streams);
    return;
  }
  const bool quote_open = mark_line(line_, state);
  if (quote_open && warnquote_) {
    nest::errr("unclosed quote", form, streams, b);
  }
  // Each column gives at most one character of the scan text, a colon two. Where the scan text
  // may come near column 5000, the rules read it as it stands, which ends there.
  if (2 * n + kLongestKey > kWidth) {
    const auto colons = static_cast<std::size_t>(std::count(line_.data(), line_.data() + n, ':'));
    if (n + colons + kLongestKey > kWidth) {
      mark_scan_text();
      apply_rules(ManyChunks(scan_text_.text(), scan_text_.size(), rows_), b, form, state, streams);
      return;
    }
  }
  apply_rules(ManyChunks(line_.data(), n, rows_), b, form, state, streams);
}

void Scanner::finish(std::string_view b, const nest::Form& form, const nest::LineState& state,
                     nest::Streams& streams) {
  if (state.primary.newlev > 0 || nunit_ != 0) {
    nest::errr("Nest levels left hanging at end", form, streams, b);
  }
}

void Scanner::list(nest::LineReader& lines, const nest::Frame& frame, nest::Streams& streams) {
  nest::list_lines(lines, frame, *this, streams);
}

nest::Frame frame(int numcol, int ibmpc, int maxlen) {
  nest::Frame frame;
  frame.ruler_indent = 13;
  frame.maxlen = maxlen;
  frame.render.leftcols = 0;
  frame.render.numcol = numcol;
  frame.render.ibmpc = ibmpc != 0;
  frame.render.too_many_columns = nest::Severity::kWarning;
  return frame;
}

void diagram(std::string_view filnam, std::string_view filnam2, int numcol, int ibmpc, int warnend,
             int warnquote, int maxlen, nest::Sink& console) {
  Scanner scanner(warnend != 0, warnquote != 0);
  nest::diagram(filnam, filnam2, frame(numcol, ibmpc, maxlen), scanner, console);
}

}  // namespace idlnest
