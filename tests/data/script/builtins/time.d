// Date and time built-ins, with the time zone fixed to Central European
// time by the test.
// result: int 0
global show(label, value) { puts(label + ": " + str(value)); }

global main() {
  show("put", PutDateTime(1900, 1, 1, 12, 0, 0, noon));
  show("noon", noon);
  show("bad date", PutDateTime(2023, 2, 29, 0, 0, 0, noon));
  GetDateTime(-1.25, y, mo, d, h, mi, s);
  show("parts", str(y) + "-" + mo + "-" + d + " " + h + ":" + mi + ":" + s);
  show("before 1970", Long2DateTime(-1));
  show("epoch", DateTime2Long(Long2DateTime(0)));
  PutDateTime(2023, 7, 1, 12, 0, 0, summer);
  show("summer", DateTime2Long(summer));
  show("now", CurrentTime() > 1600000000);
  return clock() < 0;
}
