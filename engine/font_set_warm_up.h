#pragma once

// Fontconfig's start-up (reading its configuration and the installed font set) takes as long as
// the rest of a warm reopen before the first screen's layout, and the installed font set's
// identity is part of the layout cache's key. Both are read once per process on a thread of
// its own, from the engine's start or a book's opening, whichever comes first, beside whatever
// the process does meanwhile: the identity first (from its stamp in the layout cache, without
// fontconfig, when the fonts have not changed), then fontconfig is started in any case, so a
// first layout finds it started.

namespace engine {

// Starts the warm-up unless it has started before.
void StartFontSetWarmUp();
// Returns once the installed font set's identity is known (at once when the warm-up never
// started, or with the layout cache off, when it is not read).
void WaitForFontSetIdentity();
// Returns once the warm-up has ended: the identity known and fontconfig started (at once when
// it never started). Whatever would start fontconfig (a font map, an application font) waits
// here first: two starts side by side would each read the whole configuration.
void WaitForFontSetWarmUp();

// Starts fontconfig once per process; a caller that comes while the start is under way on
// another thread waits for it. False when fontconfig could not start.
bool StartFontconfig();

}  // namespace engine
