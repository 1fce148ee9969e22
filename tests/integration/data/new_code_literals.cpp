// A source that writes product codes as a call's argument and as a case
// label, which the code-constant check must report; neither the comparison
// nor the text that hold a code's digits count.

#include <string>

int kindOf(int objectClass, std::string& text) {
  if (text.size() > 500) text.clear();
  text = "60710";
  setNumber(objectClass, 60710, 3);
  switch (objectClass) {
    case 60500: return 1;
    default: return 0;
  }
}
