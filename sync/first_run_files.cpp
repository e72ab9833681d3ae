/*
 * Copies the shipped first-run list and the books it names into a new data home. A data home
 * counts as new when it has no library database, and the copy goes ahead only when the install
 * folder has a list. The list is parsed for each product's EAN, the matching epub files are copied
 * first, and the list last.
 */
#include "sync/first_run_files.h"

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "sync/product_list_reader.h"

namespace FirstRunFiles {
namespace {

// Reads the whole source into memory and writes it in one atomic step. The result is false when
// either the read or the write fails.
bool CopyFile(const std::string& from, const std::string& to) {
    std::string contents;
    return platform::ReadWholeFile(from, contents) && platform::WriteFileAtomically(to, contents);
}

}  // namespace

std::string ListPath(const std::string& dataHome) {
    return platform::JoinPath(platform::JoinPath(dataHome, kBooksFolder), kListName);
}

bool InstallForNewDataHome(const std::string& installFolder, const std::string& dataHome) {
    const std::string list = platform::JoinPath(installFolder, kListName);
    if (platform::FileExists(platform::JoinPath(dataHome, kDatabaseName)) ||
        !platform::FileExists(list)) {
        return false;
    }
    const std::string books = platform::JoinPath(dataHome, kBooksFolder);
    if (!platform::CreatePrivateFolder(books)) {
        return false;
    }
    // The books first: once the list is there, the import may list them.
    ProductListReader reader(list);
    reader.parseFile();
    // A list that does not parse gives no products, yet the list itself is still copied below.
    if (const std::unique_ptr<ProductList> products = reader.takeProductList()) {
        for (const std::unique_ptr<Product>& product : products->products) {
            // For example, an EAN of 123 names the file 123.epub.
            const std::string name = product->ean() + ".epub";
            const std::string source = platform::JoinPath(installFolder, name);
            if (platform::IsSafeFileName(name) && platform::FileExists(source)) {
                // A book that fails to copy is skipped; only the copy of the list decides the
                // result.
                CopyFile(source, platform::JoinPath(books, name));
            }
        }
    }
    return CopyFile(list, ListPath(dataHome));
}

}  // namespace FirstRunFiles
