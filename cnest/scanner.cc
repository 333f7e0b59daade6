#include "cnest/scanner.h"

#include <algorithm>
#include <cstdint>

#include "core/diagnostics.h"
#include "core/simd.h"
#include "core/text_helpers.h"

namespace cnest {

namespace {

using nest::Block;
using nest::is_digit;
using nest::is_lower;
using nest::kNoColumn;
using nest::lowered;
using nest::scan_char;
using nest::word_at;

constexpr std::size_t kWidth = nest::kTextWidth;

// The rows of the marks: the columns that give a character of the scan text other than a blank,
// and among them those that follow a blank, ";", ")", "{" or "}" (or nothing) and may start a
// keyword (in the vector form, the first letter of one), where a jump or a case label can start.
constexpr std::size_t kNonblank = 0;
constexpr std::size_t kStatementStart = 1;

constexpr nest::Letters kIf = nest::letters("if");
constexpr nest::Letters kElse = nest::letters("else");
constexpr nest::Letters kElif = nest::letters("elif");
constexpr nest::Letters kEndif = nest::letters("endif");
constexpr nest::Letters kGoto = nest::letters("goto");
constexpr nest::Letters kGo = nest::letters("go");
constexpr nest::Letters kTo = nest::letters("to");
constexpr nest::Letters kReturn = nest::letters("return");
constexpr nest::Letters kBreak = nest::letters("break");
constexpr nest::Letters kExit = nest::letters("exit");
constexpr nest::Letters kContinue = nest::letters("continue");
constexpr nest::Letters kCase = nest::letters("case");
constexpr nest::Letters kDefault = nest::letters("default");

// The mask of the bytes that are `c`.
Block is(Block block, char c) {
  return nest::simd::equal(block, c);
}

// The columns of a chunk that a keyword of a statement may follow besides a blank: ";", ")", "{"
// and "}".
[[gnu::always_inline]] inline std::uint64_t statement_ends(const nest::Chunk& chunk) {
  return nest::chunk_bits(
      chunk, [](Block x) { return is(x, ';') | is(x, ')') | is(x, '{') | is(x, '}'); });
}

// The columns of a chunk that may hold the first letter of a jump or a case label.
[[gnu::always_inline]] inline std::uint64_t key_letters(const nest::Chunk& chunk) {
  return nest::keyword_letters<'b', 'c', 'd', 'e', 'g', 'r'>(chunk);
}

// The columns of a chunk where a jump or a case label may start.
[[gnu::always_inline]] inline std::uint64_t statement_starts(const nest::Chunk& chunk,
                                                             std::uint64_t nonblank,
                                                             std::uint64_t blanks,
                                                             std::uint64_t& carried) {
  return nest::key_starts(key_letters(chunk), nonblank, blanks | statement_ends(chunk), carried);
}

// Whether the columns from `at`, lower-cased, may start a jump or a case label: they begin with
// "go" or with the first four letters of "return", "break", "exit", "continue", "case" or
// "default". Tested without a branch, so that only the few words that pass reach the switch on
// their first letter, an indirect jump that was often mispredicted when every start of a word
// took it. Reads 8 columns, which the caller's buffer owns.
[[gnu::always_inline]] inline bool may_start_key(const char* at) {
  namespace p = nest::portable;
  const auto head = static_cast<std::uint32_t>(p::lowered(p::load_word(at)));
  // 1 when `key` (its first four letters at most) starts the columns; Letters holds them in the
  // order load_word reads them.
  const auto starts = [head](const nest::Letters& key) {
    return static_cast<unsigned>((head & static_cast<std::uint32_t>(key.mask[0])) ==
                                 static_cast<std::uint32_t>(key.bytes[0]));
  };
  return (starts(kGo) | starts(kReturn) | starts(kBreak) | starts(kExit) | starts(kContinue) |
          starts(kCase) | starts(kDefault)) != 0;
}

}  // namespace

struct Scanner::Steps {
  bool insingle = false;
  bool indouble = false;
  bool cut = false;           // a "//" outside a comment ended the steps of the line
  bool skip_first = false;    // the first column of the next chunk is the second of a pair
  bool code = false;          // a column gave a character other than a blank
  std::uint64_t carried = 1;  // the column before the next chunk's first may start a statement
};

std::array<std::uint64_t, 2> Scanner::mark_chunk(const char* at, std::size_t count, Steps& s,
                                                 nest::PaddedView b, const nest::Form& form,
                                                 nest::LineState& state, nest::Streams& streams) {
  const nest::Chunk chunk = nest::load_chunk(at, count);
  const std::uint64_t valid = nest::low_bits(count);
  const std::uint64_t blank = nest::chunk_bits(chunk, [](Block x) { return is(x, ' '); });
  // Where the character step does something: quotes, comment marks and braces.
  const auto stepped = [](Block x) {
    return is(x, '\'') | is(x, '"') | is(x, '/') | is(x, '*') | is(x, '{') | is(x, '}');
  };
  std::uint64_t events = nest::chunk_bits(chunk, stepped) & valid;
  // Everything the chunk's bytes give is taken before the steps, so that the chunk is not needed
  // after them: kept across the calls on their rare paths, its blocks would live on the stack.
  const std::uint64_t ends = statement_ends(chunk);
  const std::uint64_t letters = key_letters(chunk);
  const char* const line = b.data();
  const std::size_t n = b.size();
  const auto offset = static_cast<std::size_t>(at - line);
  std::uint64_t hidden = 0;  // columns that comments make blanks, and the second of each pair
  std::uint64_t before_cut = valid;
  if (s.skip_first) {
    events &= ~std::uint64_t{1};
    hidden |= 1;
    s.skip_first = false;
  }
  std::size_t region = incomment_ ? 0 : kNoColumn;  // where the comment open here began
  nest::Nesting& braces = state.primary;
  while (events != 0) {
    const std::size_t p = nest::lowest_bit64(events);
    events &= events - 1;
    const char c = at[p];
    // The column after, a blank past the line (and so past column 5000): a pair's second
    // character is passed over and gives nothing.
    const char next = offset + p + 1 < n ? at[p + 1] : ' ';
    const auto pass_next = [&] {
      if (p + 1 < nest::kChunk) {
        events &= ~(std::uint64_t{1} << (p + 1));
        hidden |= std::uint64_t{1} << (p + 1);
      } else {
        s.skip_first = true;
      }
    };
    const auto brace = [&] {
      // The quote flags do not guard the braces: literals are followed only so that comment
      // marks inside them are text, and a brace in a literal counts like any other.
      if (c == '{') {
        if (streams.tofile && braces.newlev == 0) {
          nest::echo_line(form, b, streams.console);
        }
        ++braces.newlev;
        braces.nmark = std::max<std::int64_t>(braces.nmark, 1);
      } else {
        --braces.newlev;
        // The drop is counted before the level is put back to 0, so that the line still gets
        // the mark of the block it tried to close.
        braces.nmark = std::max(braces.nmark, braces.oldlev - braces.newlev);
        if (braces.newlev < 0) {
          nest::errr("Invalid diagramming index", form, streams, b);
          braces.newlev = 0;
        }
      }
    };
    if (incomment_) {
      // Inside a comment only a "*/" counts, and a "/*" that warns; a "//" is comment text (a
      // URL, say), and so are quotes and braces.
      if (c == '*' && next == '/') {
        hidden |= nest::low_bits(p + 1) & ~nest::low_bits(region);
        pass_next();
        incomment_ = false;
        region = kNoColumn;
      } else if (c == '/' && next == '*') {
        nest::warn("nested comment", form, streams, b);
        pass_next();
      }
      continue;
    }
    if (s.insingle || s.indouble) {
      // A backslash right before the quote that would close a literal keeps it open; the other
      // quote and the comment marks are text here.
      const char quote = s.insingle ? '\'' : '"';
      if (c == quote) {
        if (!(offset + p > 0 && at[static_cast<std::ptrdiff_t>(p) - 1] == '\\')) {
          s.insingle = false;
          s.indouble = false;
        }
      } else if (c == '{' || c == '}') {
        brace();
      }
      continue;
    }
    switch (c) {
      case '\'':
        s.insingle = true;
        break;
      case '"':
        s.indouble = true;
        break;
      case '/':
        if (next == '/') {
          // The rest of the line is a comment.
          state.hascomment = true;
          before_cut = nest::low_bits(p);
          s.cut = true;
          events = 0;
        } else if (next == '*') {
          incomment_ = true;
          state.hascomment = true;
          region = p;
          pass_next();
        }
        break;
      case '*':
        if (next == '/') {
          nest::errr("/ without /* clause", form, streams, b);
          hidden |= std::uint64_t{1} << p;
          pass_next();
        }
        break;
      default:
        brace();
        break;
    }
  }
  if (incomment_) {
    hidden |= ~nest::low_bits(region == kNoColumn ? 0 : region);
  }
  const std::uint64_t blanks = blank | hidden;
  const std::uint64_t nonblank = ~blanks & before_cut;
  s.code = s.code || nonblank != 0;
  std::array<std::uint64_t, 2> marks{};
  marks[kNonblank] = nonblank;
  marks[kStatementStart] = nest::key_starts(letters, nonblank, blanks | ends, s.carried);
  return marks;
}

void Scanner::build_scan_text(nest::PaddedView b) {
  // The model's character step, column by column: only the scan text is made here.
  char* const out = scan_text_.text();
  std::size_t length = 0;
  bool incomment = incomment_before_;
  bool insingle = false;
  bool indouble = false;
  const auto next_of = [&](std::size_t i) { return i + 1 < b.size() ? b[i + 1] : ' '; };
  bool cut = false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    char c = lowered(b[i]);
    const bool after_backslash = i > 0 && b[i - 1] == '\\';
    if (c == '\'' && !indouble && !incomment) {
      insingle = !insingle || after_backslash;
    }
    if (c == '"' && !insingle && !incomment) {
      indouble = !indouble || after_backslash;
    }
    if (c == '/' && !insingle && !indouble) {
      if (next_of(i) == '/' && !incomment) {
        cut = true;
        break;
      }
      if (next_of(i) == '*') {
        incomment = true;
        c = ' ';
        ++i;
      }
    }
    if (c == '*' && !insingle && !indouble && next_of(i) == '/') {
      incomment = false;
      c = ' ';
      ++i;
    }
    if (incomment) {
      c = ' ';
    }
    if (c != ' ' || length == 0 || out[length - 1] != ' ') {
      out[length++] = c;
    }
  }
  // The blank columns after the line give one blank more, unless one ends the text already.
  if (!cut && b.size() < kWidth && (length == 0 || out[length - 1] != ' ')) {
    out[length++] = ' ';
  }
  scan_text_.finish(length);
}

