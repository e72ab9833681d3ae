/*
 * Starts and ends the client library's life: initialize validates its arguments, then prepares the
 * HTTP client and the XML parser before the database opens; shutdown touches only the database.
 */
#include "server/client_api.h"

#include <libxml/parser.h>

#include "foundation/platform_utils_module.h"
#include "platform/base/text.h"
#include "server/http_client.h"
#include "server/service_results.h"
#include "store/database.h"

ClientInfo::ClientInfo()
    : platform("winmobile"), version(platform::WideToUtf8(GetProductVersionString())) {}

ResultCode ClientApi::initialize(const std::string& databaseName, HttpClient* client,
                                 const std::string& platform, const std::string& version,
                                 const std::string& deviceId) {
    if (client == nullptr || platform.empty() || version.empty() || deviceId.empty()) {
        return RC_INVALID_ARGUMENT;
    }
    client->setUserAgent(HttpClient::FormatUserAgent(platform, version, deviceId));
    xmlInitParser();
    // Keeps an already registered client: a second call still sets this client's user agent but
    // leaves the first one program-wide.
    HttpClient::setInstance(client);
    return Database::instance()->open(databaseName);
}

ResultCode ClientApi::shutdown() {
    if (Database* database = Database::instance()) {
        database->close();
    }
    Database::destroy();
    return RC_OK;
}
