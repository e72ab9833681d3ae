#include "engine/document_core.h"

#include "engine/byte_stream.h"

namespace engine {

void DocumentCore::reportError(const std::string& message) {
    // A document asked about endless unreadable locations would otherwise keep every one of
    // them for its whole life: past the cap, errors are still told but no longer kept.
    if (errors.size() < kMaxKeptErrors) {
        errors.push_back(message);
    }
    if (client) {
        client->reportDocumentError(EngineString(message));
        client->reportErrorListChange();
    }
}

const StyleSheet* DocumentCore::userStyleSheet() {
    if (!userSheetRequested && client) {
        userSheetRequested = true;
        if (EngineStream* stream = client->getResourceStream("res:///userStyle.css", 0)) {
            auto text = ReadWholeStream(stream, nullptr, nullptr);
            stream->release();
            if (text) {
                userSheet = ParseStyleSheet(*text);
                userSheetText = std::move(*text);
            }
        }
    }
    return userSheet ? &*userSheet : nullptr;
}

}  // namespace engine
