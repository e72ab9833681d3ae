#pragma once

// The layout builder, shared by the files that hold its topics: layout_builder.cpp (the item,
// blocks and fonts), layout_builder_inline.cpp (inline text, ::first-line, ::first-letter,
// generated content and bidi), layout_builder_pictures.cpp (pictures and SVG),
// layout_builder_blocks.cpp (block layout), layout_builder_tables.cpp (tables) and
// layout_builder_lines.cpp (breaking blocks into lines and placing them). Private to them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_width_memo.h"
#include "engine/generated_content.h"
#include "engine/layout_builder.h"
#include "engine/line_breaker.h"
#include "engine/style_memo.h"
#include "engine/table_layout.h"
#include "engine/text_context.h"
#include "platform/base/text.h"

typedef struct _PangoFont PangoFont;

namespace engine {

class LayoutBuilder {
public:
    LayoutBuilder(TextContext& context, const Dom& dom, const StyleResolver& resolver,
                  const ImageSizer& imageSizer, const LayoutParams& params,
                  const PictureWatch& pictureWatch)
        : context_(context),
          dom_(dom),
          resolver_(resolver),
          styles_(dom.size()),
          imageSizer_(imageSizer),
          pictureWatch_(pictureWatch),
          params_(params) {}

    ItemLayout build();

private:
    struct Container {
        float x;
        float width;
    };
    struct BlockContext {
        const ComputedStyle* style;
        Container container;
        std::uint32_t node;
    };

    // A cell laid out in a row: its lines, the boxes inside it (its own left out), how far
    // down it reaches, and where its content goes in a taller row.
    static constexpr std::size_t kNoBox = static_cast<std::size_t>(-1);
    struct PlacedCell {
        std::uint32_t firstLine = 0, endLine = 0;
        std::size_t firstBox = 0, endBox = 0;
        float contentBottom = 0;
        VerticalAlign align = VerticalAlign::Top;
        int firstColumn = 0, endColumn = 0;
        std::size_t box = kNoBox;  // its own background and borders
    };
    // A cell spanning rows, until the last row it spans is laid out.
    struct SpanningCell {
        std::uint32_t endRow;  // in its table's rows
        float top;             // of its first row
        PlacedCell cell;
        float leastBottom;  // where its own height ends, at least
    };
    // What a table's next row needs from those above it.
    struct TableState {
        std::vector<SpanningCell> open;     // cells spanning into it
        std::vector<float> edgeBelow;       // by column: the bottom border just above it
        std::vector<std::size_t> boxBelow;  // by column: the box drawing it
    };

    // Where the blocks of a cell being measured are gathered.
    struct Measure {
        float origin;
        float rightInset;  // the cell's own, which its blocks' widths do not show
        IntrinsicWidths widths;
    };
    // Measured widths are sums of the same advances the line breaker adds up; this keeps
    // rounding from breaking a word that was measured to fit.
    static constexpr float kMeasureSlack = 0.5f;

    std::uint16_t fontOf(const ComputedStyle& style);

    std::uint32_t blockIndex() const { return static_cast<std::uint32_t>(item_.blocks.size()); }

    // Starts the open block on its first content, taking the properties of the innermost
    // block element.
    void beginContent();

    // Appends a run of `length` bytes ending the text of `runs`' owner in `style`, merged with
    // the run before it when they look alike.
    void appendRunTo(std::vector<InlineRun>& runs, std::size_t start, std::size_t length,
                     const ComputedStyle& style, float boxWidth, float boxHeight);

    // Appends text as it stands (markers, separators, picture boxes) to the open block, and to
    // its first line's own text while ::first-line styles it.
    void appendPiece(const std::string& text, const ComputedStyle& style, float boxWidth = 0,
                     float boxHeight = 0);

    // The style text in `style` takes on the block's first line: what ::first-line sets, where
    // the text's own element did not set it otherwise.
    ComputedStyle firstLineStyleOf(const ComputedStyle& style) const;

    void appendText(std::uint32_t node, const ComputedStyle& style);

    // Opens a block of its own for a floated first letter.
    void beginCap();

    // Places the floated first letter at the top left of its paragraph, which makes way for it
    // beside as many lines as it is tall.
    void finishCap();

    static float lineHeightOf(const BrokenLine& broken, float lineHeight);

