#pragma once

// Reading the file name that a download reply offers in its Content-Disposition header, and
// the one part of it a download may use: a short extension for a path the caller chose.

#include <string>
#include <string_view>

// The "filename" parameter of a Content-Disposition value, quoted or not, wherever it stands
// among the other parameters; "filename*" (RFC 5987, UTF-8) when there is no plain one.
// "" when neither is there.
std::string ContentDispositionFileName(std::string_view header);

// The extension of a file name when it is safe to append to a local path: the text after the
// last '.' of the name's last path part, 1 to 8 ASCII letters or digits. "" otherwise.
std::string SafeFileExtension(std::string_view fileName);
