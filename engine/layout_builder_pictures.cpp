#include "engine/layout_builder_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/svg_markup.h"

namespace engine {

namespace {

// The frame of a picture that cannot be read and declares no size, in CSS pixels.
constexpr float kMissingPictureWidth = 150;
constexpr float kMissingPictureHeight = 40;

// An SVG width or height in CSS pixels (a percentage of `container`, when that is positive);
// -1 when not a length.
float SvgLength(const std::string& text, float container) {
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(number > 0)) {
        return -1;
    }
    std::string unit(end);
    unit.erase(unit.find_last_not_of(" \t") + 1);
    static const struct {
        const char* unit;
        double pixels;
    } kUnits[] = {{"", 1},    {"px", 1},           {"pt", 96.0 / 72},  {"pc", 16},
                  {"in", 96}, {"cm", 96.0 / 2.54}, {"mm", 9.6 / 2.54}, {"em", 16}};
    if (unit == "%") {
        return container > 0 ? static_cast<float>(container * number / 100) : -1;
    }
    for (const auto& known : kUnits) {
        if (unit == known.unit) {
            return static_cast<float>(std::min(number * known.pixels, 1e5));
        }
    }
    return -1;
}

// Width over height of an SVG view box ("min-x min-y width height"); 0 when there is none.
float ViewBoxAspect(const std::string& text) {
    std::string numbers = text;
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    double values[4];
    const char* p = numbers.c_str();
    for (double& value : values) {
        char* end = nullptr;
        value = std::strtod(p, &end);
        if (end == p) {
            return 0;
        }
        p = end;
    }
    return values[2] > 0 && values[3] > 0 ? static_cast<float>(values[2] / values[3]) : 0;
}

}  // namespace

void LayoutBuilder::appendImage(std::uint32_t node, const ComputedStyle& style) {
    const std::string* src = dom_.attribute(node, "src");
    if (!src && dom_.name(node) == "image") {
        src = dom_.attribute(node, "href");  // SVG's image: xlink:href or href
    }
    if (!src) {
        return;
    }
    std::optional<std::pair<float, float>> size;
    const std::string* widthText = dom_.attribute(node, "width");
    const std::string* heightText = dom_.attribute(node, "height");
    if (widthText && heightText && std::atof(widthText->c_str()) > 0 &&
        std::atof(heightText->c_str()) > 0 && widthText->find('%') == std::string::npos &&
        heightText->find('%') == std::string::npos) {
        size = std::make_pair(static_cast<float>(std::atof(widthText->c_str())),
                              static_cast<float>(std::atof(heightText->c_str())));
    } else if (imageSizer_) {
        size = imageSizer_(*src);
    }
    const std::string* alt = dom_.attribute(node, "alt");
    if ((!size || size->first <= 0 || size->second <= 0) && !imageSizer_) {
        // Nothing reads pictures here (an HTML fragment): one of unknown size takes no room.
        return;
    }
    if (!size || size->first <= 0 || size->second <= 0) {
        // A picture that cannot be read keeps a place: its frame, of the size it declares
        // or a small one, holds its alt text (painting finds it unreadable in turn).
        auto declared = [&](const std::string* text, float otherwise) {
            const float value = text && text->find('%') == std::string::npos
                                    ? static_cast<float>(std::atof(text->c_str()))
                                    : 0;
            return value > 0 ? value : otherwise;
        };
        size = std::make_pair(declared(widthText, kMissingPictureWidth),
                              declared(heightText, kMissingPictureHeight));
    }
    placePicture(node, style, size->first, size->second, *src, alt ? *alt : std::string());
}

void LayoutBuilder::appendSvg(std::uint32_t node, const ComputedStyle& style,
                              const std::string& source) {
    const float container = stack_.back().container.width / (params_.dpi / 96.0f);
    // A percentage height is of a height the flow does not have: as if not given.
    auto length = [&](const char* name, float percentBase) -> float {
        const std::string* text = dom_.attribute(node, name);
        return text ? SvgLength(*text, percentBase) : -1;
    };
    float width = length("width", container), height = length("height", -1);
    float aspect = 0;
    if (const std::string* box = dom_.attribute(node, "viewbox")) {
        aspect = ViewBoxAspect(*box);
    }
    if (width <= 0) {
        width = height > 0 && aspect > 0 ? height * aspect : aspect > 0 ? container : 300;
    }
    if (height <= 0) {
        height = aspect > 0 ? width / aspect : 150;
    }
    placePicture(node, style, width, height, SvgDataUrl(source));
}

