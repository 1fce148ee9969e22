// for with its three parts, and with all three empty (an endless loop left by
// break); the increment is written after the continue label.
// run: squares*1(4) -> int 10
// run: endless*0() -> int 3
global squares(n) {
  s = 0;
  for (i = 0; i < n; i += 1) {
    if (i == 2) continue;
    s += i * i;
  }
  return s;
}

global endless() {
  n = 0;
  for (;;) {
    n += 1;
    if (n == 3) break;
  }
  return n;
}