std::string_view Scanner::scan_text() {
  if (!scan_text_.built()) {
    build_scan_text(line_);
  }
  return scan_text_.view();
}

void Scanner::mark_scan_text() {
  scan_text();
  const auto mark = [](const nest::Chunk& chunk, std::size_t count, std::uint64_t& carried) {
    const std::uint64_t blank = nest::chunk_bits(chunk, [](Block x) { return is(x, ' '); });
    const std::uint64_t nonblank = ~blank & nest::low_bits(count);
    std::array<std::uint64_t, 2> marks{};
    marks[kNonblank] = nonblank;
    marks[kStatementStart] = statement_starts(chunk, nonblank, blank, carried);
    return marks;
  };
  nest::mark_text(scan_text_.text(), scan_text_.size(), rows_, mark);
}

struct Scanner::Keywords {
  int conditional = 0;  // 1 "#if", 2 "#else" or "#elif", 3 "#endif", 0 none
  bool jump = false;
  bool label = false;
  bool near_the_end = false;  // a "default " whose blank may lie past column 5000
};

template <typename Marks>
Scanner::Keywords Scanner::keywords(const Marks& m) {
  Keywords k;
  const char* const bytes = m.bytes();
  // The rows of preprocessor conditionals, tried in order, the first that matches deciding:
  // the model's c_find(a, key, 2) for the keys "#if", "# if"; "#else", "# else", "#elif",
  // "# elif"; "#endif", "# endif". Flag 2 leaves them only the first character of the scan text
  // that is not a blank and tests nothing after them; blank runs are collapsed, so the word
  // after the "#" and the one blank that may follow it decide.
  const std::size_t first = m.next(0);
  if (first != kNoColumn && bytes[first] == '#') {
    const std::size_t word = m.next(first + 1);
    if (word != kNoColumn) {
      k.conditional = word_at(m, word, kIf, false)                                       ? 1
                      : word_at(m, word, kElse, false) || word_at(m, word, kElif, false) ? 2
                      : word_at(m, word, kEndif, false)                                  ? 3
                                                                                         : 0;
    }
  }

  // The jumps and the case labels, in one pass over the starts of statements: the model's
  // c_find(a, key, 576) for "go to" and "goto"; c_find(a, key, 544) for "return", "break",
  // "continue", "exit" and "case"; c_find(a, key, 512) for "default " and "default:". Every one
  // must follow a blank, ";", ")", "{", "}" or the start of the text; a key stands as a whole in
  // the columns of a word, and the character after it is the column after it, or a blank.
  for (std::size_t w = 0; w < m.words(); ++w) {
    for (std::uint64_t starts = m.row(kStatementStart, w); starts != 0; starts &= starts - 1) {
      const std::size_t p = w * 64 + nest::lowest_bit64(starts);
      if (!may_start_key(bytes + p)) {
        continue;
      }
      const auto no_word_after = [&](std::size_t size) {
        const char after = scan_char(m, p + size);
        return !is_digit(after) && !is_lower(after);
      };
      switch (lowered(bytes[p])) {
        case 'g':  // "goto" and "go to", 576: no letter after
          if (word_at(m, p, kGoto, false) && !is_lower(scan_char(m, p + 4))) {
            k.jump = true;
          } else if (word_at(m, p, kGo, true)) {
            const std::size_t to = m.next(p + 2);
            k.jump = k.jump || (to != kNoColumn && word_at(m, to, kTo, false) &&
                                !is_lower(scan_char(m, to + 2)));
          }
          break;
        case 'r':  // 544: no digit or letter after
          k.jump = k.jump || (word_at(m, p, kReturn, false) && no_word_after(6));
          break;
        case 'b':
          k.jump = k.jump || (word_at(m, p, kBreak, false) && no_word_after(5));
          break;
        case 'e':
          k.jump = k.jump || (word_at(m, p, kExit, false) && no_word_after(4));
          break;
        case 'c':
          k.jump = k.jump || (word_at(m, p, kContinue, false) && no_word_after(8));
          k.label = k.label || (word_at(m, p, kCase, false) && no_word_after(4));
          break;
        // "default " and "default:", nothing after; the blank must lie within 5000 columns.
        case 'd':
          if (word_at(m, p, kDefault, false)) {
            const char after = scan_char(m, p + 7);
            // Every column gives at most one character of the scan text: a blank within the 5000
            // columns of the line lies within those of the scan text; one past them may not.
            k.label = k.label || after == ':' || (after == ' ' && p + 8 <= kWidth);
            k.near_the_end = k.near_the_end || (after == ' ' && p + 8 > kWidth);
          }
          break;
        default:
          break;
      }
    }
  }
  return k;
}

