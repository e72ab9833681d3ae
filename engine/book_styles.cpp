/*
 * Collects the style sheets that apply to a content document, and the warnings about what the
 * engine leaves out of it. sheetsFor walks the document under mutex_: linked files go through
 * addFile, which reads and parses each path once into files_ and follows its @imports depth-first,
 * and embedded style elements are parsed once under a key made from the item path. parse keeps
 * ownership of every sheet in sheets_, with its folder at the same index in sheetFolders_, so that
 * fontFaces can resolve font sources later. readAhead fills files_ early without checking
 * properties, and the first addFile that meets such a path does the check. addFile, parse,
 * checkProperties and warn expect the caller to hold mutex_.
 */
#include "engine/book_styles.h"
#include "engine/ascii_case.h"

#include <algorithm>
#include <cctype>

#include "engine/style_properties.h"
#include "engine/url_text.h"

namespace engine {

namespace {

// @import chains deeper than this are a loop or a mistake.
constexpr int kMaxImportDepth = 8;

bool IsStyleSheetLink(const Dom& dom, std::uint32_t element) {
    const std::string* rel = dom.attribute(element, "rel");
    if (!rel) {
        return false;
    }
    // The rel value is padded with spaces so whole words can be searched for: rel="Alternate
    // StyleSheet" becomes " alternate stylesheet " and is refused.
    std::string words = " " + AsciiLower(*rel) + " ";
    // Tabs and line breaks between the words become spaces, so "stylesheet\nfoo" still yields "
    // stylesheet ".
    for (char& c : words) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            c = ' ';
        }
    }
    if (words.find(" stylesheet ") == std::string::npos ||
        words.find(" alternate ") != std::string::npos) {
        return false;
    }
    const std::string* type = dom.attribute(element, "type");
    const std::string* media = dom.attribute(element, "media");
    // A missing type or media attribute does not exclude the link.
    return (!type || AsciiLower(*type) == "text/css") && (!media || MediaApplies(*media));
}

}  // namespace

BookStyles::BookStyles(EntryReader reader) : reader_(std::move(reader)) {}

const StyleSheet* BookStyles::parse(const std::string& text, const std::string& folder,
                                    const std::string& where, bool check) {
    // The returned pointer stays valid because sheets_ owns the sheet for the life of this object;
    // with check false, unknown properties are not reported.
    auto sheet = std::make_unique<StyleSheet>(ParseStyleSheet(text));
    for (const CssRule& rule : sheet->rules) {
        if (check) {
            checkProperties(rule.declarations, where);
        }
    }
    sheets_.push_back(std::move(sheet));
    // sheetFolders_ must grow with sheets_ so their indexes stay paired for fontFaces.
    sheetFolders_.push_back(folder);
    return sheets_.back().get();
}

void BookStyles::addFile(const std::string& path, int depth, std::set<std::string>& seen,
                         std::vector<const StyleSheet*>& out) {
    // `seen` belongs to one sheetsFor call: it keeps a file from appearing twice in one list and
    // ends import cycles (a imports b imports a stops at the second a). A link is depth 0, so an
    // @import chain reaches at most depth 8.
    if (depth > kMaxImportDepth || !seen.insert(path).second) {
        return;
    }
    auto it = files_.find(path);
    // erase runs only for a cached path and succeeds only the first time, so a read-ahead sheet is
    // checked once, when a document first links it.
    if (it != files_.end() && readAhead_.erase(path) && it->second) {
        // Read ahead for its fonts: a document links it now, and what it says is checked.
        for (const CssRule& rule : it->second->rules) {
            checkProperties(rule.declarations, path);
        }
    }
    if (it == files_.end()) {
        std::string text;
        const StyleSheet* sheet = nullptr;
        if (reader_(path, text)) {
            sheet = parse(text, FolderOf(path), path);
        } else {
            warn("W_CSS_MISSING " + path);
        }
        // An unreadable file is cached as null, so it is warned about once and never read again.
        it = files_.emplace(path, sheet).first;
    }
    const StyleSheet* sheet = it->second;
    if (!sheet) {
        return;
    }
    // Imports are added before the importing sheet, which gives the cascade order the header
    // promises.
    for (const std::string& import : sheet->imports) {
        auto resolved = ResolveReference(FolderOf(path), import);
        if (resolved && !resolved->path.empty()) {
            addFile(resolved->path, depth + 1, seen, out);
        }
    }
    out.push_back(sheet);
}

