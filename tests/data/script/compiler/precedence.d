// Operator priorities, unary operators, assignments, short cuts and calls.
// run: mulFirst*0() -> int 13
// run: leftToRight*0() -> int 2
// run: bitsBeforeCompare*0() -> int 0
// run: bitsAfterAdd*0() -> int 5
// run: unaryMinusFirst*0() -> int -21
// run: unaryMinusAdd*0() -> int -4
// run: notInside*0() -> int 7
// run: notFirst*0() -> int -2
// run: chained*0() -> int 10
// run: assignInParens*0() -> int 6
// run: andFalse*0() -> int 0
// run: orKeepsLeft*0() -> int 7
// run: orCombines*0() -> int 1
// run: andCombines*0() -> int 1
// run: compound*0() -> real 6
// run: compoundBits*0() -> int 0
// run: calls*0() -> int 148
// run: parenName*0() -> int 6
// run: conditionAssign*0() -> int 4
// run: callThenVoid*0() -> int 0
// run: byReference*0() -> int 2
global a 7
global b 3
global c 2
global mulFirst() { return a + b * c; }
global leftToRight() { return a - b - c; }
global bitsBeforeCompare() { return a & b == c; }
global bitsAfterAdd() { return a & b + c; }
global unaryMinusFirst() { return -a * b; }
global unaryMinusAdd() { return -a + b; }
global notInside() { return a + !b; }
global notFirst() { return !c - 2; }
global chained() { x = y = 5; return x + y; }
global assignInParens() { return (x = 5) + 1; }
global andFalse() { x = a && 0; return x; }
global orKeepsLeft() { return a || 0; }
global orCombines() { return 0 || c; }
global andCombines() { return a && c; }
global compound() { x = 10; x += 5; x -= 3; x *= 2; x /= 4; return x; }
global compoundBits() { x = 12; x &= 10; x |= 1; x ^= 3; x %= 5; return x; }
global calls() { return pair(a, b,) + pair((a), ((b + c))); }
global pair(x, y) { return x * 10 + y; }
global parenName() { y = (x) = 3; return x + y; }
global conditionAssign() { if (x = twice(2)) return x; return -1; }
global callThenVoid() { twice(1); return 0; }
global byReference() { v = 1; bump(v); bump(v + 0); return v; }
global bump(p) { p += 1; }
global twice(n) { return n * 2; }
