#pragma once

// Leaves a critical section that its owner entered when the guard goes out of scope, so the
// lock is left on every return path and when an exception passes through.

#include "platform/base/critical_section.h"

class CriticalSectionGuard {
public:
    // `section` has been entered by the caller; null guards nothing.
    explicit CriticalSectionGuard(platform::CriticalSection* section = nullptr)
        : section_(section) {}
    ~CriticalSectionGuard() {
        if (section_) {
            section_->Leave();
        }
    }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    platform::CriticalSection* section_;
};
