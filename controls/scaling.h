#pragma once

// Pixel scaling of layout constants. Every pixel constant of the user interface is given in
// 96-dpi pixels; on touch screens it is scaled to the screen density, rounded to the nearest
// pixel (halves away from zero), the density of each axis read once.

int ScaleX(int v);
int ScaleY(int v);
// GetDeviceCaps of the screen; -1 when no screen device context can be had.
int GetScreenCaps(int index);
// Forgets the densities read so far (tests that change the screen).
void ResetScalingCache();
