#pragma once

// The registry file's text: meant to be read and edited by a person (a user switches the trace
// log on by editing it). The format follows the well-known .reg style:
//
//   [HKEY_CURRENT_USER\Software\Vellinghast\ZAdezAzuded]
//   "Trace"=dword:00000001
//   "CurrentlyReading"="9780000000001"
//   "Login"=hex:0a,00,ff
//
// A line starting with ';' or '#' is a comment. "@" names a key's default value. Texts are
// UTF-8 between double quotes, where \" \\ \n \r \t and \u{hex} stand for a quote, a
// backslash, the two line breaks, a tab and any other character. hex(N): keeps a value of
// another type N. HKCU and HKLM may stand for the roots' full names.

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_tree.h"

namespace platform {

std::string FormatRegistryText(const RegistryTree& tree);

struct RegistryTextProblem {
    int line;  // 1-based
    std::string message;
};

// Adds what the text holds to `tree`; every line it cannot read is skipped and reported.
std::vector<RegistryTextProblem> ParseRegistryText(std::string_view text, RegistryTree& tree);

}  // namespace platform