    // Appends text in its style, with text-transform and small capitals applied character by
    // character, to the open block and to its first line's own text while ::first-line styles
    // it.
    void appendStyledText(const std::string& text, const ComputedStyle& style);

    // Each character stays one character of as many bytes, as the map to the DOM and the first
    // line's own text need.
    void appendStyledTo(std::string& target, std::vector<InlineRun>& runs, const std::string& text,
                        const ComputedStyle& style);

    // The text a pseudo-element generates, in its style. It is not the book's text: it maps to
    // the place of its element (::before to the element, ::after to the end of its last node),
    // so locations, taps and ranges keep to the DOM.
    void generate(std::uint32_t node, const ComputedStyle& style, PseudoElement which);

    void appendGenerated(const std::string& text, const ComputedStyle& style, std::uint32_t node,
                         std::uint32_t offset);

    void appendImage(std::uint32_t node, const ComputedStyle& style);

    // An svg element drawn as a picture of its own, sized by its width, height and view box
    // as a browser would: a missing side follows the view box's shape, a missing width is the
    // container's.
    void appendSvg(std::uint32_t node, const ComputedStyle& style, const std::string& source);

    // True for the cover page's svg that only wraps one picture: laid out as that picture.
    bool wrapsOnePicture(std::uint32_t svg) const;

    // Places a picture of `cssWidth` x `cssHeight` CSS pixels on the open line, after the
    // book's sizes and never larger than the screen's content box.
    void placePicture(std::uint32_t node, const ComputedStyle& style, float cssWidth,
                      float cssHeight, const std::string& source, const std::string& alt = {});

    void walkNode(std::uint32_t node, const ComputedStyle& parent);

    // An inline element's unicode-bidi (HTML's dir attribute isolates, <bdo> overrides)
    // takes effect through Unicode's invisible controls around its content: generated
    // characters that map to the element, not to the DOM text. Returns the closing controls,
    // or null when none were opened.
    const char* openBidi(std::uint32_t node, const ComputedStyle& style);

    void appendControl(std::uint32_t node, const char* control, const ComputedStyle& style);

    // True when some text node below the element holds more than white space.
    bool holdsText(std::uint32_t element) const;

    // An inline element's margin, border and padding at the left and right: the room they
    // take beside its text, and the margins alone (outside its border).
    // What an inline element's frame takes from its style, kept until its block's lines are
    // placed: a paragraph may hold a hundred thousand framed links, and a whole style each
    // (half a kilobyte) was most of what laying them out touched.
    struct InlineFrame {
        float fontSize = 0;
        float padding[4] = {0, 0, 0, 0};
        float margin[4] = {0, 0, 0, 0};
        std::uint16_t percentMask = 0;  // of the margins and paddings, as ComputedStyle's
        float percent[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        float border[4] = {0, 0, 0, 0};
        std::uint32_t borderColor[4] = {0, 0, 0, 0};
        BorderStyle borderStyle[4] = {BorderStyle::None, BorderStyle::None, BorderStyle::None,
                                      BorderStyle::None};
        bool hasBackground = false;
        std::uint32_t background = 0;
    };
    static InlineFrame FrameOf(const ComputedStyle& style);

    struct InlineDecoration {
        std::uint32_t block;
        std::uint32_t start, end;  // bytes of the block's text
        bool closed;               // the element's end was met in the same block
        InlineFrame frame;
    };

    struct InlineSides {
        float before = 0, after = 0;
        float marginBefore = 0, marginAfter = 0;
    };
    InlineSides inlineSides(const ComputedStyle& style) const;
    InlineSides inlineSides(const InlineFrame& frame) const;

    // Gives the room of an inline element's sides to its first and last characters, spaces
    // left out, in the open block from byte `start` on.
    void addInlineEdges(const ComputedStyle& style, std::uint32_t start);

    // The content width a block's `width`, `max-width` and `min-width` give it in a containing
    // block `container` wide (max-width applied first, then min-width, as CSS has it); -1 when
    // its width stays auto, that is `autoWidth`, within both limits. While a cell is measured
    // for its table its own width is not known yet: percentages of it count as auto, and only
    // a width in pixels is what a block needs across (its limits alone say what it may take).
    float usedWidth(const ComputedStyle& style, float container, float autoWidth) const;

