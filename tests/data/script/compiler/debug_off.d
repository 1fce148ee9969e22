// "debug off" stops the markers before expression statements, after loops
// and after labels, but not at function starts; "debug on" brings them back.
// run: quiet*1(3) -> int 0
// run: loud*1(5) -> int 5
debug off
global quiet(n) {
  while (n > 0) n -= 1;
here:
  return n;
}
debug on
global loud(n) { return n; }
