#include "tests/server/standin_services.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/inet/inet.h"
#include "platform/registry/registry.h"
#include "server/service_endpoints.h"

namespace tqtest {

namespace {

std::mutex g_mutex;
// Keyed by delivery id: a repeated id replaces its entry, and std::map keeps the manifest's items
// in id order.
std::map<std::string, std::pair<std::string, std::string>> g_books;  // delid -> (ean, file)

// A function-local static, made on first use; SharedStandin calls it before its own static is
// complete, so the folder is made first and outlives the process.
TempFolder& Library() {
    static TempFolder library;
    return library;
}

void WriteManifest() {
    // Builds, for one book, {"items": [{"delid": "10", "ean": "9780000000010", "file":
    // "book-10.bin"}]}; items after the first are preceded by ", ".
    std::string json = "{\"items\": [";
    bool first = true;
    for (const auto& [delid, book] : g_books) {
        json += first ? "" : ", ";
        json += "{\"delid\": \"" + delid + "\", \"ean\": \"" + book.first + "\", \"file\": \"" +
                book.second + "\"}";
        first = false;
    }
    json += "]}";
    platform::WriteFileAtomically(Library().file("library.json"), json);
}

// Appends value little-endian in `bytes` bytes: PutLe(s, 0x1234, 2) adds 0x34 then 0x12, and any
// higher bytes are dropped.
void PutLe(std::string& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

standin::StandinProcess& SharedStandin() {
    // Destroyed at exit before the library folder, which was made first.
    static standin::StandinProcess standin([] {
        // The lambda runs once, during the static's initialization, so library.json exists before
        // the process is started with the folder's path.
        std::lock_guard<std::mutex> lock(g_mutex);
        WriteManifest();
        return std::vector<std::string>{"--library", Library().path()};
    }());
    return standin;
}

void AddLibraryBook(const std::string& deliveryId, const std::string& ean,
                    const std::string& contents) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The file name comes from the delivery id, "10" giving "book-10.bin"; the book is written
    // before the manifest names it.
    const std::string file = "book-" + deliveryId + ".bin";
    platform::WriteFileAtomically(Library().file(file), contents);
    g_books[deliveryId] = {ean, file};
    WriteManifest();
}

void AddLibraryBookFile(const std::string& deliveryId, const std::string& ean,
                        const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The stand-in joins the library folder with the name, which keeps an absolute path whole.
    g_books[deliveryId] = {ean, path};
    WriteManifest();
}

StandinDataHome::StandinDataHome(const std::string& home) {
    char cwd[4096];
    // If getcwd fails the destructor returns to "/" instead.
    previousDirectory_ = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    if (!SharedStandin().ok()) {
        return;
    }
    platform::SetDataHome(home);
    if (!platform::EnterDataHome()) {
        return;
    }
    PointServicesAtStandin();
    // The stand-in on loopback counts as a desktop pass-through connection.
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Connections\\Desktop", L"Count", 1);
    ok_ = true;
}

StandinDataHome::~StandinDataHome() {
    SharedStandin().Command("clear");
    // The chdir result is only kept to be ignored; a failure leaves the working directory where
    // the test left it.
    [[maybe_unused]] const int changed = ::chdir(previousDirectory_.c_str());
    platform::SetDataHome("");
}

void PointServicesAtStandin() {
    standin::StandinProcess& standin = SharedStandin();
    const std::pair<const wchar_t*, std::string> urls[] = {
        {L"AccountServiceUrl", standin.HttpsUrl("/services/service.aspx")},
        {L"DeliveryServiceUrl", standin.HttpsUrl("/EDS/EDSDeliverItem.aspx")},
        {L"SyncServiceUrl", standin.HttpsUrl("/sync/001/Default.aspx")}};
    for (const auto& [name, url] : urls) {
        RegistrySetString(HKEY_CURRENT_USER, kServiceSettingsKey, name,
                          platform::Utf8ToWide(url).c_str());
    }
    platform::SetInternetCaFile(standin.caFile());
    // Cookies are cleared so no session from an earlier test follows the new settings.
    platform::InternetClearCookies();
}

std::string TinyZip(const std::string& name, const std::string& contents) {
    // A local header, the data stored as it is, a central directory entry and its end record.
    std::string zip = "PK\x03\x04";
    PutLe(zip, 10, 2);  // version needed
    PutLe(zip, 0, 2);   // flags
    PutLe(zip, 0, 2);   // stored
    PutLe(zip, 0, 4);   // time and date
    PutLe(zip, 0, 4);   // crc (not checked by the tests that use this)
    PutLe(zip, static_cast<unsigned>(contents.size()), 4);
    PutLe(zip, static_cast<unsigned>(contents.size()), 4);
    PutLe(zip, static_cast<unsigned>(name.size()), 2);
    PutLe(zip, 0, 2);
    zip += name + contents;
    // The local header sits at offset 0, so the directory entry's local-header offset (its last
    // four-byte field) stays 0 while the end record points here.
    const unsigned directoryOffset = static_cast<unsigned>(zip.size());
    std::string directory = "PK\x01\x02";
    PutLe(directory, 20, 2);
    PutLe(directory, 10, 2);
    PutLe(directory, 0, 2);
    PutLe(directory, 0, 2);
    PutLe(directory, 0, 4);
    PutLe(directory, 0, 4);
    PutLe(directory, static_cast<unsigned>(contents.size()), 4);
    PutLe(directory, static_cast<unsigned>(contents.size()), 4);
    PutLe(directory, static_cast<unsigned>(name.size()), 2);
    PutLe(directory, 0, 2);
    PutLe(directory, 0, 2);
    PutLe(directory, 0, 2);
    PutLe(directory, 0, 2);
    PutLe(directory, 0, 4);
    PutLe(directory, 0, 4);
    directory += name;
    zip += directory;
    // The end record: disk numbers 0, one entry on this disk and one in all, then the directory's
    // size and offset and an empty comment.
    zip += std::string("PK\x05\x06", 4);
    PutLe(zip, 0, 2);
    PutLe(zip, 0, 2);
    PutLe(zip, 1, 2);
    PutLe(zip, 1, 2);
    PutLe(zip, static_cast<unsigned>(directory.size()), 4);
    PutLe(zip, directoryOffset, 4);
    PutLe(zip, 0, 2);
    return zip;
}

}  // namespace tqtest