    // A picture laid out as a block stands where its auto side margins put it.
    void alignByAutoMargins(const ComputedStyle& style);

    // A table is as wide as its columns: its auto side margins share the room they leave, and
    // its own background and borders (item_.boxes[box], unless kNoBox) take its width.
    void placeTable(std::uint32_t table, const ComputedStyle& style, std::size_t box);

    // `sizedByTable`: `outer` is the box a table gave the element (a cell), whose own width
    // the table has already taken into account.
    void walkBlock(std::uint32_t node, const ComputedStyle& style, Container outer,
                   bool sizedByTable = false);

    // A block's margins and padding in pixels, its side margins and padding narrowed to fit a
    // phone's width, and the room its sides take within its containing block.
    struct BlockInsets {
        float margin[4], padding[4];
        float marginLeft, marginRight;  // narrowed, and with the room a set width leaves
        float left, right;              // from the containing block's edges to the content
    };
    BlockInsets blockInsets(const ComputedStyle& style, Container outer) const;

    // A set width within the room the block's sides leave: what it leaves free goes to the
    // side margins as auto margins, a float or the direction say. False when the width is auto.
    bool applySetWidth(std::uint32_t node, const ComputedStyle& style, Container outer,
                       BlockInsets& insets) const;

    // Opens the block's own box (background and borders) at the cursor, or only its top
    // padding; returns the box's index, or kNoBox.
    std::size_t openBox(const ComputedStyle& style, Container outer, const BlockInsets& insets);

    // Closes what openBox opened; a rule's line (an hr's) then takes the whole box.
    void closeBox(const ComputedStyle& style, const BlockInsets& insets, std::size_t box,
                  std::optional<std::size_t> ruleLine);

    // The element's ::first-line and ::first-letter, for the first text laid out inside it.
    void openFirstLineAndLetter(std::uint32_t node, const ComputedStyle& style);

    // The element's generated counters, first line, first letter and drop cap end with it.
    void endPseudoElements(std::uint32_t node);

    // A list item's number: for its marker, and as the list-item counter its generated text
    // can show.
    void numberListItem(std::uint32_t node, const ComputedStyle& style);

    // The children of a block, between its ::before and ::after; a table's caption with
    // caption-side: bottom goes below the rows.
    void walkBlockContent(std::uint32_t node, const ComputedStyle& style, std::size_t linesBefore);

    // Lays a table row's cells side by side, all starting at the row's top, in the columns of
    // its table. False, with nothing laid out, when the row has one cell, its columns' words do
    // not fit even with the widest narrowed, or the row would not fit on a screen: the cells
    // are then stacked as blocks.
    bool layRow(std::uint32_t node, const ComputedStyle& style, Container inner);

    // Cells of a table with collapsed borders show one line between them, not two, the wider
    // of the two borders that meet (the earlier cell's when they are as wide): a cell leaves
    // out its top border under a cell that draws a bottom border as wide, its left border
    // beside a cell that draws a right border as wide, and its right border beside a cell
    // spanning down from above whose left border is there already; where its own border is
    // the wider, the neighbour's goes instead. In a right-to-left table the column before a
    // cell stands at its right.
    void collapseBorders(const TableState& state, const std::vector<PlacedCell>& row,
                         const std::vector<SpanningCell>& spans, int columns, bool rtl);

    // Moves a cell's content down in a taller row, as its vertical-align asks (top stays).
    void alignInRow(const PlacedCell& cell, float bottom);

    // A separated table's spacing between cells, across (0) or down (1).
    float spacing(const ComputedStyle& style, int axis) const;

    // The widths of a table's columns within `width`, the space between them, and the share of
    // the cells' side padding kept; no widths when the cells are to be stacked instead.
    struct TableColumns {
        std::vector<float> widths;
        float gap = 0;
        float paddingKept = 1;
    };
    TableColumns tableColumns(const TableGrid& grid, int columns, const ComputedStyle& style,
                              float width) const;

    // A caption with caption-side: bottom, laid out where the document has it (positions in a
    // chapter follow the document's order) and moved below the rows once they are laid out.
    struct CaptionBelow {
        bool wanted = false;
        std::size_t firstLine = 0, endLine = 0, firstBox = 0, endBox = 0;
        float top = 0, bottom = 0;
    };
    // The rows laid out after the caption move up into its place and the caption goes below
    // them, the whole table kept on one screen. A table taller than that keeps its caption
    // above, where it reads as well and every row can go to a screen of its own.
    void moveCaptionBelow(const CaptionBelow& caption);

