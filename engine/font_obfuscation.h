#pragma once

// The two font obfuscation schemes of EPUB containers, undone: the IDPF one (the SHA-1 of the
// book's unique identifier, whitespace removed, over the first 1040 bytes) and Adobe's (the 16
// bytes of the book's UUID over the first 1024 bytes). Obfuscation only keeps a font from being
// copied out of the book as a file; it is no encryption.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

inline constexpr char kIdpfObfuscation[] = "http://www.idpf.org/2008/embedding";
inline constexpr char kAdobeObfuscation[] = "http://ns.adobe.com/pdf/enc#RC";

bool IsFontObfuscation(std::string_view algorithm);

// The 16 bytes of a UUID written as hex digits with or without dashes, optionally after
// "urn:uuid:"; nullopt when the text is no UUID.
std::optional<std::string> UuidBytes(std::string_view text);

// Undoes (or applies: it is its own inverse) the scheme `algorithm` with the key made from
// `identifier`. False when the scheme is not one of the two or the identifier gives no key.
bool Deobfuscate(std::string& bytes, std::string_view algorithm, std::string_view identifier);

}  // namespace engine
