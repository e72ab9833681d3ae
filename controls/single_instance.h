#pragma once

// The common base of the program's single-instance objects (font table, cover image manager,
// session server, ...): the program start deletes each through this base at exit.
class CSingleInstance {
public:
    virtual ~CSingleInstance() = default;
};
