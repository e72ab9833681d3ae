/*
 * Builds EPUB containers as zip bytes held in memory. PackageDocument turns a Package into the
 * text of its OPF, BuildEpub puts the mimetype, container.xml and that OPF ahead of the package's
 * own files, and BuildZip writes all the entries through libzip into a growable buffer source,
 * which is read back once the archive is closed. BuildBook fills a Package from chapters, giving
 * each one a manifest item and a spine entry with ids c0, c1, and so on. Xhtml and Words make the
 * chapter content.
 */
#include "tests/engine/epub_builder.h"

#include <zip.h>

#include <cctype>
#include <memory>
#include <stdexcept>

namespace enginetest {

std::string BuildZip(const Files& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // A buffer source made from a null pointer and size zero starts empty and grows as the archive
    // is written into it, and ZIP_TRUNCATE opens it as a new, empty archive.
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("cannot create a zip in memory");
    }
    // zip_close would otherwise free the source along with the archive. Keeping it lets its bytes
    // be read after the close, and the zip_source_free below drops this extra reference.
    zip_source_keep(source);
    // The sources read these copies when the archive is closed.
    std::vector<std::unique_ptr<std::string>> copies;
    for (const auto& [name, content] : entries) {
        auto* copy = new std::string(content);
        // With freep 0 the archive neither copies nor frees the buffer, so the unique_ptr in
        // `copies` frees each string after zip_close has read it.
        zip_source_t* data = zip_source_buffer(archive, copy->data(), copy->size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (name == "mimetype") {
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        copies.emplace_back(copy);
    }
    // Only here are the entries compressed and the finished archive written into `source`.
    zip_close(archive);
    zip_stat_t stat;
    // The stat gives the size of the whole written archive, and the read after opening starts from
    // its first byte.
    zip_source_stat(source, &stat);
    std::string bytes(stat.size, '\0');
    zip_source_open(source);
    zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    zip_source_free(source);
    zip_error_fini(&error);
    return bytes;
}

std::string Xhtml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head>"
           "<body>" +
           body + "</body></html>";
}

namespace {

// An empty value leaves the attribute out. For example, ("fallback", "") gives "" and ("version",
// "3.0") gives ` version="3.0"`. The value is written as it is.
std::string Attribute(const char* name, const std::string& value) {
    return value.empty() ? std::string() : std::string(" ") + name + "=\"" + value + "\"";
}

// An href naming the path, which is relative to the package document.
std::string HrefOf(const std::string& relativePath) {
    // Percent-encodes every byte other than an ASCII letter or digit, '/', '.', '_' or '-'. A
    // space becomes "%20", and a UTF-8 byte 0xC3 becomes "%C3".
    static const char kHex[] = "0123456789ABCDEF";
    std::string href;
    for (char c : relativePath) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' ||
            c == '-') {
            href += c;
        } else {
            href += '%';
            href += kHex[static_cast<unsigned char>(c) >> 4];
            // `& 15` keeps the low four bits even when char is signed and the byte is negative, so
            // the index stays within 0 to 15.
            href += kHex[c & 15];
        }
    }
    return href;
}

}  // namespace

std::string ContainerXml() {
    return "<?xml version=\"1.0\"?><container version=\"1.0\" "
           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
           "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
           "</rootfiles></container>";
}

std::string PackageDocument(const Package& package) {
    // The version and unique-identifier attributes are dropped when empty, and `metadata` goes in
    // as it stands.
    std::string opf = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"" +
                      Attribute("version", package.version) +
                      Attribute("unique-identifier", package.uniqueIdentifier) + ">" +
                      package.metadata + "<manifest>";
    for (const ManifestItem& item : package.manifest) {
        // id, href and media-type are written even when empty, while fallback and properties
        // appear only when set.
        opf += "<item id=\"" + item.id + "\" href=\"" + item.href + "\" media-type=\"" +
               item.mediaType + "\"" + Attribute("fallback", item.fallback) +
               Attribute("properties", item.properties) + "/>";
    }
    opf += "</manifest><spine" +
           Attribute("page-progression-direction", package.pageProgressionDirection) + ">";
    for (const SpineItem& item : package.spine) {
        // linear is written only as "no"; the default, true, leaves the attribute off.
        opf += "<itemref idref=\"" + item.idref + "\"" + (item.linear ? "" : " linear=\"no\"") +
               Attribute("properties", item.properties) + "/>";
    }
    return opf + "</spine></package>";
}

std::string BuildEpub(const Package& package) {
    // The mimetype entry comes first, and BuildZip stores it uncompressed.
    Files entries = {{"mimetype", "application/epub+zip"},
                     {"META-INF/container.xml", ContainerXml()},
                     {"OEBPS/content.opf", PackageDocument(package)}};
    entries.insert(entries.end(), package.files.begin(), package.files.end());
    return BuildZip(entries);
}

std::string BuildBook(const std::vector<Chapter>& chapters, const Files& extra) {
    Package package;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        // The href strips the leading "OEBPS/" and then percent-encodes the rest, so "OEBPS/c
        // 1.xhtml" becomes "c%201.xhtml". A path shorter than six bytes makes substr throw
        // std::out_of_range.
        const std::string id = "c" + std::to_string(i);
        package.manifest.push_back({id,
                                    HrefOf(chapters[i].path.substr(std::string("OEBPS/").size())),
                                    "application/xhtml+xml"});
        package.spine.push_back({id});
        package.files.emplace_back(chapters[i].path, Xhtml(chapters[i].body));
    }
    package.files.insert(package.files.end(), extra.begin(), extra.end());
    return BuildEpub(package);
}

// Words(3, "w") gives "w1 w2 w3", and a count of zero or less gives an empty string.
std::string Words(int words, const std::string& prefix) {
    std::string text;
    for (int i = 1; i <= words; ++i) {
        text += (i > 1 ? " " : "") + prefix + std::to_string(i);
    }
    return text;
}

}  // namespace enginetest
