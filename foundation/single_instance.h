#pragma once

// The common base of the program's single-instance objects (font table, cover image manager,
// session server, ...): the program start deletes each through this base at exit. It lives in
// the lowest of the program's layers so that every layer's singletons can derive from it.
class CSingleInstance {
public:
    virtual ~CSingleInstance() = default;
};
