#pragma once

// The user's locker: the products the user holds at the service, with their states.

#include <string>

#include "store/result_code.h"

class LockerService {
public:
    // Stores every product of a product-list file (the first-run file) with a locker item of its
    // own EAN and a state of locker status 1, so that each is listed. A missing or broken file
    // imports nothing. Always RC_OK.
    static ResultCode importLocker(const std::string& fileName);
};
