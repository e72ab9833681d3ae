#include "tests/engine/epub_builder.h"

#include <zip.h>

#include <cctype>
#include <memory>
#include <stdexcept>

namespace enginetest {

std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("cannot create a zip in memory");
    }
    zip_source_keep(source);
    // The sources read these copies when the archive is closed.
    std::vector<std::unique_ptr<std::string>> copies;
    for (const auto& [name, content] : entries) {
        auto* copy = new std::string(content);
        zip_source_t* data = zip_source_buffer(archive, copy->data(), copy->size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (name == "mimetype") {
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        copies.emplace_back(copy);
    }
    zip_close(archive);
    zip_stat_t stat;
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

std::string BuildBook(const std::vector<Chapter>& chapters,
                      const std::vector<std::pair<std::string, std::string>>& extra) {
    std::string manifest, spine;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        std::string href;
        for (char c : chapters[i].path.substr(std::string("OEBPS/").size())) {
            static const char kHex[] = "0123456789ABCDEF";
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' ||
                c == '-') {
                href += c;
            } else {
                href += '%';
                href += kHex[static_cast<unsigned char>(c) >> 4];
                href += kHex[c & 15];
            }
        }
        std::string id = "c" + std::to_string(i);
        manifest +=
            "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
    }
    std::string opf =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
        "<metadata/><manifest>" +
        manifest + "</manifest><spine>" + spine + "</spine></package>";
    std::vector<std::pair<std::string, std::string>> entries = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
         "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>"},
        {"OEBPS/content.opf", opf}};
    for (const Chapter& chapter : chapters) {
        entries.emplace_back(chapter.path, Xhtml(chapter.body));
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return BuildZip(entries);
}

std::string Words(int words, const std::string& prefix) {
    std::string text;
    for (int i = 1; i <= words; ++i) {
        text += (i > 1 ? " " : "") + prefix + std::to_string(i);
    }
    return text;
}

}  // namespace enginetest
