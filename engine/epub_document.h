#pragma once

#include "engine/engine_document.h"

namespace engine {

// The document provider of "application/epub+zip".
EngineDocument* CreateEpubDocument(EngineDocumentClient* client);

}  // namespace engine