bool LayoutBuilder::wrapsOnePicture(std::uint32_t svg) const {
    int pictures = 0;
    for (std::uint32_t id = svg + 1; id < dom_.node(svg).end; ++id) {
        const DomNode& node = dom_.node(id);
        if (node.isText) {
            continue;
        }
        const std::string& name = dom_.name(id);
        if (name == "image") {
            ++pictures;
        } else if (name == "title" || name == "desc" || name == "metadata") {
            id = node.end - 1;  // their content draws nothing
        } else {
            return false;
        }
    }
    return pictures == 1;
}

void LayoutBuilder::placePicture(std::uint32_t node, const ComputedStyle& style, float cssWidth,
                                 float cssHeight, const std::string& source,
                                 const std::string& alt) {
    float scale = params_.dpi / 96.0f;
    float width = cssWidth * scale, height = cssHeight * scale;
    const float container = stack_.back().container.width;
    float styleWidth = style.width > 0          ? style.width
                       : style.widthPercent > 0 ? container * style.widthPercent / 100
                                                : -1;
    if (styleWidth > 0 && style.height > 0) {
        width = styleWidth;
        height = style.height;
    } else if (styleWidth > 0) {
        height *= styleWidth / width;
        width = styleWidth;
    } else if (style.height > 0) {
        width *= style.height / height;
        height = style.height;
    }
    // max-width and max-height scale the picture down, keeping its shape.
    float maxStyleWidth = style.maxWidth > 0          ? style.maxWidth
                          : style.maxWidthPercent > 0 ? container * style.maxWidthPercent / 100
                                                      : width;
    float maxStyleHeight = style.maxHeight > 0 ? style.maxHeight
                           : style.maxHeightPercent > 0
                               ? params_.contentHeight * style.maxHeightPercent / 100
                               : height;
    float limit = std::min(
        {1.0f, std::max(maxStyleWidth, 1.0f) / width, std::max(maxStyleHeight, 1.0f) / height});
    width *= limit;
    height *= limit;
    // A floated picture becomes a block of its own, at the side it floats to.
    const bool floated = style.floating != Float::None;
    if (floated) {
        flush();
    }
    beginContent();
    if (floated) {
        block_.align = style.floating == Float::Left ? TextAlign::Left : TextAlign::Right;
        block_.textIndent = 0;
    }
    // Never larger than the screen's content box: a picture is never split between screens.
    float maxWidth = std::max(block_.width - 1, 1.0f);
    float maxHeight = std::max(params_.contentHeight - style.fontSize, 1.0f);
    float fit = std::min({1.0f, maxWidth / width, maxHeight / height});
    if (pictureIsPage_) {
        fit = std::min(maxWidth / width, maxHeight / height);
        block_.align = TextAlign::Center;
        block_.textIndent = 0;
    }
    width = std::max(1.0f, std::floor(width * fit));
    height = std::max(1.0f, std::floor(height * fit));
    item_.segments.push_back(
        {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, 0, false});
    if (!style.hidden) {  // a hidden picture keeps its box
        item_.images.push_back({blockIndex(), static_cast<std::uint32_t>(block_.text.size()), width,
                                height, source, alt});
        // A cell being measured places its pictures again once its width is known.
        if (pictureWatch_ && !measuring_) {
            pictureWatch_(item_.images.back(), cursor_ + pendingMargin_);
        }
    }
    appendPiece("\uFFFC", style, width, height);
    lastSpace_ = false;
    if (floated) {
        flush();
    }
}

void LayoutBuilder::alignByAutoMargins(const ComputedStyle& style) {
    const bool autoLeft = style.autoMargins & 8, autoRight = style.autoMargins & 2;
    if (!open_ || style.floating != Float::None || !(autoLeft || autoRight)) {
        return;
    }
    block_.align = autoLeft && autoRight ? TextAlign::Center
                   : autoLeft            ? TextAlign::Right
                                         : TextAlign::Left;
    block_.textIndent = 0;
}

}  // namespace engine
