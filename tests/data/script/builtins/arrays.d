// Array built-ins: building, sorting, searching, reporting and freeing.
// result: int 0
global show(label, value) { puts(label + ": " + str(value)); }
global list(a) {
  text = "";
  for (i = 1; i <= ArSize(a); i += 1) text = text + ArGet(a, i) + " ";
  return text;
}

global main() {
  keys = ArCreate(0);
  show("add", ArAdd(keys, 3));
  ArAdd(keys, 1);
  ArAdd(keys, 2);
  values = ArCreate(0);
  ArAdd(values, "c");
  ArAdd(values, "a");
  ArAdd(values, "b");
  show("sort", ArSort(keys, values));
  show("values", list(values));
  show("keys", list(keys));
  ArSort(keys, keys);
  show("keys sorted", list(keys));
  show("search 3", ArBSearch(keys, 3));
  show("search 4", ArBSearch(keys, 4));
  show("insert at end", ArInsertAt(keys, 4, 9));
  OnError(0);
  show("insert beyond", ArInsertAt(keys, 6, 9));
  OnError(3);
  show("remove", ArRemoveAt(keys, 1));
  show("append", ArAppend(keys, values));
  show("all", list(keys));
  ArSetAt(keys, 1, 2.5);
  show("set", list(keys));
  show("digest", MD5(ArCreate(0)));
  ArFreeAll();
  show("report", ArReport());
  return ArCreate(0) - 1;
}
