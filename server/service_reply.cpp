/*
 * Reads the small XML replies of the account and delivery services in memory with libxml2's
 * streaming text reader. OpenReader wraps a body in an owning reader, and the two public functions
 * walk its nodes one at a time, using helpers that match start tags, copy attributes and trim
 * text. checkSignInReply reads the whole body, so a malformed tail still refuses the sign-in,
 * while parseErrorResponse stops at the first response element.
 */
#include "server/service_reply.h"

#include <libxml/xmlreader.h>

#include <climits>
#include <memory>

#include "server/service_results.h"

namespace {

// No error or warning reports, no blank nodes, CDATA as text, and nothing from the network.
constexpr int kReaderOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS |
                               XML_PARSE_NOCDATA | XML_PARSE_NONET;

using Reader = std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)>;

Reader OpenReader(std::string_view text) {
    // xmlReaderForMemory takes an int size, so a body longer than INT_MAX gives a null reader,
    // which callers treat like one libxml could not create.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return Reader(nullptr, &xmlFreeTextReader);
    }
    return Reader(xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                     kReaderOptions),
                  &xmlFreeTextReader);
}

bool IsElementNamed(xmlTextReaderPtr reader, const char* name) {
    const xmlChar* nodeName = xmlTextReaderConstName(reader);
    // Only a start tag matches, since the closing tag of the same element has another node type.
    return xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT && nodeName != nullptr &&
           xmlStrcmp(nodeName, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string Attribute(xmlTextReaderPtr reader, const char* name) {
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return "";
    }
    // libxml allocates the attribute string, so it is copied into a std::string and then freed.
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // For example, a space, 1 and a newline give "1", and text made only of blanks gives an empty
    // view.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

bool checkSignInReply(std::string_view reply) {
    Reader reader = OpenReader(reply);
    if (!reader) {
        return true;
    }
    bool accepted = false;
    int status = 0;
    // A result of true means refusal. A read status of -1 (a parse error) ends the loop and
    // refuses even after a data element was accepted, and only a status of 0 counts as a complete
    // read.
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        if (IsElementNamed(reader.get(), "error")) {
            return true;
        }
        if (!accepted && IsElementNamed(reader.get(), "data") &&
            xmlTextReaderHasAttributes(reader.get()) == 1 &&
            !xmlTextReaderIsEmptyElement(reader.get())) {
            // The node after the data start tag must be its text, so a child element there leaves
            // accepted false.
            if (xmlTextReaderRead(reader.get()) != 1) {
                return true;
            }
            const xmlChar* value = xmlTextReaderConstValue(reader.get());
            accepted = xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_TEXT &&
                       value != nullptr && Trimmed(reinterpret_cast<const char*>(value)) == "1";
        }
    }
    // Reading to the end makes sure the whole reply was a well-formed document.
    return status != 0 || !accepted;
}

ResultCode parseErrorResponse(std::string_view reply, std::string& code, std::string& message,
                              std::string& detailcode) {
    code.clear();
    message.clear();
    detailcode.clear();
    Reader reader = OpenReader(reply);
    if (!reader) {
        return RC_XML_READER_FAILED;
    }
    // Only the first response element is looked at. Any other type leaves the outputs empty, and a
    // body with no such element, or one that fails to parse later, still gives RC_OK with empty
    // outputs.
    while (xmlTextReaderRead(reader.get()) == 1) {
        if (!IsElementNamed(reader.get(), "response")) {
            continue;
        }
        if (Attribute(reader.get(), "type") == "error") {
            code = Attribute(reader.get(), "code");
            message = Attribute(reader.get(), "message");
            detailcode = Attribute(reader.get(), "detailcode");
        }
        break;
    }
    return RC_OK;
}
