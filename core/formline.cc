#include "core/formline.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/simd.h"
#include "core/text_helpers.h"

namespace nest {

void GlyphTable::load_ibmpc() {
  blockbegin = '\xDA';
  blockend = '\xC0';
  blockelse = '\xC3';
  blockcontinue = '\xB3';
  blockhoriz = '\xC4';
  blockbeginh = '\xC2';
  blockendh = '\xC1';
  blockelseh = '\xC5';
  ibmpc_ = true;
  make_runs();
}

void GlyphTable::make_runs() {
  const char glyphs[kRuns] = {blockbegin,    blockend,   blockelse,
                              blockcontinue, blockhoriz, blockbeginh,
                              blockendh,     blockelseh, ' '};
  for (int k = 0; k < kRuns; ++k) {
    std::memset(runs_[k], glyphs[k], sizeof runs_[k]);
  }
}

void append_glyphs_in_utf8(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (const char c : bytes) {
    switch (static_cast<unsigned char>(c)) {
      case 0xDA:
        out += "\xE2\x94\x8C";
        break;  // ┌
      case 0xC0:
        out += "\xE2\x94\x94";
        break;  // └
      case 0xC3:
        out += "\xE2\x94\x9C";
        break;  // ├
      case 0xB3:
        out += "\xE2\x94\x82";
        break;  // │
      case 0xC4:
        out += "\xE2\x94\x80";
        break;  // ─
      case 0xC2:
        out += "\xE2\x94\xAC";
        break;  // ┬
      case 0xC1:
        out += "\xE2\x94\xB4";
        break;  // ┴
      case 0xC5:
        out += "\xE2\x94\xBC";
        break;  // ┼
      default:
        out += c;
        break;
    }
  }
}

namespace {

constexpr std::int64_t kRecordWidth = kTextWidth;
constexpr std::int64_t kGutter = 13;  // flag column and the 12 margin columns before the text
constexpr std::int64_t kTextRoom = kRecordWidth - kGutter;  // 4987 columns of text
constexpr std::int64_t kBlock = 16;

// Reports the negative values of a nesting and sets each to 0.
[[gnu::noinline]] void clear_negative(Nesting& n, const Form& form, Streams& streams,
                                      std::string_view b) {
  errr("Invalid diagramming index", form, streams, b);
  n.oldlev = std::max<std::int64_t>(n.oldlev, 0);
  n.toplev = std::max<std::int64_t>(n.toplev, 0);
  n.newlev = std::max<std::int64_t>(n.newlev, 0);
  n.nmark = std::max<std::int64_t>(n.nmark, 0);
}

// Reports a negative value among the four of a nesting, sets each negative one to 0, then
// makes the top level the larger of old and new level and raises the mark count to the change.
[[gnu::always_inline]] inline void check_and_normalise(Nesting& n, const Form& form,
                                                       Streams& streams, std::string_view b) {
  if ((n.oldlev | n.toplev | n.newlev | n.nmark) < 0) {
    clear_negative(n, form, streams, b);
  }
  n.toplev = std::max(n.oldlev, n.newlev);
  const std::int64_t change = n.newlev > n.oldlev ? n.newlev - n.oldlev : n.oldlev - n.newlev;
  n.nmark = std::max(n.nmark, change);
}

// What one nesting draws, as runs of columns that follow one another from the column of level 1:
// the continuation glyphs, the one mark that keeps its plain form (the shallowest drawn), the
// marks that a deeper mark's stroke passes into (their horizontal variants), and the run to the
// text. Run k covers the columns from edge[k] up to but not including edge[k + 1]; any may be
// empty. Columns before edge[0] and from edge[4] on are not drawn.
//
// This is the drawing of the continuation glyphs, the run and the marks done one column at a
// time, with the marks drawn deepest first and each converting the column just right of it:
// that column holds the next deeper mark (converted), the start of the run or the blank before
// the text (left as they are). So every drawn mark but the shallowest is converted.
struct Drawing {
  std::int64_t edge[5];
  GlyphTable::Run mark;       // the plain mark
  GlyphTable::Run converted;  // its horizontal variant
};

// The drawing of a normalised nesting whose level k stands in column base + k + 1, using no
// column past `limit`. Levels past the limit cost nothing: a line at level 1,000,000 costs what
// one at level 12 does.
//
// performance-critical; please benchmark any changes.
[[gnu::always_inline]] inline Drawing plan(const Nesting& n, std::int64_t base,
                                           std::int64_t limit) {
  const std::int64_t visible = limit - base - 1;  // deepest level whose column fits
  const std::int64_t start = base + 2;            // the column of level 1
  // Marks go deepest first; surplus marks fall on level 1 and change nothing more.
  const std::int64_t deepest = std::max<std::int64_t>(n.toplev, 1);
  const std::int64_t marked_to = std::min(deepest, visible);
  const std::int64_t marked_from = n.nmark >= deepest ? 1 : deepest - n.nmark + 1;
  const bool marks = n.nmark != 0 && marked_from <= marked_to;
  // The marks stand in the deepest continuation columns.
  const std::int64_t continued =
      marks ? marked_from - 1 : std::max<std::int64_t>(std::min(n.toplev, visible), 0);
  const bool run_to_text = n.toplev > 0 && n.nmark != 0 && n.toplev < visible;
  Drawing d;
  d.edge[0] = start;
  d.edge[1] = start + continued;
  d.edge[2] = d.edge[1] + (marks ? 1 : 0);
  d.edge[3] = marks ? start + marked_to : d.edge[2];
  d.edge[4] = run_to_text ? limit + 1 : d.edge[3];
  const bool opens = n.oldlev < n.newlev;
  const bool closes = n.oldlev > n.newlev;
  d.mark = opens ? GlyphTable::kBegin : closes ? GlyphTable::kEnd : GlyphTable::kElse;
  d.converted = static_cast<GlyphTable::Run>(d.mark + GlyphTable::kBeginH - GlyphTable::kBegin);
  return d;
}

// The last column that a drawing makes non-blank, or 0.
std::int64_t last_drawn(const Drawing& d) {
  return d.edge[4] > d.edge[0] ? d.edge[4] - 1 : 0;
}

// Sixteen copies of a glyph.
[[gnu::always_inline]] inline Block pattern(const GlyphTable& glyphs, GlyphTable::Run glyph) {
  return simd::load_block(glyphs.run(glyph));
}

// Fills the columns from `from` up to but not including `to` with `fill`, a block of 16 at a
// time from `from` on: the first block is written even when the run is empty, and the last may
// pass `to`. What is written past a run is written over by what follows it.
[[gnu::always_inline]] inline void fill(char* cells, std::int64_t from, std::int64_t to,
                                        Block fill) {
  store_block(cells + from - 1, fill);
  for (std::int64_t column = from + kBlock; column < to; column += kBlock) {
    store_block(cells + column - 1, fill);
  }
}

// Writes a drawing into the record, run after run, each run's blocks written over the previous
// run's overshoot; then blanks from its last column on, as far as the blocks before reached.
// Returns the column up to which the record is now defined: every column up to it holds the
// drawing or a blank.
//
// performance-critical; please benchmark any changes.
[[gnu::always_inline]] inline std::int64_t draw(char* cells, const Drawing& d,
                                                const GlyphTable& glyphs) {
  fill(cells, d.edge[0], d.edge[1], pattern(glyphs, GlyphTable::kContinue));
  fill(cells, d.edge[1], d.edge[2], pattern(glyphs, d.mark));
  fill(cells, d.edge[2], d.edge[3], pattern(glyphs, d.converted));
  // The run to the text often passes 16 columns: its first two blocks are written at once.
  const Block run = pattern(glyphs, GlyphTable::kHoriz);
  store_block(cells + d.edge[3] - 1, run);
  fill(cells, d.edge[3] + kBlock, d.edge[4], run);
  const Block blanks = pattern(glyphs, GlyphTable::kBlank);
  store_block(cells + d.edge[4] - 1, blanks);
  store_block(cells + d.edge[4] - 1 + kBlock, blanks);
  return d.edge[4] - 1 + 2 * kBlock;
}

// A nesting at level 0 with no marks draws nothing.
bool drawn(const Nesting& n) {
  return n.toplev > 0 || n.nmark != 0;
}

// Copies the columns of `text` from `from` on to `to` + `from`, 16 at a time, with vector blocks
// the first 64 at once: so the copy may write up to 63 bytes past the text, and reads as many of
// its padding.
//
// performance-critical; please benchmark any changes.
[[gnu::always_inline]] inline void copy_text(char* to, PaddedView text, std::size_t from) {
  std::size_t at = from;
  if constexpr (kWholeChunks<Block>) {
    copy_chunk(to + from, text.data() + from);
    at += kChunk;
  }
  for (; at < text.size(); at += kBlock) {
    simd::store_block(to + at, simd::load_block(text.data() + at));
  }
}

// Puts the line number `form` into the record at source column `numcol`, when the record is
// blank from there on (its last non-blank column `last` stands before); a blank first character
// of `form` then becomes the continuation glyph. The columns between are made blank: past `last`
// the record's bytes are not yet defined. Returns the new last non-blank column.
std::int64_t put_number(char* cells, std::int64_t last, int numcol, Form& form,
                        const GlyphTable& glyphs) {
  const std::int64_t start = std::int64_t{numcol} + kGutter;
  if (last >= start) {
    return last;
  }
  if (form[0] == ' ') {
    form[0] = glyphs.blockcontinue;
  }
  for (std::int64_t k = 0; k < 5 && start + k <= kRecordWidth; ++k) {
    const char c = form[static_cast<std::size_t>(k)];
    if (c != ' ') {
      const std::int64_t column = start + k;
      std::memset(cells + last, ' ', static_cast<std::size_t>(column - 1 - last));
      cells[column - 1] = c;
      last = column;
    }
  }
  return last;
}

}  // namespace

void formline(PaddedView b, LineState& state, Form& form, const RenderSettings& settings,
              GlyphTable& glyphs, Streams& streams) {
  if (settings.ibmpc && !glyphs.ibmpc_loaded()) {
    glyphs.load_ibmpc();
  }
  // The messages come first, in their order; none depends on the drawing, so the record can
  // then be built where it is written.
  check_and_normalise(state.primary, form, streams, b);
  PaddedView text = b.trimmed();
  if (static_cast<std::int64_t>(text.size()) > kTextRoom) {
    report(settings.too_many_columns, "Too many columns to diagram", form, streams, b);
    text = text.first(static_cast<std::size_t>(kTextRoom)).trimmed();
  }
  const std::int64_t leftcols = settings.leftcols;
  if (leftcols > 0) {
    check_and_normalise(state.secondary, form, streams, b);
  }
  if (state.incomment) {
    state.hascomment = true;
  }

  // The margin may use every column up to two before the first character of the text found in
  // record columns 2 to 4999, so that one blank always separates the two.
  const std::size_t first = next_nonblank(text, 0);
  const std::int64_t limit = !text.empty() && first < kTextRoom - 1
                                 ? static_cast<std::int64_t>(first) + kGutter - 1
                                 : kRecordWidth - 2;

  // Room for the longest record, its CR LF and what the block copies write past it.
  char* const cells =
      streams.listing.room(static_cast<std::size_t>(kRecordWidth) + 2 + 3 * kPadding);
  // The flag column and the gutter blank; then each nesting's drawing, the secondary one first,
  // whose blocks the primary's overwrite from its first column on; then the text from its first
  // non-blank column, or from the first column that the drawing left undefined.
  store_block(cells, pattern(glyphs, GlyphTable::kBlank));
  std::int64_t last = 0;
  if (leftcols > 0 && drawn(state.secondary)) {
    const Drawing secondary = plan(state.secondary, 0, std::min(leftcols + 1, limit));
    draw(cells, secondary, glyphs);
    last = last_drawn(secondary);
  }
  const Drawing primary = plan(state.primary, leftcols, limit);
  const std::int64_t defined = draw(cells, primary, glyphs);
  last = std::max(last, last_drawn(primary));
  if (!text.empty()) {
    const auto written = static_cast<std::size_t>(defined - kGutter);  // text columns done
    copy_text(cells + kGutter, text, std::min(first, written));
    last = std::max(last, kGutter + static_cast<std::int64_t>(text.size()));
  }

  const char flag = !state.hascode && state.hascomment ? '=' : state.jump ? '*' : ' ';
  cells[0] = flag;
  if (flag != ' ') {
    last = std::max<std::int64_t>(last, 1);
  }

  if (settings.numcol > 0) {
    last = put_number(cells, last, settings.numcol, form, glyphs);
  }

  // The record's length by lena: its last non-blank column, and 1 when it is all blank.
  const auto length = static_cast<std::size_t>(std::max<std::int64_t>(last, 1));
  cells[length] = '\r';
  cells[length + 1] = '\n';
  streams.listing.commit(length + 2);

  state.primary.oldlev = state.primary.newlev;
  state.secondary.oldlev = state.secondary.newlev;
}

}  // namespace nest
