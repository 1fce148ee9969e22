// "dump" outside functions is written where it stands and never runs; inside
// a function it is a statement of its own (no ";" needed).
// run: f*0() -> int 1
dump
global f() {
  dump
  dump;
  x = 1;
  return x;
}
