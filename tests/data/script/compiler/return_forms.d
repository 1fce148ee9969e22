// "return;" gives 0, "return e;" the value; a function that ends without
// return gives 0 as well.
// run: nothing*0() -> int 0
// run: value*1(6) -> int 42
// run: fallOff*0() -> int 0
global nothing() { return; }
global value(x) { return x * 7; }
global fallOff() { y = 1; }
