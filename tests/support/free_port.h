#pragma once

namespace tqtest {

// A loopback TCP port nothing listens on now (the system's choice of a free one, let go
// again): for connections that must fail, or for a server a test starts itself.
int FreeLoopbackPort();

}  // namespace tqtest
