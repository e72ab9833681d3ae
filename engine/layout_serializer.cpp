/*
 * Turns an ItemLayout into a flat byte record and back. Store and Load drive the same
 * field-description templates (ItemFields and the per-record field functions), so writing and
 * reading visit fields in one order. Store feeds a Writer, which either grows one string or hands
 * pieces of about 64 KiB to a sink. Load pulls from a Reader over bytes in memory or a source that
 * delivers them piece by piece. Read checks the leading format number, loads every field with
 * per-value checks, requires every byte consumed and then runs Validate on the cross-references;
 * any failure gives nullopt.
 */
#include "engine/layout_serializer.h"

#include <cmath>
#include <concepts>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "platform/base/memory.h"

namespace engine {

namespace {

// A field added to a layout struct must be written and read here too; these catch it.
static_assert(sizeof(FontSpec) == sizeof(std::string) + 8, "update the layout serializer");
static_assert(sizeof(InlineRun) == 32, "update the layout serializer");
static_assert(sizeof(Segment) == 24, "update the layout serializer");
static_assert(sizeof(LinkSpan) == 16, "update the layout serializer");
static_assert(sizeof(InlineEdge) == 12, "update the layout serializer");
static_assert(sizeof(Block) == 2 * sizeof(std::string) + 2 * sizeof(std::vector<InlineRun>) +
                                   sizeof(std::vector<InlineEdge>) + 64,
              "update the layout serializer");
static_assert(sizeof(Line) == 36, "update the layout serializer");
static_assert(sizeof(Glyph) == 4, "update the layout serializer");
static_assert(sizeof(GlyphRun) == 28, "update the layout serializer");
static_assert(sizeof(Screen) == 12, "update the layout serializer");
static_assert(sizeof(BoxDecoration) == 60, "update the layout serializer");
static_assert(sizeof(ImageBox) == 16 + 2 * sizeof(std::string), "update the layout serializer");
static_assert(sizeof(ItemLayout) == 11 * sizeof(std::vector<int>) + 24,
              "update the layout serializer");

// Gathers the bytes in `out`, or with a sink hands them over a piece at a time, so that a
// long chapter's layout is never held twice.
class Writer {
public:
    // Without a sink every byte stays in `out` until the caller takes it.
    Writer() = default;
    // With a sink, `out` is only a staging buffer of roughly one piece.
    explicit Writer(const LayoutSink& sink) : sink_(&sink) {}

    // Appends the value's in-memory bytes; with a sink, once `out` reaches 64 KiB it is handed
    // over and cleared, so staging never grows far past one piece.
    template <typename T>
    void put(T value) {
        static_assert(std::is_arithmetic_v<T>);
        out.append(reinterpret_cast<const char*>(&value), sizeof(value));
        if (sink_ && out.size() >= kPiece) {
            drain();
        }
    }
    // Booleans go as a single byte, 0 or 1, the only values Reader::flag accepts.
    void put(bool value) { put<std::uint8_t>(value ? 1 : 0); }
    void bytes(const char* data, std::size_t size) {
        if (!sink_) {
            out.append(data, size);
            return;
        }
        // Staged bytes go first so the sink sees everything in order; the block itself is passed
        // to the sink directly and never appended to `out`.
        drain();
        // After a refused piece ok_ stays false and nothing more reaches the sink.
        if (ok_ && size > 0) {
            ok_ = (*sink_)(std::string_view(data, size));
        }
    }
    void text(const std::string& value) {
        put<std::uint32_t>(static_cast<std::uint32_t>(value.size()));
        bytes(value.data(), value.size());
    }
    // Counts take four bytes, matching Reader::count.
    void count(std::size_t n) { put<std::uint32_t>(static_cast<std::uint32_t>(n)); }
    // True when the sink took every byte.
    bool finish() {
        drain();
        return ok_;
    }
    std::string out;

private:
    static constexpr std::size_t kPiece = 64u << 10;
    // `out` is cleared even when the sink refuses, so a failed stream stops gathering memory.
    void drain() {
        if (ok_ && !out.empty()) {
            ok_ = (*sink_)(out);
        }
        out.clear();
    }
    const LayoutSink* sink_ = nullptr;
    bool ok_ = true;
};

// Reads values in the order Writer put them, from memory or from a source. A failed read clears
// ok_ for good; later reads return zeros or whatever bytes remain, and Read discards the whole
// item, so ok() is checked only once at the end.
class Reader {
public:
    // Fills `n` bytes from the next of the source's bytes; false when it cannot.
    using Source = std::function<bool(char* to, std::size_t n)>;

