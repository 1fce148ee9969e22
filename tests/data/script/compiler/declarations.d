// Declarations of global and file-local variables come ahead of all code in
// source order; constants stand for their values; a file-local function is
// named after its source.
// run: main*0() -> int 23
// run: text*0() -> text say "hi"\there
const N 10
const M -3
const GREETING "say \"hi\"\\there"
global count N
global negative -M
global rate -2.5
global greeting GREETING
local hidden 0x10
local twice(x) { return x * 2; }
global main() { return twice(count) + negative + hidden - M - 2 * N + 1; }
global text() { return greeting; }
