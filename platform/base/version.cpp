/*
 * Returns the build's version numbers unless a ScopedVersionBlock has replaced them. The mutex
 * lets scopes and readers run on different threads.
 */
#include "platform/base/version.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
// Kept apart from g_override so that an override of nullopt, the unreadable block, differs from
// having no override.
bool g_overridden = false;
std::optional<VersionBlock> g_override;

}  // namespace

std::optional<VersionBlock> ReadVersionBlock() {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_overridden) {
        return g_override;
    }
    return VersionBlock{{TQ_VERSION_MAJOR, TQ_VERSION_MINOR, TQ_VERSION_PATCH, TQ_VERSION_TWEAK}};
}

ScopedVersionBlock::ScopedVersionBlock(std::optional<VersionBlock> block) {
    std::lock_guard<std::mutex> guard(g_mutex);
    previous_ = g_override;
    hadOverride_ = g_overridden;
    g_override = block;
    g_overridden = true;
}

ScopedVersionBlock::~ScopedVersionBlock() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_override = previous_;
    g_overridden = hadOverride_;
}

}  // namespace platform
