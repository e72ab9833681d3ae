/*
 * Carries a book delivery from the stored sign-in to the downloaded file and turns the service's
 * error document into a ResultCode. deliverItem checks its inputs and the registration, signs in
 * again, builds the request fields and downloads; on failure, mapError reads code, message and
 * detailcode from the error body and mapErrorCodes chooses the result.
 */
#include "server/delivery_service.h"

#include <sstream>

#include "foundation/conversions.h"
#include "server/account_service.h"
#include "server/service_endpoints.h"
#include "server/service_reply.h"
#include "server/service_results.h"
#include "store/product.h"

ResultCode DeliveryService::deliverItem(const Product* product, int mediaProfile,
                                        HttpProgressCallback progress, void* context,
                                        DownloadResult& result, std::uint32_t rangeStart,
                                        std::uint32_t rangeLength, std::string& message,
                                        const std::string& clientVersion) {
    message.clear();
    if (product == nullptr || product->lockerItem() == nullptr || mediaProfile == 0) {
        return RC_INVALID_ARGUMENT;
    }
    HttpClient* client = HttpClient::instance();
    // These two early returns, like the argument check before them, skip the final progress event.
    if (client == nullptr || !AccountService::isDeviceRegistered()) {
        return RC_NOT_REGISTERED;
    }
    ResultCode outcome = AccountService::signInStored();
    if (outcome == RC_OK) {
        HttpFields fields;
        buildDeliverParams(fields, *product, mediaProfile, clientVersion);
        std::ostringstream errors;
        outcome = client->download(DeliveryServiceUrl(), fields, progress, context, result, errors,
                                   rangeStart, rangeLength);
        // An error body that maps to RC_OK keeps the HTTP failure as the outcome; any other mapped
        // code replaces it.
        if (outcome != RC_OK) {
            const ResultCode serviceError = mapError(errors.str(), message);
            if (serviceError != RC_OK) {
                outcome = serviceError;
            }
        }
    }
    // This is also reached after a failed sign-in, so the callback hears that result.
    if (progress != nullptr) {
        progress(1003, outcome, 0, context);
    }
    return outcome;
}

void DeliveryService::buildDeliverParams(HttpFields& fields, const Product& product,
                                         int mediaProfile, const std::string& clientVersion) {
    fields["clientAppType"] = "QuilletClient";
    fields["clientVersion"] = clientVersion;
    fields["crdid"] = "0";
    // delid is empty when there is no locker item; deliverItem refuses that case before it builds
    // the fields.
    fields["delid"] = product.lockerItem() != nullptr ? product.lockerItem()->deliveryId() : "";
    fields["deviceInfo"] = "winmobile";
    fields["mediaProfile"] = MediaProfileName(mediaProfile);
    fields["tqClientAPIVersion"] = "1";
}

// code and detailcode arrive as text and go through StringToInt before the mapping.
ResultCode DeliveryService::mapError(const std::string& body, std::string& message) {
    std::string code;
    std::string detailcode;
    parseErrorResponse(body, code, message, detailcode);
    return mapErrorCodes(StringToInt(code), StringToInt(detailcode));
}

// Codes 1604 and 1605 are split by detailcode: 16522 or 16524 gives RC_DELIVERY_NOT_IN_LIBRARY,
// and any other gives RC_DELIVERY_ITEM_UNAVAILABLE. A code not listed here, such as 500, falls to
// RC_DELIVERY_FAILED.
ResultCode DeliveryService::mapErrorCodes(int code, int detailcode) {
    switch (code) {
        case 0:
            return RC_OK;
        case 100:
        case 112:
            return RC_DELIVERY_SIGN_IN_AGAIN;
        case 111:
            return RC_DELIVERY_ACCOUNT_LOCKED;
        case 130:
            return RC_DELIVERY_BAD_REQUEST;
        case 1603:
            return RC_DELIVERY_NOT_PURCHASED;
        case 1604:
        case 1605:
            return detailcode == 16522 || detailcode == 16524 ? RC_DELIVERY_NOT_IN_LIBRARY
                                                              : RC_DELIVERY_ITEM_UNAVAILABLE;
        case 1606:
            return RC_DELIVERY_FORMAT_UNAVAILABLE;
        case 1608:
            return RC_DELIVERY_NOT_RELEASED;
        case 1609:
            return RC_DELIVERY_LIMIT_REACHED;
        case -1127:
        case -1131:
        case -1141:
        case -1177:
        case 1107:
        case 1607:
            return RC_DELIVERY_SERVICE_ERROR;
        default:
            return RC_DELIVERY_FAILED;
    }
}
