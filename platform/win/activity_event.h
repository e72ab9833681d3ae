#pragma once

// The system activity event: every user input sets it (auto-reset). The phone names it in the
// registry, HKLM System\GWE "ActivityEvent", where the reader's auto-hide countdown reads the
// name before opening the event.

namespace platform {

// Writes the event's name (kActivityEventName of system.h) to HKLM System\GWE
// "ActivityEvent". The program start calls it once; true when the value was written.
bool PublishActivityEventName();

}  // namespace platform
