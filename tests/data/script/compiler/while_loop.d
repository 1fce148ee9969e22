// while with break and continue; the labels are numbered break first, then
// continue, and a marker follows the loop.
// run: sum*1(10) -> int 25
// run: sum*1(0) -> int 0
global sum(n) {
  i = 0;
  s = 0;
  while (i < n) {
    i += 1;
    if (i % 2 == 0) continue;
    if (i > 9) break;
    s += i;
  }
  return s;
}
