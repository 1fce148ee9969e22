// do-while: the body runs once before the first test; the marker before the
// test carries the line of "while".
// run: count*1(0) -> int 1
// run: count*1(5) -> int 5
global count(n) {
  k = 0;
  do {
    k += 1;
    if (k > 100) break;
  }
  while (k < n);
  return k;
}
