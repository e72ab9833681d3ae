/*
 * Builds a Pango layout for one block. The text, wrap width, indent and alignment come from the
 * block, and the block's font becomes the layout's base font. Each inline run adds attributes only
 * where it differs from the block or adds decoration. Fonts are indices into item.fonts, and the
 * caller owns the returned layout.
 */
#include "engine/block_shaper.h"

#include <pango/pangocairo.h>

#include "engine/text_context.h"

namespace engine {

namespace {

PangoFontDescription* Describe(const FontSpec& font) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    // PANGO_SCALE is 1024 units per pixel, so size 12 becomes 12288.
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_font_description_set_style(description,
                                     font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // The weight passes through unchanged, so font.weight is read on Pango's numeric scale (400
    // normal, 700 bold).
    pango_font_description_set_weight(description, static_cast<PangoWeight>(font.weight));
    return description;
}

void Insert(PangoAttrList* list, PangoAttribute* attribute, const InlineRun& run) {
    // Pango attributes span byte offsets, so run.start and run.end index bytes of block.text.
    attribute->start_index = run.start;
    attribute->end_index = run.end;
    pango_attr_list_insert(list, attribute);
}

std::uint16_t Channel(std::uint32_t color, int shift) {
    // Widens an 8-bit channel to 16 bits: 0xFF*257 = 65535 and 0x80*257 = 32896. Shifts of 16, 8
    // and 0 pick red, green and blue from 0xRRGGBB.
    return static_cast<std::uint16_t>(((color >> shift) & 0xFF) * 257);
}

}  // namespace

PangoLayout* ShapeBlock(TextContext& context, const ItemLayout& item, const Block& block) {
    PangoLayout* layout = pango_layout_new(context.pango());
    pango_layout_set_text(layout, block.text.data(), static_cast<int>(block.text.size()));
    bool wraps = block.whiteSpace != WhiteSpace::Pre && block.whiteSpace != WhiteSpace::NoWrap;
    // A width of -1 turns wrapping off, so Pre and NoWrap text breaks only at its own line breaks;
    // a width of 300 becomes 307200.
    pango_layout_set_width(layout, wraps ? static_cast<int>(block.width * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_indent(layout, static_cast<int>(block.textIndent * PANGO_SCALE));
    switch (block.align) {
        case TextAlign::Start:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
        case TextAlign::Right:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        case TextAlign::Center:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        // Pango justifies every line but the last, which stays left-aligned.
        case TextAlign::Justify:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            pango_layout_set_justify(layout, TRUE);
            break;
    }
    PangoFontDescription* base = Describe(item.fonts[block.font]);
    pango_layout_set_font_description(layout, base);
    // The layout keeps its own copy of the description, so the description is freed here.
    pango_font_description_free(base);

    PangoAttrList* attributes = pango_attr_list_new();
    for (const InlineRun& run : block.runs) {
        if (run.font != block.font) {
            PangoFontDescription* description = Describe(item.fonts[run.font]);
            Insert(attributes, pango_attr_font_desc_new(description), run);
            pango_font_description_free(description);
        }
        // The block's colour is the painter's source colour; only other colours need marks.
        if (run.color != block.color) {
            Insert(attributes,
                   pango_attr_foreground_new(Channel(run.color, 16), Channel(run.color, 8),
                                             Channel(run.color, 0)),
                   run);
        }
        if (run.underline) {
            Insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), run);
        }
        if (run.lineThrough) {
            Insert(attributes, pango_attr_strikethrough_new(TRUE), run);
        }
        if (run.verticalAlign != VerticalAlign::Baseline) {
            // Superscript rises 0.4 of the run's font size, and any other non-baseline value drops
            // 0.2: size 10 gives 4096 or -2048.
            float size = item.fonts[run.font].size;
            int rise = static_cast<int>((run.verticalAlign == VerticalAlign::Super ? 0.4f : -0.2f) *
                                        size * PANGO_SCALE);
            Insert(attributes, pango_attr_rise_new(rise), run);
        }
        if (run.boxWidth > 0 && run.boxHeight > 0) {
            // A y of minus the height puts the box's bottom on the baseline: a 20 by 10 box gives
            // {0, -10240, 20480, 10240}, used for both the ink and the logical extent.
            PangoRectangle box = {0, static_cast<int>(-run.boxHeight * PANGO_SCALE),
                                  static_cast<int>(run.boxWidth * PANGO_SCALE),
                                  static_cast<int>(run.boxHeight * PANGO_SCALE)};
            Insert(attributes, pango_attr_shape_new(&box, &box), run);
        }
    }
    // The layout holds its own reference to the list, so the local reference is dropped.
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    return layout;
}

}  // namespace engine
