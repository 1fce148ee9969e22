// File built-ins in the working folder: text lines, binary values, field
// reads, positions, renaming and removing.
// result: int 1
global show(label, value) { puts(label + ": " + str(value)); }

global main() {
  f = fopen("lines.txt", "w");
  fputs("first line\nsecond\n", f);
  fclose(f);
  f = fopen("lines.txt", "rb");
  show("size with CR LF", fseek(f, 0, 2) + ftell(f) - 1);
  fclose(f);
  f = fopen("lines.txt", "r");
  while (fgets(line, 7, f)) show("piece", line);
  show("eof", feof(f));
  fclose(f);

  f = fopen("values.bin", "wb");
  total = fwrite(int1(-1), f) + fwrite(int2(-2), f) + fwrite(-3, f) + fwrite(real4(0.5), f) + fwrite(0.25, f);
  show("written", str(total) + " " + SizeOf("ab"));
  fclose(f);
  f = fopen("values.bin", "rb");
  freadi1(a, f);
  freadi2(b, f);
  freadi4(c, f);
  freadr4(d, f);
  freadr8(e, f);
  show("read", str(a) + " " + b + " " + c + " " + d + " " + e);
  show("at end", freadi1(a, f));
  fsetpos(f, 3);
  fgetpos(f, where);
  show("position", where);
  fclose(f);

  f = fopen("fields.txt", "w");
  fputs("  17 2.5 name", f);
  fclose(f);
  f = fopen("fields.txt", "r");
  fscanf(f, "%d", n);
  fscanf(f, "%lf", r);
  fscanf(f, "%s", s);
  show("scanned", str(n) + " " + r + " " + s);
  fseek(f, 2, 0);
  show("field", str(freads1(t, 4, f)) + " [" + t + "]");
  fclose(f);

  show("copy", fcopy("fields.txt", "copy.txt"));
  show("rename onto existing", frename("copy.txt", "fields.txt"));
  show("make folder", fmakedir("Box"));
  show("move", fmove("copy.txt", "box\\moved.txt"));
  show("remove folder with file", delfolder("Box"));
  show("delete", fdelete("Box/MOVED.TXT") + fremove("fields.txt") + fremove("lines.txt") + fremove("values.bin"));
  return delfolder("box");
}
