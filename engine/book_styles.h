#pragma once

// The book's own style sheets: the files its content documents link (with their @imports) and
// the sheets they embed, each file read and parsed once per book, from any layout thread. Also
// notes what the engine leaves out of a content document (scripts, audio and video, MathML
// layout, properties it does not know), as warnings for the document's error list.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/css.h"
#include "engine/dom.h"

namespace engine {

class BookStyles {
public:
    // Reads a container entry by path; false when missing.
    using EntryReader = std::function<bool(const std::string& path, std::string& out)>;
    explicit BookStyles(EntryReader reader);

    // The book's sheets for a content document in cascade order (imports before the sheets
    // importing them, then document order). The pointers live as long as this object.
    std::vector<const StyleSheet*> sheetsFor(const std::string& itemPath, const Dom& dom);

    // Warnings not handed out before, each once per book.
    std::vector<std::string> takeWarnings();
    // The @font-face rules of every sheet read so far, their sources resolved to container
    // paths (data URLs kept as they are); references leaving the container are dropped.
    // Only the first kMaxFontFaces are kept (a warning says when there were more): each one
    // costs a registration with the font stack, which every later font lookup searches.
    std::vector<CssFontFace> fontFaces();
    // Ten times the most a book we know declares (5).
    static constexpr std::size_t kMaxFontFaces = 50;
    // Reads these sheets (the manifest's) for their @font-face rules ahead of the documents
    // that link them, so that every face the book declares is known before its first layout.
    // What else they say is checked when a document links them.
    void readAhead(const std::vector<std::string>& paths);
    // Adds a warning of the book's own (each once per book).
    void note(const std::string& message);

private:
    void addFile(const std::string& path, int depth, std::set<std::string>& seen,
                 std::vector<const StyleSheet*>& out);
    const StyleSheet* parse(const std::string& text, const std::string& folder,
                            const std::string& where, bool check = true);
    void checkProperties(const std::vector<CssDeclaration>& declarations, const std::string& where);
    void warn(const std::string& message);

    EntryReader reader_;
    mutable std::mutex mutex_;
    std::map<std::string, const StyleSheet*> files_;  // null for files that cannot be read
    std::set<std::string> readAhead_;                 // files read but not checked yet
    std::vector<std::unique_ptr<StyleSheet>> sheets_;
    std::vector<std::string> sheetFolders_;  // of each sheet in sheets_, for its references
    std::set<std::string> warned_;
    std::vector<std::string> pendingWarnings_;
};

}  // namespace engine