    // No buffer and no source here: left_ is zero, so refill always fails and reads past the end
    // fail.
    explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    // `size` bytes taken from `source` a piece at a time.
    Reader(std::size_t size, const Source& source)
        : buffer_(kPiece),
          p_(buffer_.data()),
          end_(buffer_.data()),
          left_(size),
          source_(&source) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return remaining() == 0; }

    template <typename T>
    T get() {
        static_assert(std::is_arithmetic_v<T>);
        T value{};
        // The source is asked for more only when fewer than sizeof(T) bytes are buffered; an
        // in-memory reader fails here at its end.
        if (static_cast<std::size_t>(end_ - p_) < sizeof(T) && !refill(sizeof(T))) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, p_, sizeof(T));
        p_ += sizeof(T);
        return value;
    }
    float real() {
        auto value = get<float>();
        // NaN and infinities are refused, so no non-finite coordinate reaches a layout.
        if (!std::isfinite(value)) {
            ok_ = false;
            return 0;
        }
        return value;
    }
    bool flag() {
        auto value = get<std::uint8_t>();
        // Matches Writer's bool encoding; any other byte means the record was not made by Writer.
        ok_ = ok_ && value <= 1;
        return value == 1;
    }
    template <typename E>
    E choice(E last) {
        auto value = get<std::uint8_t>();
        // Accepts raw values 0 through the numeric value of `last`, the bound each field
        // description passes.
        ok_ = ok_ && value <= static_cast<std::uint8_t>(last);
        return static_cast<E>(value);
    }
    // A count of items each at least `minimum` bytes long: never more than the bytes left.
    std::uint32_t count(std::size_t minimum) {
        auto n = get<std::uint32_t>();
        // Example: with 100 bytes left and a minimum of 24, any count above 4 is refused, so a
        // corrupt count cannot make Load allocate gigabytes before reading fails.
        if (!ok_ || remaining() / std::max<std::size_t>(minimum, 1) < n) {
            ok_ = false;
            return 0;
        }
        return n;
    }
    void copy(void* to, std::size_t n) {
        // For an in-memory reader remaining() is just the buffered bytes, so after this check it
        // never reaches the source branch below.
        if (!ok_ || remaining() < n) {
            ok_ = false;
            return;
        }
        auto* out = static_cast<char*>(to);
        // Buffered bytes are used up first; the rest comes from the source straight into the
        // destination.
        std::size_t buffered = std::min(n, static_cast<std::size_t>(end_ - p_));
        if (buffered) {
            std::memcpy(out, p_, buffered);
            p_ += buffered;
        }
        if (n > buffered) {
            // Straight from the source: large arrays never pass through the buffer.
            ok_ = (*source_)(out + buffered, n - buffered);
            // left_ drops even when the source fails, which no longer matters since ok_ is then
            // false.
            left_ -= n - buffered;
        }
    }
    std::string text() {
        // The length is bounded by the bytes left at one byte per character; on failure an empty
        // string is made and copy just fails again.
        std::uint32_t n = count(1);
        std::string value(ok_ ? n : 0, '\0');
        copy(value.data(), value.size());
        return value;
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;

    // Bytes still readable: those buffered plus those the source has yet to deliver.
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_) + left_; }
    // At least `n` bytes in the buffer, what was left in it moved to its front.
    bool refill(std::size_t n) {
        // Fails for an in-memory reader and at the true end of a streamed input.
        if (!source_ || remaining() < n) {
            return false;
        }
        std::size_t kept = static_cast<std::size_t>(end_ - p_);
        // Unread bytes move to the front so new ones follow them; e.g. 3 bytes kept in a 64 KiB
        // buffer leave room for 65533 more, or only left_ if that is smaller.
        std::memmove(buffer_.data(), p_, kept);
        std::size_t more = std::min(left_, buffer_.size() - kept);
        if (!(*source_)(buffer_.data() + kept, more)) {
            return false;
        }
        left_ -= more;
        p_ = buffer_.data();
        end_ = p_ + kept + more;
        return true;
    }

    std::vector<char> buffer_;
    const char* p_;
    const char* end_;
    std::size_t left_ = 0;  // bytes of the source not yet in the buffer
    const Source* source_ = nullptr;
    bool ok_ = true;
};

