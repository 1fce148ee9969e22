// Directory searches in the working folder: names, sizes, attributes, and
// two searches open at once.
// result: int 0
global show(label, value) { puts(label + ": " + str(value)); }
global touch(name, text) {
  f = fopen(name, "wb");
  fputs(text, f);
  fclose(f);
}

global main() {
  touch("b.txt", "12345");
  touch("A.TXT", "1");
  touch("c.dat", "");
  fmakedir("Sub");
  fmakedir("Empty");
  first = ffindfirst("*.txt");
  second = ffindfirst("*");
  show("handles", str(first) + " " + second);
  do show("match", ffindname(first) + " " + ffindsize(first) + " " + ffindattrib(first));
  while (ffindnext(first));
  count = 1;
  while (ffindnext(second)) count += 1;
  show("entries", count);
  show("folder", ffindattrib(ffindfirst("sub")));
  show("only dot entries", ffindfirst("Empty\\*"));
  show("dated", ffindcreate(first) > 40000);
  ffindclose(first);
  ffindclose(second);
  show("reused", ffindfirst("c.*"));
  return fremove("A.TXT") + fremove("b.txt") + fremove("c.dat") + delfolder("sub") + delfolder("empty") - 5;
}
