#include "sync/sax_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#include "foundation/conversions.h"

namespace {

xmlParserCtxtPtr Context(void* context) {
    return static_cast<xmlParserCtxtPtr>(context);
}

// SAX1 delivers "&" in an attribute value as the character reference "&#38;" (it substitutes
// no entities); one left-to-right pass turns each back into "&", so "&#38;#38;" (the value
// "&#38;" as written with an escaped ampersand) stays "&#38;".
std::string DecodeAmpersands(std::string_view value) {
    constexpr std::string_view kReference = "&#38;";
    std::string decoded;
    decoded.reserve(value.size());
    size_t pos = 0;
    while (pos < value.size()) {
        const size_t found = value.find(kReference, pos);
        if (found == std::string_view::npos) {
            decoded.append(value.substr(pos));
            break;
        }
        decoded.append(value.substr(pos, found - pos));
        decoded += '&';
        pos = found + kReference.size();
    }
    return decoded;
}

}  // namespace

// The push parser context is made on the first chunk: most push-form readers serve as children
// and are never fed, and a reply makes several of them for every item.
SaxReader::SaxReader() : contextPending_(true) {}

SaxReader::SaxReader(std::string fileName) : fileName_(std::move(fileName)) {}

void SaxReader::createContext() {
    contextPending_ = false;
    xmlSAXHandler handler;
    fillHandler(&handler);
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
    if (context) {
        // Replies come from the network: nothing they name is ever fetched.
        xmlCtxtUseOptions(context, XML_PARSE_NONET);
    }
    context_ = context;
}

SaxReader::~SaxReader() {
    xmlParserCtxtPtr context = Context(context_);
    if (!context) {
        return;
    }
    // A document type with entity declarations makes libxml2 keep them in a document of its
    // own, which is the caller's to free, as the whole-file parse does.
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    xmlFreeParserCtxt(context);
}

void SaxReader::fillHandler(void* target) {
    auto* handler = static_cast<xmlSAXHandler*>(target);
    std::memset(handler, 0, sizeof(xmlSAXHandler));
    // A SAX1 table: with the SAX2 marker this libxml2 calls only the namespace-aware
    // callbacks, and no element event would ever arrive.
    handler->initialized = 0;
    handler->startElement = &SaxReader::saxStartElement;
    handler->endElement = &SaxReader::saxEndElement;
    handler->characters = &SaxReader::saxCharacters;
    handler->error = &SaxReader::saxError;
    handler->fatalError = &SaxReader::saxError;
    // Warnings would otherwise go to standard error.
    handler->warning = &SaxReader::saxWarning;
}

void SaxReader::attributes(ColumnMap& map, AttributeList list) {
    if (!list) {
        return;
    }
    for (size_t i = 0; list[i]; i += 2) {
        const char* value = list[i + 1] ? list[i + 1] : "";
        map.try_emplace(list[i], DecodeAmpersands(value));
    }
}

void SaxReader::pushPath(std::string_view name) {
    path_ += '/';
    path_ += name;
    text_.clear();
}

void SaxReader::popPath() {
    const size_t slash = path_.rfind('/');
    if (slash != std::string::npos) {
        path_.erase(slash);
    }
    text_.clear();
}

bool SaxReader::pathIs(std::string_view literal) const {
    return EqualsNoCase(path_, literal);
}

bool SaxReader::parseFile() {
    xmlSAXHandler handler;
    fillHandler(&handler);
    const int result = xmlSAXUserParseFile(&handler, this, fileName_.c_str());
    if (result == -1) {
        return false;
    }
    // The result tells of errors even when a process-wide error handler took the callback.
    if (result != 0) {
        onError();
    }
    return true;
}

int SaxReader::parseString(const std::string& text) {
    return parseBuffer(text.data(), text.size());
}

int SaxReader::parseBuffer(const char* bytes, size_t length) {
    if (contextPending_) {
        createContext();
    }
    if (!context_) {
        return XML_ERR_INTERNAL_ERROR;
    }
    // libxml2 refuses a chunk over ten million bytes (a large library's slow reply is longer)
    // and copies every chunk into a buffer of its own: small pieces keep that copy small.
    constexpr size_t kPiece = 64 * 1024;
    int result = 0;
    do {
        const size_t piece = length < kPiece ? length : kPiece;
        result = xmlParseChunk(Context(context_), bytes, static_cast<int>(piece), 0);
        bytes += piece;
        length -= piece;
    } while (length > 0 && result == 0);
    if (result != 0 || !Context(context_)->wellFormed) {
        onError();
    }
    return result;
}

void SaxReader::characters(const char* bytes, int length) {
    if (child_) {
        child_->characters(bytes, length);
        return;
    }
    text_.append(bytes, static_cast<size_t>(length));
}

void SaxReader::onError() {
    error_ = true;
}

bool SaxReader::forwardStart(const char* name, AttributeList attributes) {
    if (!child_) {
        return false;
    }
    child_->startElement(name, attributes);
    return true;
}

bool SaxReader::forwardEnd(const char* name) {
    if (!child_) {
        return false;
    }
    child_->endElement(name);
    return true;
}

void SaxReader::saxStartElement(void* reader, const unsigned char* name,
                                const unsigned char** attributes) {
    static_cast<SaxReader*>(reader)->startElement(reinterpret_cast<const char*>(name),
                                                  reinterpret_cast<AttributeList>(attributes));
}

void SaxReader::saxEndElement(void* reader, const unsigned char* name) {
    static_cast<SaxReader*>(reader)->endElement(reinterpret_cast<const char*>(name));
}

void SaxReader::saxCharacters(void* reader, const unsigned char* bytes, int length) {
    static_cast<SaxReader*>(reader)->characters(reinterpret_cast<const char*>(bytes), length);
}

void SaxReader::saxError(void* reader, const char*, ...) {
    static_cast<SaxReader*>(reader)->onError();
}

void SaxReader::saxWarning(void*, const char*, ...) {}
