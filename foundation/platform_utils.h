#pragma once

// The shared helpers over the platform: language choice, connection state, binary registry
// values, paths beside the program file and the version text, opening files and addresses,
// window-text helpers and the critical-section guard. None of them keeps state.

#include "foundation/critical_section_guard.h"
#include "foundation/platform_utils_connection.h"
#include "foundation/platform_utils_language.h"
#include "foundation/platform_utils_module.h"
#include "foundation/platform_utils_registry.h"
#include "foundation/platform_utils_shell.h"
#include "foundation/platform_utils_text.h"
