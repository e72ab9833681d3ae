#pragma once

// What the synchronisation writes into XML (values of the store and of the service) is escaped,
// so that no value can end an element or an attribute early. Plain values come out unchanged.

#include <ostream>
#include <string>
#include <string_view>

// '&', '<', '>', '"' and '\'' as entity references; valid for element text and for attribute
// values in either quote.
void WriteXmlEscaped(std::ostream& out, std::string_view text);
std::string XmlEscaped(std::string_view text);