std::vector<const StyleSheet*> BookStyles::sheetsFor(const std::string& itemPath, const Dom& dom) {
    // The lock is held for the whole walk, since addFile, parse and warn touch the shared caches.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const StyleSheet*> out;
    std::set<std::string> seen;
    std::string folder = FolderOf(itemPath);
    int embedded = 0;
    bool script = false, media = false, math = false;
    for (std::uint32_t id = 0; id < dom.size(); ++id) {
        if (dom.node(id).isText) {
            continue;
        }
        const std::string& name = dom.name(id);
        if (name == "link" && IsStyleSheetLink(dom, id)) {
            const std::string* href = dom.attribute(id, "href");
            auto resolved = href ? ResolveReference(folder, *href) : std::nullopt;
            if (resolved && !resolved->path.empty()) {
                addFile(resolved->path, 0, seen, out);
            }
        } else if (name == "style") {
            const std::string* type = dom.attribute(id, "type");
            const std::string* mediaList = dom.attribute(id, "media");
            if ((type && AsciiLower(*type) != "text/css") ||
                (mediaList && !MediaApplies(*mediaList))) {
                continue;
            }
            // Only style elements that apply are counted, so the second applicable one in
            // "a.xhtml" gets the key "a.xhtml#style1".
            std::string key = itemPath + "#style" + std::to_string(embedded++);
            auto it = files_.find(key);
            if (it == files_.end()) {
                std::string text;
                // Only direct text children make up the sheet; the text is gathered and parsed
                // only the first time this key is met.
                for (std::uint32_t child = dom.firstChild(id); child != kNoNode;
                     child = dom.nextSibling(child)) {
                    if (dom.node(child).isText) {
                        text += dom.text(child);
                    }
                }
                it = files_.emplace(key, parse(text, folder, itemPath)).first;
            }
            for (const std::string& import : it->second->imports) {
                auto resolved = ResolveReference(folder, import);
                if (resolved && !resolved->path.empty()) {
                    // Imports of an embedded sheet resolve against the item's folder and start at
                    // depth 1.
                    addFile(resolved->path, 1, seen, out);
                }
            }
            out.push_back(it->second);
        } else if (name == "script") {
            script = true;
        } else if (name == "audio" || name == "video") {
            media = true;
        } else if (name == "math") {
            math = true;
        }
        if (const std::string* style = dom.attribute(id, "style")) {
            // Inline style attributes are checked on every call; warn drops the repeats.
            checkProperties(ParseDeclarations(*style), itemPath);
        }
    }
    // Each kind is reported at most once per item, however many such elements it holds.
    if (script) {
        warn("W_CONTENT_SCRIPT_IGNORED " + itemPath);
    }
    if (media) {
        warn("W_CONTENT_MEDIA_IGNORED " + itemPath);
    }
    if (math) {
        warn("W_CONTENT_MATHML_AS_TEXT " + itemPath);
    }
    return out;
}

void BookStyles::checkProperties(const std::vector<CssDeclaration>& declarations,
                                 const std::string& where) {
    for (const CssDeclaration& declaration : declarations) {
        if (!IsKnownProperty(declaration.property)) {
            warn("W_CSS_UNKNOWN_PROPERTY " + declaration.property + " " + where);
        }
    }
}

void BookStyles::warn(const std::string& message) {
    // warned_ keeps every message ever raised, so a message taken by takeWarnings is not queued
    // again.
    if (warned_.insert(message).second) {
        pendingWarnings_.push_back(message);
    }
}

void BookStyles::note(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    warn(message);
}

void BookStyles::readAhead(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& path : paths) {
        if (files_.count(path)) {
            continue;
        }
        std::string text;
        // A sheet that cannot be read is told of when a document links it.
        if (reader_(path, text)) {
            // A sheet that cannot be read is not cached here, so the later addFile reads it again
            // and raises W_CSS_MISSING.
            files_.emplace(path, parse(text, FolderOf(path), path, false));
            readAhead_.insert(path);
        }
    }
}

std::vector<std::string> BookStyles::takeWarnings() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    // Swapping empties the queue, so each warning is handed out once.
    out.swap(pendingWarnings_);
    return out;
}

std::vector<CssFontFace> BookStyles::fontFaces() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CssFontFace> faces;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        // Every sheet parsed so far counts, embedded ones included, in the order they were parsed;
        // each face is copied so its sources can be rewritten.
        for (CssFontFace face : sheets_[i]->fontFaces) {
            std::vector<std::string> sources;
            for (const std::string& source : face.sources) {
                if (source.rfind("data:", 0) == 0) {
                    sources.push_back(source);
                } else if (auto resolved = ResolveReference(sheetFolders_[i], source);
                           resolved && !resolved->path.empty()) {
                    sources.push_back(resolved->path);
                }
            }
            face.sources = std::move(sources);
            // A face left with no usable source is skipped and does not count toward the limit.
            if (!face.sources.empty()) {
                // Reaching a 51st usable face stops the scan, returning the first 50.
                if (faces.size() == kMaxFontFaces) {
                    warn("W_FONT_FACES_TOO_MANY only the first " + std::to_string(kMaxFontFaces) +
                         " @font-face rules are used");
                    return faces;
                }
                faces.push_back(std::move(face));
            }
        }
    }
    return faces;
}

}  // namespace engine