// Written ahead of the fields; Read refuses bytes carrying any other number, so records in a
// different field order are rejected rather than misread.
constexpr std::uint32_t kFormat = 9;

// True when [first, first + count) lies within [0, size), computed without the sum so it cannot
// overflow: first 3, count 0xFFFFFFFF, size 10 fails because count exceeds 10 - 3 = 7.
bool Within(std::uint32_t first, std::uint32_t count, std::size_t size) {
    return first <= size && count <= size - first;
}

// Checks relations between records that per-field reads cannot see: every index must point inside
// its vector and every byte offset inside its block's text. Read calls it last, so whatever passes
// here is what the caller gets.
bool Validate(const ItemLayout& item) {
    const std::size_t blocks = item.blocks.size(), lines = item.lines.size();
    // At least one screen is required, and any block needs a font to index.
    if (item.screens.empty() || (item.fonts.empty() && !item.blocks.empty())) {
        return false;
    }
    for (float edge : {item.contentLeft, item.contentTop, item.contentWidth, item.contentHeight}) {
        // Written as a negated range test so a NaN would fail as well.
        if (!(edge >= 0 && edge < 1e5f)) {
            return false;
        }
    }
    for (const Block& block : item.blocks) {
        if (block.font >= item.fonts.size() || !Within(block.firstLine, block.lineCount, lines)) {
            return false;
        }
        for (const InlineRun& run : block.runs) {
            if (run.font >= item.fonts.size() || run.start > run.end ||
                run.end > block.text.size()) {
                return false;
            }
        }
        // The first-line text may not exceed the whole text, and the float width must lie between
        // 0 and the block width.
        if (block.firstLineText.size() > block.text.size() || block.floatWidth < 0 ||
            block.floatWidth > block.width) {
            return false;
        }
        for (const InlineRun& run : block.firstLineRuns) {
            if (run.font >= item.fonts.size() || run.start > run.end ||
                run.end > block.firstLineText.size()) {
                return false;
            }
        }
        for (const InlineEdge& edge : block.edges) {
            // An edge's byte must lie strictly inside the text, so a block with empty text can
            // have no edges.
            if (edge.byte >= block.text.size() || !(edge.before >= 0 && edge.before < 1e5f) ||
                !(edge.after >= 0 && edge.after < 1e5f)) {
                return false;
            }
        }
        if (block.floatRight > block.text.size()) {
            return false;
        }
    }
    for (const Line& line : item.lines) {
        // Each line must belong to an existing block, cover a byte range within that block's text
        // and refer to glyph runs that exist.
        if (line.block >= blocks || line.startByte > line.endByte ||
            line.endByte > item.blocks[line.block].text.size() ||
            !Within(line.firstRun, line.runCount, item.glyphRuns.size())) {
            return false;
        }
    }
    for (const GlyphRun& run : item.glyphRuns) {
        if (run.font >= item.glyphFonts.size() ||
            !Within(run.first, run.count, item.glyphs.size())) {
            return false;
        }
    }
    // Screens must tile the lines in order without gaps: with 5 lines, [0,3) then [3,5) passes,
    // [0,3) then [4,5) fails on firstLine, and [0,3) alone fails the check after the loop.
    std::uint32_t expected = 0;
    for (const Screen& screen : item.screens) {
        if (screen.firstLine != expected || screen.endLine < screen.firstLine ||
            screen.endLine > lines) {
            return false;
        }
        expected = screen.endLine;
    }
    if (expected != lines) {
        return false;
    }
    for (const Segment& segment : item.segments) {
        if (segment.block >= blocks || segment.byte > item.blocks[segment.block].text.size()) {
            return false;
        }
    }
    for (const LinkSpan& link : item.links) {
        if (link.block >= blocks || link.startByte > link.endByte ||
            link.endByte > item.blocks[link.block].text.size()) {
            return false;
        }
    }
    // Images need a positive size and strictly increasing (block, byte) positions, so no two share
    // a place; unlike a segment's, an image's byte must be below the text size.
    for (std::size_t i = 0; i < item.images.size(); ++i) {
        const ImageBox& image = item.images[i];
        if (image.block >= blocks || image.byte >= item.blocks[image.block].text.size() ||
            !(image.width > 0) || !(image.height > 0) ||
            (i > 0 &&
             (image.block < item.images[i - 1].block || (image.block == item.images[i - 1].block &&
                                                         image.byte <= item.images[i - 1].byte)))) {
            return false;
        }
    }
    return true;
}

