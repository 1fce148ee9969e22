// Number built-ins and conversions.
// result: real 1
global show(label, value) { puts(label + ": " + str(value)); }

global main() {
  show("sqrt", sqrt(2));
  show("atan2", rad2deg(atan2(1, 1)));
  show("fmod", fmod(-7, 3));
  show("pow", pow(2, 0.5));
  fraction = modf(-3.25, whole);
  show("modf", str(fraction) + " " + whole);
  show("int of text", int(" 42abc"));
  show("real of text", real("2.5e3x"));
  show("int2", str(int2(2.5)) + " " + str(int2(3.5)));
  show("int1 type", TypeOf(int1(-5)));
  show("real4", real4(0.5));
  show("muldiv", MulDiv(10, 3, 4));
  show("muldiv zero", MulDiv(1, 1, 0));
  show("ceil", ceil(1.2));
  show("floor big", floor(3e9));
  show("deg2rad", deg2rad(90));
  r = random();
  show("random in range", r >= 0 && r <= 1);
  return cos(0);
}
