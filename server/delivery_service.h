#pragma once

// The delivery service: one book of the user's locker as a file. The caller chooses the path
// (DownloadResult::destination); the service's error document becomes a ResultCode and a
// message for the user.

#include <cstdint>
#include <string>

#include "server/http_client.h"
#include "store/result_code.h"

class Product;

class DeliveryService {
public:
    // The media profile every book download asks for ("epub").
    static constexpr int kEpubProfile = 4;

    // Signs in again with the stored account, then downloads the product's book to
    // result.destination plus the extension the reply names. 1007 without a product, locker
    // item or media profile; 1004 without an HTTP client or a registered account; the sign-in's
    // result when it fails; the service's error (2001 to 2082) or the HTTP failure (1014 to
    // 1017) when the download fails, with the service's message in `message`. A given callback
    // hears (1003, result, 0, context) at the end.
    static ResultCode deliverItem(const Product* product, int mediaProfile,
                                  HttpProgressCallback progress, void* context,
                                  DownloadResult& result, std::uint32_t rangeStart,
                                  std::uint32_t rangeLength, std::string& message,
                                  const std::string& clientVersion);

    static void buildDeliverParams(HttpFields& fields, const Product& product, int mediaProfile,
                                   const std::string& clientVersion);

    // The error document's code and detailcode mapped (RC_OK for no error) and its message.
    static ResultCode mapError(const std::string& body, std::string& message);
    static ResultCode mapErrorCodes(int code, int detailcode);
};
