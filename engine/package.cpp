#include "engine/package.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/ascii_case.h"
#include "engine/font_obfuscation.h"
#include "engine/image_size.h"
#include "engine/text_direction.h"
#include "engine/url_text.h"

namespace engine {

namespace {

constexpr std::uint64_t kMaxEntrySize = 256u << 20;

struct XmlDocument {
    explicit XmlDocument(const std::string& text)
        : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
    ~XmlDocument() { xmlFreeDoc(doc); }
    xmlDocPtr doc;
};

std::string LocalName(xmlNodePtr node) {
    return reinterpret_cast<const char*>(node->name);
}

std::string Attribute(xmlNodePtr node, const char* name) {
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        if (std::strcmp(reinterpret_cast<const char*>(attr->name), name) == 0) {
            xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
            std::string text = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            return text;
        }
    }
    return "";
}

template <typename Visit>
void ForEachElement(xmlNodePtr node, const Visit& visit) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            ForEachElement(node->children, visit);
        }
    }
}

bool IsContentType(const std::string& type) {
    return type == "application/xhtml+xml" || type == "text/html" ||
           type == "application/x-dtbook+xml" || type == "image/svg+xml";
}

bool IsPictureType(const std::string& type) {
    return type == "image/png" || type == "image/jpeg" || type == "image/gif" ||
           type == "image/webp";
}

}  // namespace

// An entry as stored, before any obfuscation is undone.
bool Package::readStored(const std::string& path, std::string& out, std::uint64_t limit) const {
    out.clear();
    const ZipArchive::Entry* entry = archive_->find(path);
    if (!entry || entry->size > kMaxEntrySize) {
        return false;
    }
    // Deflate expands at most about 1032 to 1 and a stored entry not at all: a forged directory
    // claiming more is refused before that size is allocated.
    const std::uint64_t packed = std::min(entry->packedSize, kMaxEntrySize);
    const std::uint64_t most = entry->method == ZipArchive::kStored ? packed : packed * 1032 + 64;
    if (entry->size > most || !archive_->read(*entry, out, limit)) {
        return false;
    }
    inflated_ += out.size();
    return true;
}

bool Package::readEntryStart(const std::string& path, std::size_t limit, std::string& out) const {
    if (obfuscated_.count(path)) {
        // Obfuscation is undone over the whole entry.
        return readEntry(path, out);
    }
    return readStored(path, out, limit);
}

bool Package::readEntry(const std::string& path, std::string& out) const {
    if (!readStored(path, out)) {
        return false;
    }
    auto obfuscated = obfuscated_.find(path);
    if (obfuscated != obfuscated_.end()) {
        const std::string& key =
            obfuscated->second == kAdobeObfuscation ? adobeIdentifier_ : uniqueIdentifier_;
        if (!Deobfuscate(out, obfuscated->second, key)) {
            out.clear();
            return false;  // no key: the font cannot be read
        }
    }
    return true;
}

bool Package::hasEntry(const std::string& path) const {
    return archive_->find(path) != nullptr;
}

bool Package::isReadablePicture(const std::string& path) const {
    // A JPEG's size may follow its metadata segments: the whole file when the start has none.
    constexpr std::size_t kHeaderBytes = 64u << 10;
    std::string bytes;
    if (!readEntryStart(path, kHeaderBytes, bytes)) {
        return false;
    }
    if (ImageSizeFromHeader(bytes)) {
        return true;
    }
    return bytes.size() >= kHeaderBytes && readEntry(path, bytes) &&
           ImageSizeFromHeader(bytes).has_value();
}

std::uint64_t Package::entrySize(const std::string& path) const {
    const ZipArchive::Entry* entry = archive_->find(path);
    return entry ? entry->size : 0;
}

