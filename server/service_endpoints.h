#pragma once

// Where the web services live. Each address is a string value under HKCU
// Software\Vellinghast\ZAdezAzuded; an absent or empty value gives the default, which is the
// local service stand-in on 127.0.0.1:8443 (tools/standin), or on the port that the environment
// variable TQ_STANDIN_PORT names (scripts/run.sh sets it). Only the paths are fixed by the
// services; the host is configuration, and the scheme must be HTTPS (loopback included): the
// HTTP client refuses any other (IsSecureServiceUrl).
//
//   "AccountServiceUrl"   https://127.0.0.1:8443/services/service.aspx
//   "DeliveryServiceUrl"  https://127.0.0.1:8443/EDS/EDSDeliverItem.aspx
//   "SyncServiceUrl"      https://127.0.0.1:8443/sync/001/Default.aspx
//   "VersionUrl"          no default: without it there is no update check

#include <string>

inline constexpr const wchar_t* kServiceSettingsKey = L"Software\\Vellinghast\\ZAdezAzuded";

std::string AccountServiceUrl();
std::string DeliveryServiceUrl();
std::string SyncServiceUrl();
// "" when not configured.
std::string VersionUrl();

// True when `url` begins with "https://" (in any case). The account, delivery and sync
// services are reached only through such addresses: the sign-in sends the password.
bool IsSecureServiceUrl(const std::string& url);

// True when the account, delivery and sync services are all configured on loopback addresses
// (the local stand-in is then reachable without any network).
bool ServiceEndpointsOnLoopback();

// The connection rule of the Connection Manager, the same as the session server's: a wireless
// network joined, a desktop pass-through, or a cellular data connection, as the registry's
// connection state publishes them.
bool ConnectionStateSaysConnected();

// Tells the platform layer what it needs to know about the services: the registry's connection
// state counts loopback endpoints as a desktop pass-through, and the Connection Manager takes
// its "connected" from that state. Runs once per process; the HTTP client and the connection
// manager call it when they are created.
void RegisterServiceEndpointRules();
