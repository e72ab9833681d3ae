// A Download request on the session server's worker: the book of one locker item into Books.

#include "foundation/trace_log.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/win/messages.h"
#include "server/client_api.h"
#include "server/delivery_service.h"
#include "server/downloaded_book.h"
#include "server/server_messages.h"
#include "server/service_results.h"
#include "server/tq_server.h"
#include "store/local_store.h"
#include "store/product.h"

namespace {

constexpr int kStatusDone = 0;
constexpr int kStatusPresentOrFailed = 2;

int IgnoreProgress(int, int, int, void*) {
    return 1;
}

}  // namespace

void TQServer::PostDownloadEnd(Request& request, int status, ResultCode result, int recordId) {
    SetCurrentDownload("");
    request.PostAtEnd(request.window, WM_DOWNLOAD_STATUS, DownloadStatusParam(status, result),
                      recordId);
}

void TQServer::DoDownload(Request& request) {
    // Every end carries a record with the EAN, so the views can put the row back as it was.
    const int recordId = AddDownloadRecord(request.ean);
    auto finish = [&](int status, ResultCode result, const std::string& message) {
        if (result != RC_OK) {
            AppendDownloadError(recordId, message.empty() ? ResultCodeText(result) : message);
        }
        PostDownloadEnd(request, status, result, recordId);
    };
    const char* badName = "This book cannot be stored under its identifier.";
    if (!IsSafeEan(request.ean)) {
        finish(kStatusPresentOrFailed, RC_INVALID_ARGUMENT, badName);
        return;
    }
    const std::unique_ptr<Product> product = Product::findByEan(request.ean);
    if (!product) {
        finish(kStatusDone, RC_PRODUCT_NOT_FOUND, "");
        return;
    }
    if (IsBookFilePresent(product.get())) {
        finish(kStatusPresentOrFailed, RC_OK, "");
        return;
    }
    const std::string bookPath = GetBookFilePath(product.get());
    if (bookPath.empty()) {
        finish(kStatusPresentOrFailed, RC_INVALID_ARGUMENT, badName);
        return;
    }
    DeleteBookFiles(product.get());

    // The body lands under a name of its own and becomes the book only once it opens as a
    // whole zip file, so nothing else (half a book from a reply cut short without a length)
    // ever counts as present.
    DownloadResult download;
    download.destination = bookPath.substr(0, bookPath.size() - 5) + ".download";
    download.filePath = download.destination;
    SetCurrentDownload(request.ean);
    if (request.window != nullptr) {
        PostMessage(request.window, WM_DOWNLOAD_STATUS, 1, recordId);
    }
    std::string message;
    ResultCode result =
        DeliveryService::deliverItem(product.get(), DeliveryService::kEpubProfile, &IgnoreProgress,
                                     &request, download, 0, 0, message, ClientInfo().version);
    if (result == RC_OK) {
        if (!IsWholeDownloadedBook(download.filePath, download.contentLength)) {
            platform::DeleteFile(download.filePath);
            result = RC_DELIVERY_FAILED;
            message = "The service did not send a book file.";
        } else if (!platform::RenameNoReplace(download.filePath, bookPath)) {
            // The download stays where it is, so nothing is lost.
            traceLog << "TQServer::DoDownload() the book file could not be put in place";
            traceLog.endLine();
            result = RC_DELIVERY_FAILED;
            message = "The book could not be saved on this device.";
        } else {
            result = LocalStore::instance()->updateInTransaction(*product);
        }
    }
    finish(result == RC_OK ? kStatusDone : kStatusPresentOrFailed, result, message);
}