namespace {

// Sets the line's values from what its keywords tell.
template <typename Keywords>
void apply(const Keywords& k, nest::LineState& state) {
  nest::Nesting& conditionals = state.secondary;
  if (k.conditional == 1) {
    ++conditionals.newlev;
    conditionals.nmark = 1;
  } else if (k.conditional == 2) {
    conditionals.nmark = 1;
  } else if (k.conditional == 3) {
    // Not checked against 0: the renderer reports a level below 0 and puts it back.
    --conditionals.newlev;
    conditionals.nmark = 1;
  }
  state.jump = k.jump;
  if (k.label) {
    state.primary.nmark = std::max<std::int64_t>(state.primary.nmark, 1);
  }
}

}  // namespace

void Scanner::scan(nest::PaddedView b, const nest::Form& form, nest::LineState& state,
                   nest::Streams& streams) {
  nest::Nesting& braces = state.primary;
  nest::Nesting& conditionals = state.secondary;
  // The renderer has moved the old levels on already; doing it here as well keeps the step
  // whole when it runs without one.
  braces.oldlev = braces.newlev;
  conditionals.oldlev = conditionals.newlev;
  braces.nmark = 0;
  conditionals.nmark = 0;
  state.hascode = false;
  state.hascomment = incomment_;
  // The columns past the end of `b` are blanks up to column 5000. A blank changes no state; it
  // only adds one blank to the scan text, unless one stands at its end already. So the steps run
  // over the line's own characters.
  line_ = b.first(kWidth).trimmed();
  incomment_before_ = incomment_;
  scan_text_.forget();
  const std::size_t n = line_.size();
  Steps steps;
  Keywords found;
  if (n <= nest::kChunk) {
    // Most lines: one chunk, marked in registers.
    const std::array<std::uint64_t, 2> marks =
        n == 0 ? std::array<std::uint64_t, 2>{0, 0}
               : mark_chunk(line_.data(), n, steps, line_, form, state, streams);
    found = keywords(nest::OneChunk<2>(line_.data(), n, marks));
  } else {
    rows_.words = 0;
    for (std::size_t at = 0; at < n && !steps.cut; at += nest::kChunk) {
      const std::array<std::uint64_t, 2> marks = mark_chunk(
          line_.data() + at, std::min(n - at, nest::kChunk), steps, line_, form, state, streams);
      rows_.put(at / nest::kChunk, marks);
    }
    found = keywords(nest::ManyChunks<2>(line_.data(), n, rows_));
    if (found.near_the_end) {
      // The scan text may be shorter than the line: where a blank falls there decides.
      mark_scan_text();
      found = keywords(nest::ManyChunks<2>(scan_text_.text(), scan_text_.size(), rows_));
    }
  }
  if (steps.insingle || steps.indouble) {
    nest::errr("Unclosed quote", form, streams, b);
  }
  state.hascode = steps.code;
  apply(found, state);
  state.incomment = incomment_;
}

void Scanner::finish(std::string_view b, const nest::Form& form, const nest::LineState& state,
                     nest::Streams& streams) {
  if (state.primary.newlev > 0 || state.secondary.newlev > 0) {
    nest::errr("Some nest levels unclosed at end", form, streams, b);
  }
}

void Scanner::list(nest::LineReader& lines, const nest::Frame& frame, nest::Streams& streams) {
  nest::list_lines(lines, frame, *this, streams);
}

nest::Frame frame(int numcol, int ibmpc, int maxlen) {
  nest::Frame frame;
  frame.ruler_indent = 11;
  frame.maxlen = maxlen;
  frame.render.leftcols = 3;
  frame.render.numcol = numcol;
  frame.render.ibmpc = ibmpc != 0;
  frame.render.too_many_columns = nest::Severity::kError;
  return frame;
}

void diagram(std::string_view filnam, std::string_view filnam2, int numcol, int ibmpc, int maxlen,
             nest::Sink& console) {
  Scanner scanner;
  nest::diagram(filnam, filnam2, frame(numcol, ibmpc, maxlen), scanner, console);
}

}  // namespace cnest
