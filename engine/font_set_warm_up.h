#pragma once

// Fontconfig's start-up (reading its configuration and the installed font set, which is part
// of the layout cache's key) takes as long as the rest of a warm reopen before the first
// screen's layout, and a first layout waits for it too before registering a book's fonts. It
// runs once per process on a thread of its own, from the engine's start or a book's opening,
// whichever comes first, beside whatever the process does meanwhile.

namespace engine {

// Starts the warm-up unless it has started before.
void StartFontSetWarmUp();
// Returns once the warm-up has ended (at once when it never started).
void WaitForFontSetWarmUp();

}  // namespace engine