// A long chapter's layout takes megabytes of fresh memory, written whole as it is read.
template <typename T>
void ResizeFresh(std::vector<T>& values, std::size_t count) {
    // The whole capacity is reserved first so the storage exists when platform::PopulatePages is
    // given it, before resize constructs the elements.
    values.reserve(count);
    platform::PopulatePages(values.data(), count * sizeof(T));
    values.resize(count);
}

// The writer's side of the record descriptions below: each field stored as it is.
struct Store {
    Writer& w;

    void operator()(const std::string& value) { w.text(value); }
    void operator()(float value) { w.put(value); }
    void operator()(bool value) { w.put(value); }
    template <std::integral T>
    void operator()(T value) {
        w.put(value);
    }
    template <typename E>
    void choice(E value, E /*last*/) {
        w.put(static_cast<std::uint8_t>(value));
    }
    template <typename T, typename Fields>
    void list(const std::vector<T>& items, std::size_t /*minimum*/, bool /*fresh*/, Fields fields) {
        w.count(items.size());
        for (const T& item : items) {
            fields(*this, item);
        }
    }
    // Glyphs are stored as they lie in memory: any bits are a valid glyph.
    void glyphs(const std::vector<Glyph>& glyphs) {
        static_assert(std::is_trivially_copyable_v<Glyph>);
        w.count(glyphs.size());
        w.bytes(reinterpret_cast<const char*>(glyphs.data()), glyphs.size() * sizeof(Glyph));
    }
};

// The reader's side: each field read and checked (finite numbers, known choices, counts the
// bytes left can hold).
struct Load {
    Reader& r;

    void operator()(std::string& value) { value = r.text(); }
    void operator()(float& value) { value = r.real(); }
    void operator()(bool& value) { value = r.flag(); }
    template <std::integral T>
    void operator()(T& value) {
        value = r.get<T>();
    }
    template <typename E>
    void choice(E& value, E last) {
        value = r.choice(last);
    }
    // `minimum`: the fewest bytes an item takes, which bounds the count; `fresh`: a list long
    // enough to take its memory at once.
    template <typename T, typename Fields>
    void list(std::vector<T>& items, std::size_t minimum, bool fresh, Fields fields) {
        // A failed count gives 0, so the loop below does nothing and the list stays empty.
        const std::uint32_t count = r.count(minimum);
        if (fresh) {
            ResizeFresh(items, count);
        } else {
            items.resize(count);
        }
        for (T& item : items) {
            fields(*this, item);
        }
    }
    // A book holds a million glyphs: copied as they lie.
    void glyphs(std::vector<Glyph>& glyphs) {
        // The count is bounded at sizeof(Glyph) bytes per glyph, then one copy fills the vector,
        // which for a streaming reader goes from the source straight into it.
        ResizeFresh(glyphs, r.count(sizeof(Glyph)));
        r.copy(glyphs.data(), glyphs.size() * sizeof(Glyph));
    }
};

