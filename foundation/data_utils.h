#pragma once

// The data utilities in one include: text forms of times, flags and numbers, the flat JSON
// readers, the file writer and the narrow/wide conversions.

#include "foundation/conversions.h"
#include "foundation/file_writer.h"
#include "foundation/json_text.h"
