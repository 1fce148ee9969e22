// Control built-ins: error mode, values' types, lookups, compiling another
// script (written here first) and the end of the run.
// result: int 5
global show(label, value) { puts(label + ": " + str(value)); }
global helper(x) { return x; }

global main() {
  old = OnError(0);
  show("previous mode", old);
  show("illegal handle goes on", ArSize(7));
  show("type of empty", TypeOf(EmptyValue()));
  name = GetModuleName();
  show("module", StrMid(name, StrRFind(name, "/") + 1));
  show("global call", FindGlobalCall("helper*1") >= 0);
  show("native call", FindNativeCall("StrLen*1"));
  show("no call", FindCall("nothing*0"));
  f = fopen("sub.d", "w");
  fputs("global twice(x) { return 2 * x; }\n", f);
  fclose(f);
  show("compile", CompileScript("sub.d", message));
  show("message", StrLeft(message, 13));
  ff = ffindfirst("sub.da");
  show("listing written", ff > 0);
  ffindclose(ff);
  f = fopen("bad.d", "w");
  fputs("global broken() {\n  x = ;\n}\n", f);
  fclose(f);
  show("compile bad", CompileScript("bad.d", message) != 0);
  show("bad message", message);
  show("own program stays", helper(3));
  OnError(old);
  fremove("sub.d");
  fremove("sub.da");
  fremove("bad.d");
  exit(5);
  return 1;
}