std::unique_ptr<Package> Package::Open(StreamBytes bytes, std::string& error) {
    std::unique_ptr<Package> package(new Package());
    package->bytes_ = std::move(bytes);
    package->archive_ = ZipArchive::Open(package->bytes_.view());
    if (!package->archive_) {
        error = "E_ADEPT_CORRUPT_ZIP the book is not a readable zip container";
        return nullptr;
    }

    std::string text;
    if (!package->readStored("META-INF/container.xml", text)) {
        error = "E_ADEPT_NO_CONTAINER META-INF/container.xml is missing";
        return nullptr;
    }
    {
        XmlDocument container(text);
        if (!container.doc) {
            error = "E_ADEPT_BAD_CONTAINER META-INF/container.xml is not well-formed";
            return nullptr;
        }
        std::string fallback;
        ForEachElement(xmlDocGetRootElement(container.doc), [&](xmlNodePtr node) {
            if (LocalName(node) != "rootfile" || !package->packagePath_.empty()) {
                return;
            }
            std::string type = Attribute(node, "media-type");
            std::string fullPath = Attribute(node, "full-path");
            if (type == "application/oebps-package+xml") {
                package->packagePath_ = fullPath;
            } else if (fallback.empty()) {
                fallback = fullPath;
            }
        });
        if (package->packagePath_.empty()) {
            package->packagePath_ = fallback;
        }
    }
    auto packagePath = ResolveReference("", package->packagePath_);
    if (!packagePath || packagePath->path.empty() ||
        !package->readStored(packagePath->path, text)) {
        error = "E_ADEPT_NO_PACKAGE the package document is missing";
        return nullptr;
    }
    package->packagePath_ = packagePath->path;

    std::string encryption;
    if (package->readStored("META-INF/encryption.xml", encryption)) {
        XmlDocument doc(encryption);
        bool encrypted = !doc.doc;
        if (doc.doc) {
            // Each EncryptedData names its method and the entry it applies to (relative to the
            // container's root).
            xmlNodePtr root = xmlDocGetRootElement(doc.doc);
            for (xmlNodePtr data = root ? root->children : nullptr; data; data = data->next) {
                if (data->type != XML_ELEMENT_NODE || LocalName(data) != "EncryptedData") {
                    continue;
                }
                std::string algorithm, uri;
                ForEachElement(data->children, [&](xmlNodePtr node) {
                    if (LocalName(node) == "EncryptionMethod") {
                        algorithm = Attribute(node, "Algorithm");
                    } else if (LocalName(node) == "CipherReference") {
                        uri = Attribute(node, "URI");
                    }
                });
                auto resolved = ResolveReference("", uri);
                if (!IsFontObfuscation(algorithm)) {
                    encrypted = true;
                } else if (resolved && !resolved->path.empty()) {
                    package->obfuscated_[resolved->path] = algorithm;
                }
            }
            ForEachElement(xmlDocGetRootElement(doc.doc), [&](xmlNodePtr node) {
                if (LocalName(node) == "EncryptionMethod" &&
                    !IsFontObfuscation(Attribute(node, "Algorithm"))) {
                    encrypted = true;
                }
            });
        }
        if (encrypted) {
            error = "E_ADEPT_ENCRYPTED the book's content is encrypted";
            return nullptr;
        }
    }

    XmlDocument opf(text);
    if (!opf.doc) {
        error = "E_ADEPT_BAD_PACKAGE the package document is not well-formed";
        return nullptr;
    }
    std::string folder = FolderOf(package->packagePath_);
    struct Manifest {
        std::string path;
        std::string type;
        std::string fallback;  // the id of the item to show where this one cannot be
    };
    std::map<std::string, Manifest> manifest;
    std::vector<std::string> spineIds;
    std::string language, progression;
    std::string uniqueId = Attribute(xmlDocGetRootElement(opf.doc), "unique-identifier");
    ForEachElement(xmlDocGetRootElement(opf.doc), [&](xmlNodePtr node) {
        std::string name = LocalName(node);
        if (name == "identifier") {
            xmlChar* value = xmlNodeGetContent(node);
            std::string text = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            if (!uniqueId.empty() && Attribute(node, "id") == uniqueId &&
                package->uniqueIdentifier_.empty()) {
                package->uniqueIdentifier_ = text;
            }
            // Adobe's scheme keys on the book's UUID: the unique identifier when it is one,
            // else the first identifier that is.
            if (UuidBytes(text) && (package->adobeIdentifier_.empty() ||
                                    (!uniqueId.empty() && Attribute(node, "id") == uniqueId))) {
                package->adobeIdentifier_ = text;
            }
        } else if (name == "item") {
            auto resolved = ResolveReference(folder, Attribute(node, "href"));
            if (resolved && !resolved->path.empty()) {
                manifest[Attribute(node, "id")] = {resolved->path, Attribute(node, "media-type"),
                                                   Attribute(node, "fallback")};
                if (AsciiLower(Attribute(node, "media-type")) == "text/css") {
                    package->styleSheets_.push_back(resolved->path);
                }
            }
        } else if (name == "itemref") {
            spineIds.push_back(Attribute(node, "idref"));
        } else if (name == "spine") {
            progression = Attribute(node, "page-progression-direction");
        } else if (name == "language" && language.empty()) {
            xmlChar* value = xmlNodeGetContent(node);
            language = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
        }
    });
    // A spine names each item once: one named again (a book naming one chapter 100,000 times
    // took seconds and left as many layouts on disk) is read where it was first named.
    std::set<std::string> named, repeated;
    for (const std::string& id : spineIds) {
        auto it = manifest.find(id);
        if (it == manifest.end()) {
            continue;
        }
        if (!named.insert(id).second) {
            repeated.insert(it->second.path);
            continue;
        }
        SpineItem item;
        item.path = it->second.path;
        item.mediaType = it->second.type;
        // An item the engine cannot show names the one to show in its place: the chain is
        // followed to the first content document or readable picture there is (a chain that
        // loops ends). A picture is shown as a page of its own, not as its description.
        std::set<std::string> seen{id};
        for (auto link = it;;) {
            const bool picture =
                IsPictureType(link->second.type) && package->isReadablePicture(link->second.path);
            if (picture ||
                (IsContentType(link->second.type) && package->hasEntry(link->second.path))) {
                item.path = link->second.path;
                item.mediaType = link->second.type;
                item.isContent = true;
                item.isPicture = picture;
                break;
            }
            link = manifest.find(link->second.fallback);
            if (link == manifest.end() || !seen.insert(link->first).second) {
                break;
            }
        }
        package->spine_.push_back(std::move(item));
    }
    package->repeatedSpineItems_.assign(repeated.begin(), repeated.end());
    package->rightToLeft_ =
        progression == "rtl" || (progression != "ltr" && IsRightToLeftLanguage(language));
    bool anyContent = false;
    for (const SpineItem& item : package->spine_) {
        anyContent = anyContent || item.isContent;
    }
    if (!anyContent) {
        error = "E_ADEPT_NO_CONTENT the spine names no content document";
        return nullptr;
    }
    return package;
}

}  // namespace engine