// Each record's fields in the order they are stored, described once for the writer (Store,
// with const records) and the reader (Load): a field added here is written and read alike.

template <typename Io, typename Font>
void FontFields(Io& io, Font& font) {
    io(font.family);
    io(font.size);
    io(font.italic);
    io(font.weight);
}

template <typename Io, typename Run>
void InlineRunFields(Io& io, Run& run) {
    io(run.start);
    io(run.end);
    io(run.font);
    io(run.underline);
    io(run.lineThrough);
    io.choice(run.verticalAlign, VerticalAlign::Sub);
    io(run.color);
    io(run.boxWidth);
    io(run.boxHeight);
    io(run.letterSpacing);
    io(run.hyphensNone);
}

template <typename Io, typename Edge>
void InlineEdgeFields(Io& io, Edge& edge) {
    io(edge.byte);
    io(edge.before);
    io(edge.after);
}

// `firstLineRuns` uses the same InlineRunFields instance as `runs`, since both vectors hold
// InlineRun.
template <typename Io, typename B>
void BlockFields(Io& io, B& block) {
    io.choice(block.kind, BlockKind::Rule);
    io(block.text);
    io.list(block.runs, 24, false, InlineRunFields<Io, decltype(block.runs[0])>);
    io(block.firstLineText);
    io.list(block.firstLineRuns, 24, false, InlineRunFields<Io, decltype(block.runs[0])>);
    io(block.floatWidth);
    io(block.floatLines);
    io(block.font);
    io(block.color);
    io(block.x);
    io(block.width);
    io(block.textIndent);
    io(block.lineHeight);
    io.choice(block.align, TextAlign::End);
    io.choice(block.whiteSpace, WhiteSpace::PreLine);
    io(block.breakBefore);
    io(block.rtl);
    io(block.keepWithNext);
    io(block.firstLine);
    io(block.lineCount);
    io.list(block.edges, 12, false, InlineEdgeFields<Io, decltype(block.edges[0])>);
    io(block.floatRight);
}

template <typename Io, typename L>
void LineFields(Io& io, L& line) {
    io(line.top);
    io(line.height);
    io(line.baseline);
    io(line.x);
    io(line.block);
    io(line.startByte);
    io(line.endByte);
    io(line.firstRun);
    io(line.runCount);
}

template <typename Io, typename S>
void ScreenFields(Io& io, S& screen) {
    io(screen.firstLine);
    io(screen.endLine);
    io(screen.top);
}

template <typename Io, typename S>
void SegmentFields(Io& io, S& segment) {
    io(segment.block);
    io(segment.byte);
    io(segment.node);
    io(segment.domOffset);
    io(segment.generated);
    io(segment.textNode);
    io(segment.nodeUnits);
}

template <typename Io, typename L>
void LinkFields(Io& io, L& link) {
    io(link.block);
    io(link.startByte);
    io(link.endByte);
    io(link.element);
}

template <typename Io, typename S>
void TextFields(Io& io, S& text) {
    io(text);
}

template <typename Io, typename R>
void GlyphRunFields(Io& io, R& run) {
    io(run.first);
    io(run.count);
    io(run.font);
    io(run.underline);
    io(run.lineThrough);
    io(run.color);
    io(run.rise);
    io(run.x0);
    io(run.x1);
}

template <typename Io, typename I>
void ImageFields(Io& io, I& image) {
    io(image.block);
    io(image.byte);
    io(image.width);
    io(image.height);
    io(image.source);
    io(image.alt);
}

template <typename Io, typename B>
void BoxFields(Io& io, B& box) {
    io(box.top);
    io(box.bottom);
    io(box.x);
    io(box.width);
    // Sides are interleaved: width, color and style of side 0, then of side 1, and so on.
    for (int side = 0; side < 4; ++side) {
        io(box.border[side]);
        io(box.borderColor[side]);
        io.choice(box.borderStyle[side], BorderStyle::Outset);
    }
    io(box.background);
    io(box.hasBackground);
}

