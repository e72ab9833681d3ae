#pragma once

// Base of every event-driven XML reader (product lists, locker payloads, SyncML replies). Keeps
// the path of the open elements as text, collects the character data of the current element and
// passes the events of a sub-tree on to a child reader, so that one reader class serves inside
// another.
//
// Protocol of a subclass. Element start: pushPath first; when a child is set, pass the start to
// it (forwardStart) and stop; otherwise test the path with pathIs: at a sub-tree that another
// reader handles, set a new reader as the child (it never sees the element it was created at);
// at the reader's own record element, reset the collected values. Element end: test the reader's
// own paths first and read text() there; at the end of a child's sub-tree take the child's
// results and clear it (takeChild); at any other path pass the end to the child; popPath last.
//
// A reader serves one document. It owns its child. libxml2 runs in its SAX1 mode without entity
// substitution and without network access.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "store/column_map.h"

class SaxReader {
public:
    // A null-terminated list of alternating attribute names and values, or null.
    using AttributeList = const char* const*;

    // The push form: fed from memory by parseString or parseBuffer, or used as a child.
    SaxReader();
    // The file form: parseFile reads the whole file.
    explicit SaxReader(std::string fileName);
    virtual ~SaxReader();
    SaxReader(const SaxReader&) = delete;
    SaxReader& operator=(const SaxReader&) = delete;

    // Adds each attribute that the map does not hold yet (the first value wins). An ampersand
    // reaches SAX1 attribute values as "&#38;"; it is decoded once here.
    virtual void attributes(ColumnMap& map, AttributeList list);
    // Appends "/" and the name to the path; clears the text.
    virtual void pushPath(std::string_view name);
    // Cuts the path at its last "/"; clears the text.
    virtual void popPath();
    // The whole path equals the literal, ASCII letters compared without case.
    virtual bool pathIs(std::string_view literal) const;

    // Parses the named file in one call; false only when it cannot be read at all. Errors in the
    // document show in hasError.
    virtual bool parseFile();
    // One more chunk of the document, of any length (the end of input is never signalled);
    // libxml2's result, 0 while no error has occurred. libxml2 is fed in small pieces, so a
    // reader holds no second copy of a long document.
    virtual int parseString(const std::string& text);
    virtual int parseBuffer(const char* bytes, size_t length);

    virtual void startElement(const char* name, AttributeList attributes) = 0;
    virtual void endElement(const char* name) = 0;
    // Passes the bytes to the child when there is one, else appends them to the text.
    virtual void characters(const char* bytes, int length);
    // Any error that libxml2 reports; the message is not kept.
    virtual void onError();
    bool hasError() const { return error_; }

    const std::string& path() const { return path_; }
    const std::string& text() const { return text_; }

protected:
    SaxReader* child() const { return child_.get(); }
    void setChild(std::unique_ptr<SaxReader> child) { child_ = std::move(child); }
    std::unique_ptr<SaxReader> takeChild() { return std::move(child_); }
    // Pass an event to the child; false when there is none.
    bool forwardStart(const char* name, AttributeList attributes);
    bool forwardEnd(const char* name);

private:
    static void saxStartElement(void* reader, const unsigned char* name,
                                const unsigned char** attributes);
    static void saxEndElement(void* reader, const unsigned char* name);
    static void saxCharacters(void* reader, const unsigned char* bytes, int length);
    static void saxError(void* reader, const char* message, ...);
    static void saxWarning(void* reader, const char* message, ...);
    static void fillHandler(void* handler);
    // Makes the push parser context, once; a failure shows as a missing context.
    void createContext();

    std::string path_;
    std::string text_;
    void* context_ = nullptr;      // the push parser context, owned
    bool contextPending_ = false;  // a push-form reader that has not been fed yet
    std::unique_ptr<SaxReader> child_;
    std::string fileName_;
    bool error_ = false;
};
