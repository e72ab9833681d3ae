#pragma once

// URL and path text inside a book: escapes, data URLs and references resolved inside the
// container, never leaving it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// %XX escapes decoded; nullopt for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view text);
// As PercentDecode, and '+' stands for a space (the form of device file URLs).
std::optional<std::string> DecodeFormUrl(std::string_view text);

// The escaping of item paths in location texts: bytes below 33 or above 126 and
// '#', '?', '+', '%', '&', ';', '@' become %XX (upper-case hex).
std::string EscapeItemPath(std::string_view path);

// "data:[type][;base64],payload" to (content type, bytes); nullopt when malformed.
std::optional<std::pair<std::string, std::string>> ParseDataUrl(std::string_view url);

// True when the reference names a scheme ("http:", "mailto:", "file:" ...).
bool HasScheme(std::string_view reference);

struct ResolvedReference {
    std::string path;      // container path, decoded; empty for "the same document"
    std::string fragment;  // decoded, without '#'
};

// Resolves a reference (decoded after splitting off the fragment) against a container folder
// ("" or ending in '/'), with the container's root as the root: "/x" names the container's
// x and ".." stops at the root. Nothing outside the container: a scheme or a network-path
// ("//host/x") gives nullopt.
std::optional<ResolvedReference> ResolveReference(std::string_view folder,
                                                  std::string_view reference);

// The folder part of a container path, with its trailing '/' ("" at the root).
std::string FolderOf(std::string_view path);

}  // namespace engine
