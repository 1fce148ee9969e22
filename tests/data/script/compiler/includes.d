// Includes: beside the including file (either separator, any letter case) or
// in the script folder (angle brackets, here lib/); each file is compiled
// once however it is named; "system" is found under its old name tVarn.
// Declarations of every source come first, in source order; the code of an
// included file stands where the include stands.
// run: main*0() -> int 2111
global first 1
include "inc/helpers.dh"
include "INC\\HELPERS.DH"
include <tools/util.dh>
include <system>
global main() { return helper() + deep() + util() + sys(); }
