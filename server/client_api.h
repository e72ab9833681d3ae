#pragma once

// The client library's life: the database, the program-wide HTTP client and the XML parser,
// from the session server's construction to its shutdown.

#include <string>

#include "store/result_code.h"

class HttpClient;

// What the services are told about the program: the platform name and the program version.
struct ClientInfo {
    ClientInfo();
    std::string platform;  // "winmobile"
    std::string version;   // the program's product version, "1.0.0.27"
};

class ClientApi {
public:
    // Sets the user agent of the client, initialises the XML parser, registers the client as
    // the program-wide instance and opens (creating or upgrading) the database. 1007 when the
    // client, the platform, the version or the device id is missing; else the open's result.
    static ResultCode initialize(const std::string& databaseName, HttpClient* client,
                                 const std::string& platform, const std::string& version,
                                 const std::string& deviceId);
    // Closes and destroys the database. The XML parser stays initialised for the life of the
    // process: the document engine parses with the same library.
    static ResultCode shutdown();
};
