#pragma once
// The private fonts of the drawing library: the digit, pattern and symbol
// faces charts are drawn with, added for this process only at start-up and
// removed at exit, and the global presentation tables made with them.

#include "presentation/draw/pres_words.h"

// The files added, in this order; their names carry no folder (the program
// folder, then the installed data folder). The last two are added but never
// removed: "Arial" is a system face, and its file is only a fallback.
inline constexpr const char* DRAW_FONT_FILES[] = {
    "Digits.ttf",   "Pattern.fon",  "Symbol_1.ttf", "Symbol_2.ttf", "Symbol_3.ttf", "Symbol_4.ttf",
    "Symbol_5.ttf", "Symbol_6.ttf", "Symbol_7.ttf", "Arial.ttf",    "Journal3.ttf"};
inline constexpr int DRAW_OWN_FONT_FILES = 9;

// The faces of the library's own files: single-byte text in them is taken
// byte for byte (codes 128 to 255 included).
inline constexpr const char* DRAW_DIGITS_FACE = "Digits";
inline constexpr const char* DRAW_PATTERN_FACE = "tVEditor Patterns";
inline constexpr const char* DRAW_SYMBOL_FACES[] = {"DX90-1", "DX90-2", "DX90-3", "DX90-4",
                                                    "DX90-5", "DX90-6", "DX90-7"};

// Makes the global presentation tables and adds the font files (a missing
// file only leaves its face absent). 0; DRAW_ERR_FONTS_INSTALLED when done
// already; DRAW_ERR_PAINT_SETUP when the tables cannot be made.
int Draw_InstallFonts();
// Frees the global tables and removes the library's own font files.
int Draw_RemoveFonts();
// The number of faces the file added; 0 when none.
int Draw_AddFont(const char* fileName);
void Draw_RemoveFont(const char* fileName);
// Fonts are added for this process only, so there is nobody to tell.
void Draw_NotifyFontChange();
int Draw_IsPrivateFontSystem();
// Asks the outline measures of "Digits" once, as the drawing does; 0.
int Draw_ProbeDigitsFont();
// The tables made by Draw_InstallFonts, or null.
PresTables* Draw_GetGlobalTables();
