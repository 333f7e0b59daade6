// The programs against the plain model: seeded random sources and the bundled examples run
// through the real listing path and through the model, compared record for record, message for
// message and value for value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cnest/scanner.h"
#include "core/diagram.h"
#include "core/formline.h"
#include "core/reader.h"
#include "core/test_support.h"
#include "idlnest/scanner.h"
#include "tests/model/model.h"

namespace {

// A deterministic source of choices: the engine's output is fixed by the standard, and the
// reduction below is ours, so every platform draws the same lines.
class Draw {
 public:
  // Seeds the 64-bit Mersenne Twister with `seed`, so one seed always yields the same draws in the
  // same order. A failing seed named in a message can therefore be rerun alone and gives the same
  // source.
  explicit Draw(std::uint64_t seed) : engine_(seed) {}
  // A number from 0 to n - 1.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  // `below(100)` gives 0 to 99, so `chance(15)` holds for 15 of those 100 values. `chance(0)`
  // never holds and `chance(100)` always does.
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    // N is deduced from the array type, so the index drawn is always below the array's length.
    return items[below(N)];
  }

 private:
  std::mt19937_64 engine_;
};

std::string read_file(const std::string& path) {
  // Binary mode keeps "\r\n" and lone "\r" as the bytes on disk, so the example's own line ends
  // reach the reader. An unopened file leaves the result empty, which the BundledExample tests
  // reject.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Changes the case of some letters.
std::string shuffle_case(std::string text, Draw& draw) {
  // One draw is spent per lower-case letter only, because `&&` skips `chance` for other bytes. The
  // text therefore shapes how many draws the later lines of the same source see.
  for (char& c : text) {
    if (c >= 'a' && c <= 'z' && draw.chance(15)) {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

// Bytes that end no line: blanks, tabs, a form feed, control and high bytes.
const char* const kOddBytes[] = {" ",    "  ",   "\t",   "\f", "\x01", "\x1b",
                                 "\x7f", "\x80", "\xff", "\v", "\0"};

std::string odd_byte(Draw& draw) {
  const char* const odd = draw.pick(kOddBytes);
  // Read as a C string, the "\0" entry would be empty and add nothing, so it is turned into one
  // real NUL byte.
  return odd[0] == '\0' ? std::string(1, '\0') : std::string(odd);
}

// Pads `line` with filler words until its raw length is `length` (the filler is cut to fit),
// then appends `tail`.
std::string reach(std::string line, std::size_t length, const std::string& tail, Draw& draw) {
  static const char* const kFiller[] = {"x", " ", "a1", "= ", "(", ")", "+", "y", "  ", "0"};
  // Filler pieces are one or two bytes, so the loop can overshoot by one; the resize below cuts
  // back. Example: `line` of 10 bytes, tail "end" and length 4990. The loop stops at 4987 or 4988
  // bytes of line, the resize leaves 4987, and the result is 4990 bytes. A line already longer
  // than `length - tail.size()` loses its own end instead. A tail longer than `length` empties the
  // line, and the result is the tail alone.
  while (line.size() + tail.size() < length) {
    line += draw.pick(kFiller);
  }
  line.resize(length > tail.size() ? length - tail.size() : 0);
  return line + tail;
}

// Source lines built from the words of IDL, their near misses and the bytes that matter.
std::string idl_line(Draw& draw) {
  // Whole lines, each an IDL form the scanner must classify: unit heads and ends, blocks, case
  // labels, jumps, quotes and comments. Near misses such as "gotox = 1" or "x = (return)" must not
  // be taken as keywords.
  static const char* const kWhole[] = {
      "pro p",
      "pro q, a, b",
      "function f, x",
      "end",
      "endif",
      "endfor",
      "endelse",
      "endwhile",
      "endcase",
      "endrep",
      "endforeach",
      "endswitch",
      "foreach x, list do begin",
      "FOREACH v, h, k DO BEGIN",
      "endforeach else begin",
      "endif else begin",
      "end else begin",
      "if x then begin",
      "for i=0,9 do begin",
      "while 1 do begin",
      "case x of",
      "switch x of",
      "1: begin",
      "else: begin",
      "'abc': y = 3",
      "y = a[1:2]",
      "x = f(a, $",
      "  b)",
      "label:",
      "goto, label",
      "return, x",
      "return",
      "if a then return",
      "x = 1 & endif",
      "@batch",
      "'only quoted'",
      "\"only double\"",
      "begin y = 1 & end",
      "0: y = 2",
      "x: y = 1",
      "a(1): b",
      "a[2]: c",
      "end ; closes",
      "if x then begin ; c",
      "gotox = 1",
      "GOTO, L1",
      "x = (return)",
      "repeat begin",
      "endrep until x",
      "print, 'a;b' ; c",
      "s = \"it's\"",
      "x = 'a' + \"b",
      "   ; comment",
      "data = [1, 2]",
      ": begin",
      "case",
      "begin",
      "end: x",
      " 12 : x",
      "$",
      "if(x)goto, l",
      "f(goto)",
      "if (a) return(1)",
      "x=return (1)",
      "x",
      ")",
      "7",
      "\"",
  };
  // Fragments joined at random. Words like "endforeachx", "begins", "xbegin" and "goto1" sit next
  // to real keywords, so matches that need a blank or a non-letter after them are exercised.
  static const char* const kWords[] = {
      "pro",     "function",   "end",         "endif",  "endfor", "endelse", "endwhile", "endcase",
      "endrep",  "begin",      "case",        "of",     "then",   "else",    "if",       "goto",
      "foreach", "endforeach", "endforeachx", "return", "begins", "xbegin",  "endi",     "returns",
      "goto1",   "gotox",      "pro_x",       "ends",   ":",      "::",      "$",        ";",
      "'",       "\"",         "(",           ")",      "[",      "]",       ",",        "=",
      "&",       "@",          "7",           "12",     "x",      "y",       " ",        "  ",
      "\t",      ": ",         "(x)",         "(goto",  ")goto",  ")return", "return(",  "goto_",
      "$ ",      "begin ",     "end ",
  };
  std::string line;
  // Leading form feeds, one or two, before any indentation.
  if (draw.chance(8)) {
    line += draw.chance(70) ? "\f" : "\f\f";
  }
  if (draw.chance(30)) {
    // `below(12)` may be 0, so this can add nothing.
    line += std::string(draw.below(12), draw.chance(70) ? ' ' : '\t');
  }
  if (draw.chance(55)) {
    line += draw.pick(kWhole);
  } else {
    // From 0 to 8 words, so an empty line can come out here too.
    const std::size_t words = draw.below(9);
    for (std::size_t k = 0; k < words; ++k) {
      line += draw.pick(kWords);
      if (draw.chance(60)) {
        line += ' ';
      }
    }
  }
  if (draw.chance(10)) {
    line += odd_byte(draw);
  }
  if (draw.chance(10)) {
    line += draw.pick(kWords);
  }
  if (draw.chance(8)) {
    // A trailing comment holding both quote kinds and "begin": none of it may open a block or
    // leave a quote open.
    line += " ; note 'it' \"begin";
  }
  if (draw.chance(4)) {
    // Text that reaches the last columns of the buffer, or passes them.
    const std::size_t length = 4985 + draw.below(draw.chance(80) ? 16 : 120);
    line = reach(line, length, draw.chance(50) ? draw.pick(kWords) : draw.pick(kWhole), draw);
  }
  if (draw.chance(3)) {
    // Up to 4999 leading blanks, so even short text can start near the end of the line's columns.
    line = std::string(draw.below(5000), ' ') + line;  // text starting far to the right
  }
  if (draw.chance(2)) {
    // Replaces the line by 4990 to 5001 bytes ending in one to four colons. Each colon takes a
    // blank after it in the scan text, which pushes that text toward and past 5000 columns.
    line = reach("", 4990 + draw.below(12), ":" + std::string(draw.below(4), ':'), draw);
  }
  // Case is shuffled last, so keywords in every position also arrive partly upper case.
  return shuffle_case(line, draw);
}

// Source lines built from the words of C, their near misses and the bytes that matter.
std::string c_line(Draw& draw) {
  // Whole C lines: braces, comments that open and close across lines, preprocessor conditionals,
  // escaped quotes, and jumps with their near misses.
  static const char* const kWhole[] = {
      "int main(void) {",
      "}",
      "} else {",
      "{ } {",
      "} {",
      "if (x) {",
      "/* comment */",
      "/* open",
      "still inside",
      "close */",
      "*/ x = 1;",
      "x = 1; // note {",
      "/* a /* b */",
      "/*/ x",
      "// /* not opened",
      "/* // */ y",
      "/* <https://www.gnu.org/licenses/>.  */",
      "   see http://example.com // still inside",
      "/*//*/ x {",
      "x = 1; //* not opened */",
      "#if X",
      "#ifdef X",
      "#ifndef X",
      "#IF Y",
      "#   if Z",
      "# if A",
      "#else",
      "# else",
      "#elif B",
      "# elif",
      "#endif",
      "# endif",
      "x = 1; #if",
      "#error don't do this",
      "s = \"a\\\\\";",
      "s = \"line \\",
      "continued\";",
      "c = '{';",
      "c = '\\'';",
      "p(\"{\");",
      "p(\"/* no */\");",
      "p('// no');",
      "return 0;",
      "return_value = 0;",
      "returns",
      "exit1",
      "goto1;",
      "goto done;",
      "go to x;",
      "if(x)return;",
      "}return;",
      "x=(return);",
      "RETURN;",
      "GOTO L;",
      "p(\" return \");",
      "break;",
      "continue;",
      "exit(1);",
      "case 3: return 0;",
      "case 1:",
      "default:",
      "default :",
      "default;",
      "switch (x) {",
      "done:",
      "",
  };
  // C fragments, including the separate halves of comment marks and escapes.
  static const char* const kWords[] = {
      "{",    "}",   "/*",     "*/",     "//",     "/",    "*",    "'",        "\"",
      "\\",   "\\'", "#if",    "#endif", "#",      " ",    "  ",   "\t",       ";",
      ")",    "(",   "return", "goto",   "go",     "to",   "case", "default",  "break",
      "exit", "x",   "7",      "CASE",   "Return", "Exit", ":",    "continue", "e",
  };
  std::string line;
  if (draw.chance(5)) {
    line += "\f";
  }
  if (draw.chance(30)) {
    line += std::string(draw.below(12), draw.chance(70) ? ' ' : '\t');
  }
  if (draw.chance(55)) {
    line += draw.pick(kWhole);
  } else {
    const std::size_t words = draw.below(9);
    for (std::size_t k = 0; k < words; ++k) {
      line += draw.pick(kWords);
      if (draw.chance(50)) {
        line += ' ';
      }
    }
  }
  if (draw.chance(8)) {
    line += odd_byte(draw);
  }
  if (draw.chance(10)) {
    line += draw.pick(kWords);
  }
  if (draw.chance(5)) {
    // Text that reaches the last columns of the buffer, or passes them, often ending in the
    // halves of comment marks.
    static const char* const kEnds[] = {"/", "*", "//", "/*", "*/", "x/", "x*", "'", "{", "}"};
    const std::size_t length = 4985 + draw.below(draw.chance(80) ? 16 : 120);
    // The tail is drawn from `kEnds`, so a comment mark or quote can sit on the last kept column,
    // or be split across it.
    line = reach(line, length, draw.pick(kEnds), draw);
  }
  if (draw.chance(3)) {
    // Text pushed far right, as in `idl_line`.
    line = std::string(draw.below(5000), ' ') + line;
  }
  return shuffle_case(line, draw);
}

// A whole source: lines with every kind of line end, sometimes no end after the last.
std::string source_of(std::size_t lines, std::uint64_t seed, std::string (*line_of)(Draw&)) {
  // Every line is drawn from this one `Draw`, so the seed fixes the whole source.
  Draw draw(seed);
  std::string source;
  for (std::size_t k = 0; k < lines; ++k) {
    source += line_of(draw);
    // `below(20)` picks the end: 0 gives "\r" (1 in 20), 1 gives "\r\n" (1 in 20), and the rest
    // give "\n".
    const std::size_t end = draw.below(20);
    source += end == 0 ? "\r" : end == 1 ? "\r\n" : "\n";
  }
  // Half the sources end with a line that has no line end, so the reader's handling of a last
  // unterminated line is compared as well.
  if (draw.chance(50)) {
    source += line_of(draw);
  }
  return source;
}

// A line of `LineOf`, or, one time in three, one that loses what follows its 5000th byte: made up
// to about 5000 bytes with a run of bytes that take fewer columns or none (blanks, tabs, bytes
// that are dropped) or one each, then a piece that holds text, or only what is never listed.
template <std::string (*LineOf)(Draw&)>
std::string maybe_cut_line(Draw& draw) {
  std::string line = LineOf(draw);
  // Two times in three the line is returned as drawn.
  if (!draw.chance(33)) {
    return line;
  }
  static const char* const kRuns[] = {" ", "\t", "\xc3\xa9", "\x01", "\x80", "x", " \t"};
  static const char* const kLost[] = {"",      "   ", "\t\x01", "\xc3\xa9", "}", "*/",
                                      "endif", "end", "\x7f",   " x",       "/*"};
  const std::string run = draw.pick(kRuns);
  // The run is repeated to at least 4990 to 5009 bytes, then cut to exactly that length. The cut
  // can split the two-byte "\xc3\xa9" run or " \t" in the middle. A longer drawn line is cut here
  // too.
  const std::size_t length = 4990 + draw.below(20);
  while (line.size() < length) {
    line += run;
  }
  line.resize(length);
  // The lost piece comes after the cut point. The "" entry adds nothing, so some lines end exactly
  // at `length`.
  return line + draw.pick(kLost);
}

// One run's outputs: what went to the console, what went to the listing file, and one trace entry
// per source line.
struct Listing {
  std::string console;
  std::string file;
  std::vector<std::string> trace;
};

// The real idlnest scanner, with its values written down after each step.
class TracingIdlScanner : public nest::BlockScanner {
 public:
  // `trace` is held by reference and must outlive this scanner; the run's `Listing` owns it.
  TracingIdlScanner(bool warnend, bool warnquote, std::vector<std::string>& trace)
      : real_(warnend, warnquote), trace_(trace) {}

  void scan(nest::PaddedView b, const nest::Form& form, nest::LineState& state,
            nest::Streams& streams) override {
    // Before the next line is scanned, the state still holds what the renderer left for the
    // previous line. Those values are added to the previous line's pending entry before the real
    // scan changes them.
    close_entry(state);
    real_.scan(b, form, state, streams);
    const nest::Nesting& n = state.primary;
    std::string text(real_.scan_text());
    // Trailing blanks are trimmed before comparison. For an all-blank or empty text
    // `find_last_not_of` gives npos, npos + 1 wraps to 0, and the text becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    pending_ = {{"top", std::to_string(n.toplev)},
                {"new", std::to_string(n.newlev)},
                {"mark", std::to_string(n.nmark)},
                {"jump", std::to_string(state.jump)},
                {"code", std::to_string(state.hascode)},
                {"comment", std::to_string(state.hascomment)},
                {"nunit", std::to_string(real_.nunit())},
                {"nmain", std::to_string(real_.nmain())},
                {"caselev", std::to_string(real_.caselev())},
                {"contin", std::to_string(real_.contin())},
                {"scan", "[" + text + "]"}};
    // `line_` now counts this line, so the later `close_entry` stamps the entry with the 1-based
    // number of the line it describes.
    ++line_;
  }

  void finish(std::string_view b, const nest::Form& form, const nest::LineState& state,
              nest::Streams& streams) override {
    // No `scan` follows the last line, so its entry is closed here, with the renderer's final
    // values, before the real `finish` reports.
    close_entry(state);
    real_.finish(b, form, state, streams);
  }

 private:
  // The values the renderer left for the line before.
  void close_entry(const nest::LineState& state) {
    // On the first `scan` nothing is pending yet, so no entry is written.
    if (line_ == 0) {
      return;
    }
    const nest::Nesting& n = state.primary;
    pending_.insert(pending_.end(), {{"drawn-old", std::to_string(n.oldlev)},
                                     {"drawn-top", std::to_string(n.toplev)},
                                     {"drawn-new", std::to_string(n.newlev)},
                                     {"drawn-mark", std::to_string(n.nmark)}});
    // The scan values stored at `scan` time come first, then the drawn values, in a fixed order
    // that the model's trace must match entry for entry.
    trace_.push_back(model::trace_entry(line_, pending_));
    pending_.clear();
  }

  idlnest::Scanner real_;
  std::vector<std::string>& trace_;
  std::vector<std::pair<std::string, std::string>> pending_;
  // Lines scanned so far; 0 means no entry is pending.
  std::int64_t line_ = 0;
};

// The real cnest scanner, with its values written down after each step.
class TracingCScanner : public nest::BlockScanner {
 public:
  // The C counterpart of `TracingIdlScanner`. It also records the secondary nesting and whether
  // the line lies in a comment; it has no unit or case counters to record.
  explicit TracingCScanner(std::vector<std::string>& trace) : trace_(trace) {}

  void scan(nest::PaddedView b, const nest::Form& form, nest::LineState& state,
            nest::Streams& streams) override {
    close_entry(state);
    real_.scan(b, form, state, streams);
    std::string text(real_.scan_text());
    text.erase(text.find_last_not_of(' ') + 1);
    pending_ = {{"new", std::to_string(state.primary.newlev)},
                {"mark", std::to_string(state.primary.nmark)},
                {"new2", std::to_string(state.secondary.newlev)},
                {"mark2", std::to_string(state.secondary.nmark)},
                {"jump", std::to_string(state.jump)},
                {"code", std::to_string(state.hascode)},
                {"comment", std::to_string(state.hascomment)},
                {"incomment", std::to_string(state.incomment)},
                {"scan", "[" + text + "]"}};
    ++line_;
  }

  void finish(std::string_view b, const nest::Form& form, const nest::LineState& state,
              nest::Streams& streams) override {
    close_entry(state);
    real_.finish(b, form, state, streams);
  }

 private:
  void close_entry(const nest::LineState& state) {
    if (line_ == 0) {
      return;
    }
    const nest::Nesting& n = state.primary;
    const nest::Nesting& n2 = state.secondary;
    // Both nestings as the renderer left them, and `hascomment`, which the renderer's call can
    // change.
    pending_.insert(pending_.end(), {{"drawn-old", std::to_string(n.oldlev)},
                                     {"drawn-top", std::to_string(n.toplev)},
                                     {"drawn-new", std::to_string(n.newlev)},
                                     {"drawn-mark", std::to_string(n.nmark)},
                                     {"drawn-old2", std::to_string(n2.oldlev)},
                                     {"drawn-top2", std::to_string(n2.toplev)},
                                     {"drawn-new2", std::to_string(n2.newlev)},
                                     {"drawn-mark2", std::to_string(n2.nmark)},
                                     {"drawn-comment", std::to_string(state.hascomment)}});
    // Closed the same way as the IDL entries: at the next `scan` or at `finish`.
    trace_.push_back(model::trace_entry(line_, pending_));
    pending_.clear();
  }

  cnest::Scanner real_;
  std::vector<std::string>& trace_;
  std::vector<std::pair<std::string, std::string>> pending_;
  std::int64_t line_ = 0;
};

// Lists `source_bytes` with `scanner`.
template <typename Scanner>
void list(const std::string& source_bytes, const model::Options& o, const nest::Frame& frame,
          Scanner& scanner, Listing& run) {
  // Output goes to the listing file only when `tofile` is 1; otherwise the capture gets the
  // console side alone.
  nest::testing::Captured out(o.tofile == 1);
  nest::ByteSource source(source_bytes);
  // The real listing path: reader, scanner steps and renderer. The tracing scanner fills
  // `run.trace` as it goes.
  nest::list_source(source, o.filnam, frame, scanner, out.streams());
  run.console = out.console();
  run.file = out.file();
}

Listing real_c(const std::string& source_bytes, const model::Options& o) {
  // The model keeps its options in wider integers; the frame takes `int`.
  const nest::Frame frame = cnest::frame(static_cast<int>(o.numcol), static_cast<int>(o.ibmpc),
                                         static_cast<int>(o.maxlen));
  Listing run;
  TracingCScanner scanner(run.trace);
  list(source_bytes, o, frame, scanner, run);
  return run;
}

Listing model_c(const std::string& source_bytes, const model::Options& o) {
  Listing run;
  model::Output out;
  // The model writes its own trace through this pointer, in the same entry format as the tracing
  // scanners.
  model::c_diagram(source_bytes, o, out, &run.trace);
  run.console = out.console;
  run.file = out.file;
  return run;
}

Listing real_idl(const std::string& source_bytes, const model::Options& o) {
  const nest::Frame frame = idlnest::frame(static_cast<int>(o.numcol), static_cast<int>(o.ibmpc),
                                           static_cast<int>(o.maxlen));
  Listing run;
  // Any nonzero `warnend` or `warnquote` turns the check on, as the scanner's bools take them.
  TracingIdlScanner scanner(o.warnend != 0, o.warnquote != 0, run.trace);
  list(source_bytes, o, frame, scanner, run);
  return run;
}

Listing model_idl(const std::string& source_bytes, const model::Options& o) {
  Listing run;
  model::Output out;
  model::idl_diagram(source_bytes, o, out, &run.trace);
  run.console = out.console;
  run.file = out.file;
  return run;
}

// The records of `bytes`, one per element, so that a difference names its record.
std::vector<std::string> records(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // Splits on "\r\n" only, so a lone "\r" or "\n" stays inside a record. Example: "a\r\nb" gives
  // {"a", "b<no record end>"}. A text that ends in "\r\n" gets no marker, and an empty text gives
  // no records.
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(bytes.substr(at) + "<no record end>");
      break;
    }
    out.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// Compares two runs; reports the first differing record or trace entry of each kind.
void expect_same(const Listing& real, const Listing& modelled, const std::string& what) {
  const auto first_difference = [&](const std::vector<std::string>& r,
                                    const std::vector<std::string>& m, const char* kind) {
    for (std::size_t k = 0; k < std::max(r.size(), m.size()); ++k) {
      const std::string left = k < r.size() ? r[k] : "<none>";
      const std::string right = k < m.size() ? m[k] : "<none>";
      if (left != right) {
        ADD_FAILURE() << what << ": " << kind << " " << k + 1 << " differs\n  real:  " << left
                      << "\n  model: " << right;
        return;
      }
    }
  };
  first_difference(records(real.file), records(modelled.file), "file record");
  first_difference(records(real.console), records(modelled.console), "console record");
  first_difference(real.trace, modelled.trace, "trace entry");
  // The whole texts are compared as well, so the test fails even on a difference the record split
  // would not name.
  EXPECT_EQ(real.file, modelled.file) << what;
  EXPECT_EQ(real.console, modelled.console) << what;
}

// The answers the runs are made with: both sides of tofile and of the glyph set, line numbers
// and length limits at ordinary values and at the edges of the record, and a source name for the
// page header with controls (C0, DEL, C1 in UTF-8 and alone), a tab and UTF-8 sequences good and
// bad.
const model::Options kOptions[] = {
    {"demo.pro", 1, 0, 0, 0, 0, 160},
    {"demo.pro", 0, 80, 1, 1, 1, 60},
    {"  leading blank.pro", 1, 4987, 7, 1, 1, 4989},
    {"demo.pro", 0, 1, 0, 0, 1, -1},
    {"demo.pro", 1, 30, 1, 0, 1, 5000},
    {"\x1b]0;title\x07 \tcaf\xc3\xa9\x7f \xc2\x9b[2J \x9b \xc4\x9b \xe9 \xed\xa0\x80 "
     "\xf0\x9f\x98\x80.pro",
     1, 0, 0, 0, 0, 160},
};

// How many seeds the random-source tests draw: 2, or NEST_DIFFERENTIAL_SEEDS for a longer search
// after a change to a scanner (the cut lines draw half as many).
std::uint64_t seeds() {
  const char* const wanted = std::getenv("NEST_DIFFERENTIAL_SEEDS");
  // A missing, non-numeric, zero or negative value gives the default of 2.
  const int count = wanted != nullptr ? std::atoi(wanted) : 0;
  return count > 0 ? static_cast<std::uint64_t>(count) : 2;
}

std::string describe(const model::Options& o) {
  std::ostringstream text;
  text << "tofile " << o.tofile << ", numcol " << o.numcol << ", ibmpc " << o.ibmpc << ", warnend "
       << o.warnend << ", warnquote " << o.warnquote << ", maxlen " << o.maxlen;
  return text.str();
}

TEST(IdlDifferentialTest, RandomSources) {
  // `seeds()` is read at each pass, so the environment is read on every check of the loop
  // condition.
  for (std::uint64_t seed = 1; seed <= seeds(); ++seed) {
    // 700 lines per seed, each run under all six option sets of `kOptions`.
    const std::string source = source_of(700, seed, idl_line);
    for (const model::Options& o : kOptions) {
      expect_same(real_idl(source, o), model_idl(source, o),
                  "seed " + std::to_string(seed) + ", " + describe(o));
    }
  }
}

TEST(IdlDifferentialTest, LinesCutAtTheirCap) {
  // Seeds start at 3 and number `seeds() / 2`: one seed by default. A count of 1 runs none.
  for (std::uint64_t seed = 3; seed < 3 + seeds() / 2; ++seed) {
    const std::string source = source_of(300, seed, maybe_cut_line<idl_line>);
    for (const model::Options& o : kOptions) {
      expect_same(real_idl(source, o), model_idl(source, o),
                  "cut lines, seed " + std::to_string(seed) + ", " + describe(o));
    }
  }
}

TEST(IdlDifferentialTest, BundledExample) {
  // `NEST_SOURCE_DIR` must be defined when this file is compiled.
  const std::string source = read_file(NEST_SOURCE_DIR "/examples/demo.pro");
  ASSERT_FALSE(source.empty());
  for (const model::Options& o : kOptions) {
    expect_same(real_idl(source, o), model_idl(source, o), "demo.pro, " + describe(o));
  }
}

// One renderer call on both sides, with the same arguments.
struct RenderCall {
  std::string b;
  int tofile = 0;
  model::Int leftcols = 0;
  // The four nesting values in the order the model's `formline` takes them.
  model::Int primary[4] = {};    // old, top, new, mark
  model::Int secondary[4] = {};  // old, top, new, mark
  bool jump = false, incomment = false, hascode = false, hascomment = false;
  model::Int numcol = 0;
  model::Int ibmpc = 0;
  std::string form;
};

model::Int nesting_value(Draw& draw) {
  // About 5% of values are -1 to -3.
  if (draw.chance(5)) {
    return -static_cast<model::Int>(draw.below(3)) - 1;
  }
  if (draw.chance(5)) {
    // About 5% reach up to 5999, beyond the columns a line has.
    return static_cast<model::Int>(draw.below(6000));
  }
  // The rest are 0 to 15, the ordinary range.
  return static_cast<model::Int>(draw.below(16));
}

RenderCall render_call(Draw& draw) {
  static const char* const kForms[] = {"    1", "   12", "12345", "*****", "  999"};
  // From -1 to 9000, with values clustered around 4987, so the column limits of the record are
  // crossed from both sides.
  static const model::Int kNumcols[] = {-1, 0, 1, 2, 20, 80, 4984, 4986, 4987, 4988, 4990, 9000};
  RenderCall call;
  // One call in five has an empty line; the others are IDL lines cut to the model's width.
  call.b = draw.chance(20) ? "" : idl_line(draw).substr(0, model::kWidth);
  // The renderer gets lines the reader delivered: printable, tabs expanded.
  for (char& c : call.b) {
    const auto byte = static_cast<unsigned char>(c);
    // Every byte outside 32 to 127 becomes a blank, because the renderer only ever gets lines the
    // reader delivered.
    if (byte < 32 || byte >= 128) {
      c = ' ';
    }
  }
  call.tofile = draw.chance(50) ? 1 : 0;
  // `leftcols` also picks the model's renderer kind below and the severity of "too many columns"
  // on the real side.
  call.leftcols = draw.chance(50) ? 3 : 0;
  for (model::Int& v : call.primary) {
    v = nesting_value(draw);
  }
  for (model::Int& v : call.secondary) {
    v = nesting_value(draw);
  }
  call.jump = draw.chance(20);
  call.incomment = draw.chance(10);
  call.hascode = draw.chance(70);
  call.hascomment = draw.chance(30);
  call.numcol = draw.pick(kNumcols);
  // `ibmpc` is mostly 0, and otherwise 0, 1 or 2.
  call.ibmpc = draw.chance(10) ? static_cast<model::Int>(draw.below(3)) : 0;
  call.form = draw.pick(kForms);
  return call;
}

TEST(CoreDifferentialTest, FormlineOnRandomNestings) {
  // One seeded `Draw` feeds all 1500 rounds, so each round differs and the whole sequence repeats.
  Draw draw(5);
  model::Glyphs model_glyphs;
  nest::GlyphTable real_glyphs;
  for (int round = 0; round < 1500; ++round) {
    const RenderCall call = render_call(draw);
    const std::string what = "round " + std::to_string(round) + ", line [" + call.b + "]";

    model::Output model_out;
    model_out.tofile = call.tofile;
    // The model's `formline` is given these copies, and the checks below compare them with the
    // real state after its call.
    model::Int m[4], m2[4];
    std::copy(std::begin(call.primary), std::end(call.primary), m);
    std::copy(std::begin(call.secondary), std::end(call.secondary), m2);
    model::Int hascomment = call.hascomment ? 1 : 0;
    model::Int ibmpc = call.ibmpc;
    std::string model_form = call.form;
    model::formline(model::padded(call.b), call.tofile, call.leftcols, m[0], m[1], m[2], m[3],
                    m2[0], m2[1], m2[2], m2[3], call.jump ? 1 : 0, call.numcol, model_form,
                    call.incomment ? 1 : 0, call.hascode ? 1 : 0, hascomment, ibmpc, model_glyphs,
                    model::RendererKind{call.leftcols > 0 ? 1 : 0}, model_out);

    nest::testing::Captured out(call.tofile == 1);
    nest::LineState state;
    state.primary = {call.primary[0], call.primary[1], call.primary[2], call.primary[3]};
    state.secondary = {call.secondary[0], call.secondary[1], call.secondary[2], call.secondary[3]};
    state.jump = call.jump;
    state.incomment = call.incomment;
    state.hascode = call.hascode;
    state.hascomment = call.hascomment;
    nest::RenderSettings settings;
    settings.leftcols = static_cast<int>(call.leftcols);
    settings.numcol = static_cast<int>(call.numcol);
    settings.ibmpc = call.ibmpc != 0;
    settings.too_many_columns =
        call.leftcols > 0 ? nest::Severity::kError : nest::Severity::kWarning;
    nest::Form form;
    // Every entry of `kForms` has five characters, copied into the start of the real form.
    std::copy(call.form.begin(), call.form.end(), form.begin());
    formline(nest::PaddedString(call.b), state, form, settings, real_glyphs, out.streams());

    // No traces are kept here; the empty lists compare equal.
    expect_same({out.console(), out.file(), {}}, {model_out.console, model_out.file, {}}, what);
    // The form may be changed by the call on both sides and must come out the same.
    EXPECT_EQ(std::string(form.begin(), form.end()), model_form) << what;
    EXPECT_EQ(state.primary.oldlev, m[0]) << what;
    EXPECT_EQ(state.primary.toplev, m[1]) << what;
    EXPECT_EQ(state.primary.newlev, m[2]) << what;
    EXPECT_EQ(state.primary.nmark, m[3]) << what;
    // The secondary values are compared only for the renderer with left columns.
    if (call.leftcols > 0) {
      EXPECT_EQ(state.secondary.oldlev, m2[0]) << what;
      EXPECT_EQ(state.secondary.toplev, m2[1]) << what;
      EXPECT_EQ(state.secondary.newlev, m2[2]) << what;
      EXPECT_EQ(state.secondary.nmark, m2[3]) << what;
    }
    // `formline` may change `hascomment`, so its value after the call is compared too.
    EXPECT_EQ(state.hascomment, hascomment != 0) << what;
  }
}

TEST(CDifferentialTest, RandomSources) {
  for (std::uint64_t seed = 1; seed <= seeds(); ++seed) {
    // 600 lines per seed for C, under the same six option sets.
    const std::string source = source_of(600, seed, c_line);
    for (const model::Options& o : kOptions) {
      expect_same(real_c(source, o), model_c(source, o),
                  "seed " + std::to_string(seed) + ", " + describe(o));
    }
  }
}

TEST(CDifferentialTest, LinesCutAtTheirCap) {
  for (std::uint64_t seed = 3; seed < 3 + seeds() / 2; ++seed) {
    // Cut C lines use the same seeds and counts as the IDL cut-line test.
    const std::string source = source_of(300, seed, maybe_cut_line<c_line>);
    for (const model::Options& o : kOptions) {
      expect_same(real_c(source, o), model_c(source, o),
                  "cut lines, seed " + std::to_string(seed) + ", " + describe(o));
    }
  }
}

TEST(CDifferentialTest, BundledExample) {
  // Needs the same `NEST_SOURCE_DIR` as the IDL example.
  const std::string source = read_file(NEST_SOURCE_DIR "/examples/demo.c");
  ASSERT_FALSE(source.empty());
  for (const model::Options& o : kOptions) {
    expect_same(real_c(source, o), model_c(source, o), "demo.c, " + describe(o));
  }
}

}  // namespace
