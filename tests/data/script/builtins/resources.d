// Resources: named copies of values, found without regard to case.
// result: int 1
global show(label, value) { puts(label + ": " + str(value)); }

global main() {
  SetResource("Count", 5);
  SetResource("COUNT", 6);
  SetResource("Name", "x");
  show("get", GetResource("count", value));
  show("value", value);
  show("missing", GetResource("none", value));
  show("delete", DeleteResource("name"));
  show("delete again", DeleteResource("name"));
  show("delete all", DeleteResource(""));
  show("gone", GetResource("Count", value));
  return SetResource("Count", EmptyValue());
}
