#pragma once
// The window style of the programs: light, or the dark style "Windows10 Dark", chosen once at
// start before the first window is created.

#include <QString>

enum class TWindowStyle
{
    Light,
    Dark,
};

inline constexpr char DarkStyleName[] = "Windows10 Dark";

// Sets the application's style and palette (Qt's Fusion style with a light or dark palette).
// Needs the QApplication object.
void ApplyWindowStyle(TWindowStyle Style);
TWindowStyle ActiveWindowStyle();
// The name a program shows or stores for a style: "Windows10 Dark" or "Windows".
QString WindowStyleName(TWindowStyle Style);
// Whether the active style supplies its own colours, so list drawing keeps the palette's instead of
// its own fixed highlight colours.
bool StyleSuppliesColours();
