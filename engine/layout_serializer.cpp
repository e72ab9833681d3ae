#include "engine/layout_serializer.h"

#include <cmath>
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
static_assert(sizeof(ItemLayout) == 11 * sizeof(std::vector<int>) + 8,
              "update the layout serializer");

// Gathers the bytes in `out`, or with a sink hands them over a piece at a time, so that a
// long chapter's layout is never held twice.
class Writer {
public:
    Writer() = default;
    explicit Writer(const LayoutSink& sink) : sink_(&sink) {}

    template <typename T>
    void put(T value) {
        static_assert(std::is_arithmetic_v<T>);
        out.append(reinterpret_cast<const char*>(&value), sizeof(value));
        if (sink_ && out.size() >= kPiece) {
            drain();
        }
    }
    void put(bool value) { put<std::uint8_t>(value ? 1 : 0); }
    void bytes(const char* data, std::size_t size) {
        if (!sink_) {
            out.append(data, size);
            return;
        }
        drain();
        if (ok_ && size > 0) {
            ok_ = (*sink_)(std::string_view(data, size));
        }
    }
    void text(const std::string& value) {
        put<std::uint32_t>(static_cast<std::uint32_t>(value.size()));
        bytes(value.data(), value.size());
    }
    void count(std::size_t n) { put<std::uint32_t>(static_cast<std::uint32_t>(n)); }
    // True when the sink took every byte.
    bool finish() {
        drain();
        return ok_;
    }
    std::string out;

private:
    static constexpr std::size_t kPiece = 64u << 10;
    void drain() {
        if (ok_ && !out.empty()) {
            ok_ = (*sink_)(out);
        }
        out.clear();
    }
    const LayoutSink* sink_ = nullptr;
    bool ok_ = true;
};

