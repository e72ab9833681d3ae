/*
 * Turns a result code into the sentence shown to the user, with one switch over the general and
 * the delivery result codes and a general delivery text for every code that has no case of its
 * own.
 */
#include "server/service_results.h"

std::string ResultCodeText(ResultCode result) {
    switch (result) {
        case RC_OK:
            // An empty text for success lets a caller show nothing when the text comes back empty.
            return "";
        case RC_AUTH_FAILED:
            return "The sign-in was refused. Check your e-mail address and password.";
        case RC_STORE_REFUSED:
            return "Your account could not be stored on this device.";
        case RC_NOT_REGISTERED:
            return "No account is registered on this device. Please sign in.";
        case RC_PRODUCT_NOT_FOUND:
            return "This book is not in your library.";
        case RC_INVALID_ARGUMENT:
            return "The request was incomplete.";
        case RC_DB_ERROR:
            return "The library on this device could not be updated.";
        case RC_SYNC_BUSY:
            return "A synchronisation is already running.";
        case RC_XML_READER_FAILED:
            return "The reply of the service could not be read.";
        case RC_HTTP_REDIRECTION:
            return "The service sent an unexpected redirection.";
        case RC_HTTP_CLIENT_ERROR:
            return "The service refused the request.";
        case RC_HTTP_SERVER_ERROR:
            return "The service is not available at the moment. Please try again later.";
        case RC_NETWORK_ERROR:
            return "The connection to the service failed. Please try again.";
        case RC_INSECURE_SERVICE:
            return "The address of the service does not begin with https://, so your e-mail "
                   "address and password would travel unprotected. Correct the address in the "
                   "settings file.";
        case RC_NO_SPACE:
            return "There is no space left on this device. Make room, then try again.";
        case RC_DELIVERY_LIMIT_REACHED:
            return "This book has been downloaded to too many devices.";
        case RC_DELIVERY_SIGN_IN_AGAIN:
            return "Your session has ended. Please sign in again.";
        case RC_DELIVERY_ACCOUNT_LOCKED:
            return "Your account cannot download books at the moment.";
        case RC_DELIVERY_BAD_REQUEST:
            return "The service did not understand the request.";
        case RC_DELIVERY_NOT_PURCHASED:
            return "This book has not been purchased with your account.";
        case RC_DELIVERY_FORMAT_UNAVAILABLE:
            return "This book is not available for this device.";
        case RC_DELIVERY_NOT_RELEASED:
            return "This book is not available yet.";
        case RC_DELIVERY_SERVICE_ERROR:
            return "The delivery service reported an error. Please try again later.";
        case RC_DELIVERY_ITEM_UNAVAILABLE:
            return "This book is no longer available.";
        case RC_DELIVERY_NOT_IN_LIBRARY:
            return "This book is no longer in your library.";
        // Any code without its own case lands here. That includes RC_DELIVERY_FAILED (2001), and
        // also a code such as 2077 that has no named constant between 2076 and 2078.
        default:
            return "The book could not be delivered.";
    }
}
