#pragma once

// The connection state as the system publishes it under HKLM System\State; a missing value
// counts as no connection.

// The wireless adapter is on ("Wifi" bit 0x10) and a network is named ("Descriptions").
bool IsWifiConnected();
// A desktop pass-through connection exists ("Count" is not 0).
bool IsDesktopConnected();
// A cellular data connection is up.
bool IsCellularConnected();