    // A table's caption, as wide as the table's columns.
    void walkCaption(std::uint32_t caption, std::uint32_t table, const ComputedStyle& tableStyle,
                     const ComputedStyle& style);

    // The cells of a row: their elements, styles and places in the table's grid.
    void rowCells(const TableGrid& grid, std::uint32_t row, const ComputedStyle& rowStyle,
                  std::vector<std::uint32_t>& cells, std::vector<ComputedStyle>& styles,
                  std::vector<CellPlace>& places);

    TableGrid& tableGrid(std::uint32_t table);

    // Measures what every cell of the table needs across, laying each out on its own and
    // taking it back, and combines that into what each column needs. A row outside a table
    // measures its own cells.
    void measureTable(TableGrid& grid, std::uint32_t table, std::uint32_t row,
                      const ComputedStyle& rowStyle, float width);

    // The widths a table's col elements (alone or in colgroups) give their columns.
    void columnWidths(std::uint32_t table, const ComputedStyle& tableStyle,
                      std::vector<std::pair<CellPlace, WidthNeed>>& needs) const;

    // What a cell needs across: its content's min- and max-content widths with its own
    // borders and padding, and a width the book gave it.
    WidthNeed measureCell(std::uint32_t cell, const ComputedStyle& style, float width);

    // The width attribute of a table or cell: CSS pixels or a percentage.
    void presentationalWidth(std::uint32_t element, float& pixels, float& percent) const;

    // A rule is a box like any other block's (its borders, background and margins drawn as
    // the book styles them, or as the engine's sheet does); what it adds is one line with no
    // text, so that it holds a position and goes to a screen whole. Its content is as tall
    // as its `height` (none: 0) and `walkBlock` then stretches the line over the whole box.
    // Returns the line's index.
    std::size_t addRule(std::uint32_t node, const ComputedStyle& style, Container inner);

    // Ends the open block: trims it, breaks it into lines and places them.
    void flush();

    // Trims the open block's trailing spaces and what pointed past its text; false, with its
    // links and segments dropped, when no text is left.
    bool trimOpenBlock(std::uint32_t index, bool styledFirstLine);

    // The open block takes the pending forced break, unless page-number markers just before
    // it take it instead.
    void takeBreakBefore(std::uint32_t index);

    // The open block's direction, a right-floated tail, its hanging list marker and its first
    // line's own text.
    void settleBlockSides(std::uint32_t size, bool styledFirstLine);

    // Beside how many lines from `top` on the drop cap reaches.
    void countLinesBesideCap(float top);

    // A block of a cell being measured adds to what the cell needs across.
    void measureOpenBlock();

    // Breaks the open block into lines placed from `top` down; returns where they end. The
    // characters' boxes of each line go to `carets` when asked for.
    float placeLines(std::uint32_t index, float top,
                     std::vector<std::vector<CharBox>>* carets = nullptr);

    // Keeps of the first line's own text only what the first line can take.
    void settleFirstLine(std::uint32_t size);

    // Takes the frames of the inline elements that end in block `index` (of `size` bytes) out
    // of those still open; the frames of the blocks before it are dropped.
    std::vector<InlineDecoration> takeDecorations(std::uint32_t index, std::uint32_t size);

    // Places the boxes of the inline elements `spans` of the block just laid out around their
    // text, one box for each line the text takes, open at the sides where the element goes on.
    // `carets` are the characters' boxes of its lines.
    void decorateInlines(const std::vector<InlineDecoration>& spans, std::uint32_t size,
                         const std::vector<std::vector<CharBox>>& carets);

    // True when every character of block `index` comes from a page-break marker
    // (epub:type="pagebreak" or role="doc-pagebreak").
    bool holdsOnlyPageMarkers(std::uint32_t index) const;

    bool insidePageMarker(std::uint32_t node) const;

    // A list marker hangs at the start side of its item's text (left, or right in a
    // right-to-left paragraph), in the list's padding, so that wrapped lines align with the
    // first line's text.
    void hangMarker();