class Reader {
public:
    // Fills `n` bytes from the next of the source's bytes; false when it cannot.
    using Source = std::function<bool(char* to, std::size_t n)>;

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
        if (!std::isfinite(value)) {
            ok_ = false;
            return 0;
        }
        return value;
    }
    bool flag() {
        auto value = get<std::uint8_t>();
        ok_ = ok_ && value <= 1;
        return value == 1;
    }
    template <typename E>
    E choice(E last) {
        auto value = get<std::uint8_t>();
        ok_ = ok_ && value <= static_cast<std::uint8_t>(last);
        return static_cast<E>(value);
    }
    // A count of items each at least `minimum` bytes long: never more than the bytes left.
    std::uint32_t count(std::size_t minimum) {
        auto n = get<std::uint32_t>();
        if (!ok_ || remaining() / std::max<std::size_t>(minimum, 1) < n) {
            ok_ = false;
            return 0;
        }
        return n;
    }
    void copy(void* to, std::size_t n) {
        if (!ok_ || remaining() < n) {
            ok_ = false;
            return;
        }
        auto* out = static_cast<char*>(to);
        std::size_t buffered = std::min(n, static_cast<std::size_t>(end_ - p_));
        if (buffered) {
            std::memcpy(out, p_, buffered);
            p_ += buffered;
        }
        if (n > buffered) {
            // Straight from the source: large arrays never pass through the buffer.
            ok_ = (*source_)(out + buffered, n - buffered);
            left_ -= n - buffered;
        }
    }
    std::string text() {
        std::uint32_t n = count(1);
        std::string value(ok_ ? n : 0, '\0');
        copy(value.data(), value.size());
        return value;
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_) + left_; }
    // At least `n` bytes in the buffer, what was left in it moved to its front.
    bool refill(std::size_t n) {
        if (!source_ || remaining() < n) {
            return false;
        }
        std::size_t kept = static_cast<std::size_t>(end_ - p_);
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

constexpr std::uint32_t kFormat = 8;

bool Within(std::uint32_t first, std::uint32_t count, std::size_t size) {
    return first <= size && count <= size - first;
}

bool Validate(const ItemLayout& item) {
    const std::size_t blocks = item.blocks.size(), lines = item.lines.size();
    if (item.screens.empty() || (item.fonts.empty() && !item.blocks.empty())) {
        return false;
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

std::optional<ItemLayout> Read(Reader& r);
void Write(Writer& w, const ItemLayout& item);

}  // namespace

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
    return std::move(w.out);
}

bool SerializeLayout(const ItemLayout& item, const LayoutSink& sink) {
    Writer w(sink);
    Write(w, item);
    return w.finish();
}

namespace {

void Write(Writer& w, const ItemLayout& item) {
    w.put(kFormat);
    w.count(item.fonts.size());
    for (const FontSpec& font : item.fonts) {
        w.text(font.family);
        w.put(font.size);
        w.put(font.italic);
        w.put(font.weight);
    }
    w.count(item.blocks.size());
    for (const Block& block : item.blocks) {
        w.put(static_cast<std::uint8_t>(block.kind));
        w.text(block.text);
        auto putRuns = [&w](const std::vector<InlineRun>& runs) {
            w.count(runs.size());
            for (const InlineRun& run : runs) {
                w.put(run.start);
                w.put(run.end);
                w.put(run.font);
                w.put(run.underline);
                w.put(run.lineThrough);
                w.put(static_cast<std::uint8_t>(run.verticalAlign));
                w.put(run.color);
                w.put(run.boxWidth);
                w.put(run.boxHeight);
                w.put(run.letterSpacing);
                w.put(run.hyphensNone);
            }
        };
        putRuns(block.runs);
        w.text(block.firstLineText);
        putRuns(block.firstLineRuns);
        w.put(block.floatWidth);
        w.put(block.floatLines);
        w.put(block.font);
        w.put(block.color);
        w.put(block.x);
        w.put(block.width);
        w.put(block.textIndent);
        w.put(block.lineHeight);
        w.put(static_cast<std::uint8_t>(block.align));
        w.put(static_cast<std::uint8_t>(block.whiteSpace));
        w.put(block.breakBefore);
        w.put(block.rtl);
        w.put(block.keepWithNext);
        w.put(block.firstLine);
        w.put(block.lineCount);
        w.count(block.edges.size());
        for (const InlineEdge& edge : block.edges) {
            w.put(edge.byte);
            w.put(edge.before);
            w.put(edge.after);
        }
        w.put(block.floatRight);
    }
    w.count(item.lines.size());
    for (const Line& line : item.lines) {
        w.put(line.top);
        w.put(line.height);
        w.put(line.baseline);
        w.put(line.x);
        w.put(line.block);
        w.put(line.startByte);
        w.put(line.endByte);
        w.put(line.firstRun);
        w.put(line.runCount);
    }
    w.count(item.screens.size());
    for (const Screen& screen : item.screens) {
        w.put(screen.firstLine);
        w.put(screen.endLine);
        w.put(screen.top);
    }
    w.count(item.segments.size());
    for (const Segment& segment : item.segments) {
        w.put(segment.block);
        w.put(segment.byte);
        w.put(segment.node);
        w.put(segment.domOffset);
        w.put(segment.generated);
        w.put(segment.textNode);
        w.put(segment.nodeUnits);
    }
    w.count(item.links.size());
    for (const LinkSpan& link : item.links) {
        w.put(link.block);
        w.put(link.startByte);
        w.put(link.endByte);
        w.put(link.element);
    }
    w.count(item.glyphFonts.size());
    for (const std::string& font : item.glyphFonts) {
        w.text(font);
    }
    w.count(item.glyphRuns.size());
    for (const GlyphRun& run : item.glyphRuns) {
        w.put(run.first);
        w.put(run.count);
        w.put(run.font);
        w.put(run.underline);
        w.put(run.lineThrough);
        w.put(run.color);
        w.put(run.rise);
        w.put(run.x0);
        w.put(run.x1);
    }
    w.count(item.glyphs.size());
    static_assert(std::is_trivially_copyable_v<Glyph>);
    w.bytes(reinterpret_cast<const char*>(item.glyphs.data()), item.glyphs.size() * 4);
    w.count(item.images.size());
    for (const ImageBox& image : item.images) {
        w.put(image.block);
        w.put(image.byte);
        w.put(image.width);
        w.put(image.height);
        w.text(image.source);
        w.text(image.alt);
    }
    w.count(item.boxes.size());
    for (const BoxDecoration& box : item.boxes) {
        for (float value : {box.top, box.bottom, box.x, box.width}) {
            w.put(value);
        }
        for (int side = 0; side < 4; ++side) {
            w.put(box.border[side]);
            w.put(box.borderColor[side]);
            w.put(static_cast<std::uint8_t>(box.borderStyle[side]));
        }
        w.put(box.background);
        w.put(box.hasBackground);
    }
    w.put(item.hasBackground);
    w.put(item.bookFontFaces);
    w.put(item.background);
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

// A long chapter's layout takes megabytes of fresh memory, written whole as it is read.
template <typename T>
void ResizeFresh(std::vector<T>& values, std::size_t count) {
    values.reserve(count);
    platform::PopulatePages(values.data(), count * sizeof(T));
    values.resize(count);
}

std::optional<ItemLayout> Read(Reader& r) {
    if (r.get<std::uint32_t>() != kFormat) {
        return std::nullopt;
    }
    ItemLayout item;
    item.fonts.resize(r.count(11));
    for (FontSpec& font : item.fonts) {
        font.family = r.text();
        font.size = r.real();
        font.italic = r.flag();
        font.weight = r.get<std::uint16_t>();
    }
    ResizeFresh(item.blocks, r.count(40));
    for (Block& block : item.blocks) {
        block.kind = r.choice(BlockKind::Rule);
        block.text = r.text();
        auto getRuns = [&r](std::vector<InlineRun>& runs) {
            runs.resize(r.count(24));
            for (InlineRun& run : runs) {
                run.start = r.get<std::uint32_t>();
                run.end = r.get<std::uint32_t>();
                run.font = r.get<std::uint16_t>();
                run.underline = r.flag();
                run.lineThrough = r.flag();
                run.verticalAlign = r.choice(VerticalAlign::Sub);
                run.color = r.get<std::uint32_t>();
                run.boxWidth = r.real();
                run.boxHeight = r.real();
                run.letterSpacing = r.real();
                run.hyphensNone = r.flag();
            }
        };
        getRuns(block.runs);
        block.firstLineText = r.text();
        getRuns(block.firstLineRuns);
        block.floatWidth = r.real();
        block.floatLines = r.get<std::uint16_t>();
        block.font = r.get<std::uint16_t>();
        block.color = r.get<std::uint32_t>();
        block.x = r.real();
        block.width = r.real();
        block.textIndent = r.real();
        block.lineHeight = r.real();
        block.align = r.choice(TextAlign::End);
        block.whiteSpace = r.choice(WhiteSpace::PreLine);
        block.breakBefore = r.flag();
        block.rtl = r.flag();
        block.keepWithNext = r.flag();
        block.firstLine = r.get<std::uint32_t>();
        block.lineCount = r.get<std::uint32_t>();
        block.edges.resize(r.count(12));
        for (InlineEdge& edge : block.edges) {
            edge.byte = r.get<std::uint32_t>();
            edge.before = r.real();
            edge.after = r.real();
        }
        block.floatRight = r.get<std::uint32_t>();
    }
    ResizeFresh(item.lines, r.count(36));
    for (Line& line : item.lines) {
        line.top = r.real();
        line.height = r.real();
        line.baseline = r.real();
        line.x = r.real();
        line.block = r.get<std::uint32_t>();
        line.startByte = r.get<std::uint32_t>();
        line.endByte = r.get<std::uint32_t>();
        line.firstRun = r.get<std::uint32_t>();
        line.runCount = r.get<std::uint32_t>();
    }
    ResizeFresh(item.screens, r.count(12));
    for (Screen& screen : item.screens) {
        screen.firstLine = r.get<std::uint32_t>();
        screen.endLine = r.get<std::uint32_t>();
        screen.top = r.real();
    }
    ResizeFresh(item.segments, r.count(22));
    for (Segment& segment : item.segments) {
        segment.block = r.get<std::uint32_t>();
        segment.byte = r.get<std::uint32_t>();
        segment.node = r.get<std::uint32_t>();
        segment.domOffset = r.get<std::uint32_t>();
        segment.generated = r.flag();
        segment.textNode = r.flag();
        segment.nodeUnits = r.get<std::uint32_t>();
    }
    item.links.resize(r.count(16));
    for (LinkSpan& link : item.links) {
        link.block = r.get<std::uint32_t>();
        link.startByte = r.get<std::uint32_t>();
        link.endByte = r.get<std::uint32_t>();
        link.element = r.get<std::uint32_t>();
    }
    item.glyphFonts.resize(r.count(4));
    for (std::string& font : item.glyphFonts) {
        font = r.text();
    }
    ResizeFresh(item.glyphRuns, r.count(28));
    for (GlyphRun& run : item.glyphRuns) {
        run.first = r.get<std::uint32_t>();
        run.count = r.get<std::uint32_t>();
        run.font = r.get<std::uint16_t>();
        run.underline = r.flag();
        run.lineThrough = r.flag();
        run.color = r.get<std::uint32_t>();
        run.rise = r.real();
        run.x0 = r.real();
        run.x1 = r.real();
    }
    // A book holds a million glyphs: copied as they lie (any bits are a valid glyph).
    ResizeFresh(item.glyphs, r.count(4));
    r.copy(item.glyphs.data(), item.glyphs.size() * sizeof(Glyph));
    item.images.resize(r.count(20));
    for (ImageBox& image : item.images) {
        image.block = r.get<std::uint32_t>();
        image.byte = r.get<std::uint32_t>();
        image.width = r.real();
        image.height = r.real();
        image.source = r.text();
        image.alt = r.text();
    }
    ResizeFresh(item.boxes, r.count(57));
    for (BoxDecoration& box : item.boxes) {
        for (float* value : {&box.top, &box.bottom, &box.x, &box.width}) {
            *value = r.real();
        }
        for (int side = 0; side < 4; ++side) {
            box.border[side] = r.real();
            box.borderColor[side] = r.get<std::uint32_t>();
            const auto borderStyle = r.get<std::uint8_t>();
            if (borderStyle > static_cast<std::uint8_t>(BorderStyle::Outset)) {
                return std::nullopt;
            }
            box.borderStyle[side] = static_cast<BorderStyle>(borderStyle);
        }
        box.background = r.get<std::uint32_t>();
        box.hasBackground = r.flag();
    }
    item.hasBackground = r.flag();
    item.bookFontFaces = r.flag();
    item.background = r.get<std::uint32_t>();
    if (!r.ok() || !r.atEnd() || !Validate(item)) {
        return std::nullopt;
    }
    return item;
}

}  // namespace

}  // namespace engine
