// Text built-ins: positions, searching, building, trimming, tokens and
// the conversions to and from text.
// result: int 7
global show(label, value) { puts(label + ": [" + str(value) + "]"); }

global main() {
  show("mid", StrMid("abcdef", 2, 3));
  show("mid rest", StrMid("abcdef", 2, 0));
  show("mid beyond", StrMid("abcdef", 9, 3));
  show("left -1", StrLeft("abc", -1));
  show("right -1", StrRight("abc", -1));
  show("find empty", StrFind("abc", ""));
  show("rfind", StrRFind("abcb", "bx"));
  show("replace", StrReplace("aaa", "aa", "b"));
  show("reverse long", StrReverse("a longer text"));
  show("reverse", StrReverse("abc"));
  show("upper", StrUpr("straße"));
  show("icmp", StrICmp("ABC", "abc"));
  show("insert", StrInsert("held", 3, "llo wor"));
  show("trim", StrLTrim(StrRTrim("  x y \t\r\n")));
  show("span", StrSpanEx("key=value", "="));
  show("set", StrSet("cat", 1, 98));
  show("char", StrChar("A", 1));
  src = "a,b";
  start = 1;
  while ((start = StrToken(src, ",", start, tok)) > 0) show("token", tok + " next " + start);
  show("printf", printf("%5.2f", 3));
  show("printf percent", printf("100%", "x"));
  show("printf two", printf("%d of %d", 4));
  if (StrScan("12abc", "%d", number)) show("scan", number + 1);
  StrScan("12abc", "%s", word);
  show("scan text", word);
  show("floor", floor(-2.5));
  show("int", int(-2.5));
  show("str", str(1234567.0));
  return StrLen("abcdefg");
}
