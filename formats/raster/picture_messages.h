#pragma once
// The picture module's messages. Message boxes carry the caption "Image
// Loader" and show only while the show-messages setting (set by every
// Pic_LoadPicture call) is on; the text is the message prefix followed by the
// message.

inline constexpr int PIC_MSG_READ_ERROR = 1;      // "Error reading file"
inline constexpr int PIC_MSG_UNSUPPORTED = 2;     // "Format no supported"
inline constexpr int PIC_MSG_NO_MEMORY = 3;       // "No memory"
inline constexpr int PIC_MSG_TOO_MANY_COLOURS = 4;  // "Too many colors"
inline constexpr int PIC_MSG_PALETTE = 5;         // "Error creating palette"
inline constexpr int PIC_MSG_BITMAP = 6;          // "Error creating bitmap"

inline constexpr const char* PIC_MESSAGE_CAPTION = "Image Loader";
inline constexpr int PIC_PREFIX_CHARS = 251;

// The text of a message index (1 to 6), or null.
const char* Pic_MessageText(int index);
void Pic_ShowError(int index);
void Pic_SetShowMessages(int show);
int Pic_GetShowMessages();
// Copies at most 251 characters.
void Pic_SetErrorPrefix(const char* text);
const char* Pic_GetErrorPrefix();