// The whole item; the number before the fields (kFormat) is the caller's. The second number
// of each list is the fewest bytes one of its records takes.
template <typename Io, typename Item>
void ItemFields(Io& io, Item& item) {
    // Lists marked true take their memory through ResizeFresh when read. With 1 MiB of input left,
    // the block minimum of 40 bytes admits at most 26214 blocks.
    io.list(item.fonts, 11, false, FontFields<Io, decltype(item.fonts[0])>);
    io.list(item.blocks, 40, true, BlockFields<Io, decltype(item.blocks[0])>);
    io.list(item.lines, 36, true, LineFields<Io, decltype(item.lines[0])>);
    io.list(item.screens, 12, true, ScreenFields<Io, decltype(item.screens[0])>);
    io.list(item.segments, 22, true, SegmentFields<Io, decltype(item.segments[0])>);
    io.list(item.links, 16, false, LinkFields<Io, decltype(item.links[0])>);
    io.list(item.glyphFonts, 4, false, TextFields<Io, decltype(item.glyphFonts[0])>);
    io.list(item.glyphRuns, 28, true, GlyphRunFields<Io, decltype(item.glyphRuns[0])>);
    // The glyphs form one raw array between the glyph runs and the images.
    io.glyphs(item.glyphs);
    io.list(item.images, 20, false, ImageFields<Io, decltype(item.images[0])>);
    io.list(item.boxes, 57, true, BoxFields<Io, decltype(item.boxes[0])>);
    io(item.hasBackground);
    io(item.bookFontFaces);
    io(item.background);
    io(item.contentLeft);
    io(item.contentTop);
    io(item.contentWidth);
    io(item.contentHeight);
}

std::optional<ItemLayout> Read(Reader& r);
void Write(Writer& w, const ItemLayout& item);

}  // namespace

// Adds 4096 to per-element sizes, counting each block's text and runs and each box twice; the
// figure is used to reserve space and to pick the streaming path, and the exact serialized size
// can differ.
std::size_t LayoutSizeEstimate(const ItemLayout& item) {
    std::size_t size = 4096 + item.lines.size() * sizeof(Line) +
                       item.glyphRuns.size() * sizeof(GlyphRun) +
                       item.glyphs.size() * sizeof(Glyph) + item.segments.size() * sizeof(Segment) +
                       item.boxes.size() * 2 * sizeof(BoxDecoration);
    for (const Block& block : item.blocks) {
        size += 64 + block.text.size() + block.runs.size() * sizeof(InlineRun);
    }
    return size;
}

std::string SerializeLayout(const ItemLayout& item) {
    Writer w;
    // Room for the whole layout at once: a long chapter's megabytes grown by doubling cost more
    // than writing them.
    w.out.reserve(LayoutSizeEstimate(item));
    Write(w, item);
    // Moves the buffer out rather than copying megabytes.
    return std::move(w.out);
}

// False if the sink refused a piece, in which case it received only a prefix of the record.
bool SerializeLayout(const ItemLayout& item, const LayoutSink& sink) {
    Writer w(sink);
    Write(w, item);
    return w.finish();
}

namespace {

void Write(Writer& w, const ItemLayout& item) {
    // The format number comes before ItemFields and is the first thing Read checks.
    w.put(kFormat);
    Store store{w};
    ItemFields(store, item);
}

}  // namespace

std::optional<ItemLayout> DeserializeLayout(std::string_view bytes) {
    Reader r(bytes);
    return Read(r);
}

std::optional<ItemLayout> DeserializeLayout(
    std::size_t size, const std::function<bool(char* to, std::size_t n)>& source) {
    Reader r(size, source);
    return Read(r);
}

namespace {

std::optional<ItemLayout> Read(Reader& r) {
    // A wrong or missing format number fails before anything is allocated.
    if (r.get<std::uint32_t>() != kFormat) {
        return std::nullopt;
    }
    ItemLayout item;
    Load load{r};
    ItemFields(load, item);
    // Leftover bytes also mean rejection, since a well-formed record is consumed exactly.
    if (!r.ok() || !r.atEnd() || !Validate(item)) {
        return std::nullopt;
    }
    return item;
}

}  // namespace

}  // namespace engine
