#pragma once

// SVG pictures written inside a content document, and the files an SVG picture refers to.
// librsvg reads a picture with no base file, so nothing outside it is ever loaded; the pictures
// it shows from the book are handed to it inside the markup, as data URLs.

#include <functional>
#include <string>
#include <string_view>

typedef struct _xmlNode* xmlNodePtr;

namespace engine {

// The svg element and its content as a picture of its own: SVG and XLink namespaces declared
// at its root, element and attribute names as SVG spells them (the HTML parser lower-cases
// them: `fromHtml` maps the usual ones back).
std::string StandaloneSvg(xmlNodePtr svg, bool fromHtml);

// Reads a picture an SVG refers to (a reference as written in it); false when it names
// nothing that may be read.
using SvgPictureReader = std::function<bool(const std::string& reference, std::string& bytes)>;

// The picture with each <image> and <feImage> that refers to a file replaced by the file's
// bytes as a data URL, or left without a reference when `read` refuses it; at most
// `kMaxEmbeddedPictureBytes` are embedded in one picture. Malformed markup, and markup that
// cannot name a picture, is returned as it is.
inline constexpr std::size_t kMaxEmbeddedPictureBytes = 16u << 20;
std::string EmbedSvgPictures(std::string_view svg, const SvgPictureReader& read);

// A data URL carrying SVG markup.
std::string SvgDataUrl(std::string_view svg);

}  // namespace engine