    std::uint16_t glyphFont(PangoFont* font);

    // A cell spanning rows, until the last row it spans is laid out.

    struct PendingMarker {
        std::uint32_t node = kNoNode;
        ListStyle style = ListStyle::Disc;
        int index = 1;
        const ComputedStyle* computed = nullptr;
    };

    // What laying out a part of the document changes, to take it back.
    struct Snapshot {
        std::size_t blocks, lines, segments, links, images, boxes, runs, glyphs, rows;
        float cursor, margin;
        bool pendingBreak, lastSpace;
        std::uint32_t markerRun;
        std::vector<InlineDecoration> decorations;
        std::map<std::uint32_t, TableState> tables;
        GeneratedContent generated;  // counters and quote nesting
        bool pendingFirstLine, pendingFirstLetter;
        float capWidth, capBottom;
    };

    Snapshot snapshot() const;

    void restore(const Snapshot& saved);

    TextContext& context_;
    const Dom& dom_;
    const StyleResolver& resolver_;
    StyleMemo styles_;            // of the elements walked again
    BlockWidthMemo blockWidths_;  // of the blocks of cells measured again
    const ImageSizer& imageSizer_;
    const PictureWatch& pictureWatch_;
    LayoutParams params_;
    ItemLayout item_;
    std::vector<BlockContext> stack_;
    Block block_;
    bool open_ = false;
    // A paragraph goes to the line breaker in pieces of bounded size (its cost grows with the
    // text given at once, about 130 bytes a character): once the open block holds a piece's
    // worth, the next text starts a block that goes on with the paragraph, without its indent.
    // A piece ends after a space, or anywhere once twice that size.
    bool pieceFull_ = false;
    std::size_t textSeen_ = 0;  // bytes of block text laid out so far
    bool continuing_ = false;
    bool lastSpace_ = true;
    float cursor_ = 0;
    float pendingMargin_ = 0;
    bool pendingBreak_ = false;
    PendingMarker pendingMarker_;
    GeneratedContent generated_;
    struct FirstLine {
        ComputedStyle line;   // the ::first-line style
        ComputedStyle block;  // of the element it belongs to
        std::uint32_t owner = kNoNode;
    } firstLine_;
    bool pendingFirstLine_ = false;  // the next block opened takes firstLine_
    bool firstLineOn_ = false;       // the open block's first line has its own text and runs
    struct FirstLetter {
        ComputedStyle style;
        std::uint32_t owner = kNoNode;
    } firstLetter_;
    bool pendingFirstLetter_ = false;  // the next text laid out starts with the first letter
    float capWidth_ = 0;               // a drop cap just placed: the room its paragraph leaves it
    float capBottom_ = -1;             // and where it ends in the flow
    std::map<PangoFont*, std::uint16_t> glyphFontIds_;
    std::vector<BrokenLine> brokenLines_;
    std::uint32_t markerEnd_ = 0;                 // bytes of the open block's list marker
    Direction blockDirection_ = Direction::Auto;  // of the open block
    static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;
    std::uint32_t markerRun_ = kNoBlock;  // first of the page-marker blocks just laid out
    std::pair<std::uint32_t, std::uint32_t> rightTail_{0, 0};    // bytes of a right-floated tail
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows_;  // lines of table rows
    std::vector<InlineDecoration> inlineDecorations_;
    std::map<std::uint32_t, TableGrid> grids_;    // by table element
    std::map<std::uint32_t, TableState> tables_;  // by table element
    // Rows found too tall for a screen, while measuring cells (0) and while laying out (1): at
    // the widest width they were too tall at or a narrower one they are stacked without trying
    // again, and after two tries at all. A row nested in a row that falls back is walked again,
    // wider; trying it side by side each time doubled the work at every level of nested tables,
    // and each width it may be tried at bounds the work only by the depth of the nesting.
    struct TallRow {
        float widest = 0;
        int tries = 0;
    };
    static constexpr int kTallRowTries = 2;
    std::map<std::uint32_t, TallRow> stackedRows_[2];
    Measure* measuring_ = nullptr;
    // The document is an SVG picture (a page of the spine): its picture is scaled to the
    // screen's content box, keeping its shape, and centred, as a picture page.
    bool pictureIsPage_ = false;
};

}  // namespace engine
