// if, if-else and a chain of else-if: every branch of a chain ends at one
// end label; the last test without an else jumps straight to it.
// run: pick*1(1) -> int 10
// run: pick*1(2) -> int 20
// run: pick*1(3) -> int 30
// run: pick*1(4) -> int 0
// run: sign*1(-5) -> int -1
// run: sign*1(0) -> int 0
// run: sign*1(7) -> int 1
// run: chain*1(2) -> int 2
// run: chain*1(9) -> int 0
global pick(n) {
  r = 0;
  if (n == 1) r = 10;
  if (n == 2) { r = 20; } else r = r;
  if (n == 3)
    r = 30;
  else
    ;
  return r;
}

global sign(x) {
  if (x < 0) return -1;
  else if (x == 0) return 0;
  else return 1;
}

global chain(x) {
  r = 0;
  if (x == 1) r = 1;
  else if (x == 2) r = 2;
  else if (x == 3) r = 3;
  return r;
}
