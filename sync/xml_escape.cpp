/*
 * Escapes text for XML by copying runs of plain characters straight to the stream and writing an
 * entity reference in place of each special character.
 */
#include "sync/xml_escape.h"

#include <sstream>

void WriteXmlEscaped(std::ostream& out, std::string_view text) {
    size_t plainStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&apos;";
                break;
            default:
                // Plain characters only lengthen the current run; nothing is written for them yet.
                continue;
        }
        // Example: for "a<b" the run "a" is written here, then "&lt;", and the final "b" after the
        // loop.
        out.write(text.data() + plainStart, static_cast<std::streamsize>(i - plainStart));
        out << entity;
        plainStart = i + 1;
    }
    out.write(text.data() + plainStart, static_cast<std::streamsize>(text.size() - plainStart));
}

std::string XmlEscaped(std::string_view text) {
    std::ostringstream out;
    WriteXmlEscaped(out, text);
    return out.str();
}
