// Builds a resource module from editable sources:
//   tq_resource_compiler --output FILE [--strings FILE] [--menubars FILE] [--png ID=FILE ...]
//                        [--png96 ID=FILE ...]
// --png pictures are drawn for the 192-dpi screen, --png96 ones for the 96-dpi screen (type
// "PNG96", see kLowDensityPngType).
// Every PNG is checked to decode as a PNG signature; every source is checked in full, and any
// fault stops the build with a message naming the file and line.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/resources/menu_bar.h"
#include "platform/resources/module_format.h"
#include "platform/resources/string_table.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "tq_resource_compiler: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output;
    std::vector<platform::ModuleEntry> entries;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return Fail("missing value after " + option);
        }
        const std::string value = argv[++i];
        if (option == "--output") {
            output = value;
        } else if (option == "--strings") {
            std::string source, error;
            std::map<std::uint32_t, std::string> strings;
            if (!platform::ReadWholeFile(value, source)) {
                return Fail("cannot read " + value);
            }
            if (!platform::ParseStringTable(source, &strings, &error)) {
                return Fail(value + ": " + error);
            }
            for (auto& [id, text] : strings) {
                entries.push_back({"STRING", id, text});
            }
        } else if (option == "--menubars") {
            std::string source, error;
            std::vector<platform::MenuBarResource> bars;
            if (!platform::ReadWholeFile(value, source)) {
                return Fail("cannot read " + value);
            }
            if (!platform::ParseMenuBars(source, &bars, &error)) {
                return Fail(value + ": " + error);
            }
            for (const auto& bar : bars) {
                entries.push_back({"MENUBAR", bar.id, platform::SerializeMenuBar(bar)});
            }
        } else if (option == "--png" || option == "--png96") {
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals > 9 ||
                value.find_first_not_of("0123456789") != equals) {
                return Fail("--png wants ID=FILE");
            }
            std::string data;
            const std::string path = value.substr(equals + 1);
            if (!platform::ReadWholeFile(path, data)) {
                return Fail("cannot read " + path);
            }
            if (data.size() < 8 || std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) != 0) {
                return Fail(path + " is not a PNG file");
            }
            entries.push_back({option == "--png" ? "PNG" : "PNG96",
                               static_cast<std::uint32_t>(std::stoul(value.substr(0, equals))),
                               data});
        } else {
            return Fail("unknown option " + option);
        }
    }
    if (output.empty()) {
        return Fail("no --output");
    }
    std::string bytes, error;
    if (!platform::SerializeModule(entries, &bytes, &error)) {
        return Fail(output + ": " + error);
    }
    if (!platform::WriteFileAtomically(output, bytes)) {
        return Fail("cannot write " + output);
    }
    return 0;
}
