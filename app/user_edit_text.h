#pragma once
// The prompt and tooltip of the user edit commands: the title of the script
// the user chose for them, as a menu-like path ("Roads > Fix it").

#include <string>

#include "app/document_settings.h"

namespace app {

// The script name cut before the first "##" after its last folder separator,
// else without a final ".d"; each separator becomes " > ", each '_' a blank.
std::string UserEditScriptTitle(const std::string& scriptName);

// True for the user edit commands 594 to 596 and 598 when the document has a
// script for them; text then holds its title.
bool UserEditCommandText(int id, const DocumentSettings& settings, std::string& text);

}  // namespace app
