#include <cstdio>

int main(int, char**) {
  std::fprintf(stderr, "Usage: KWMapTool Type=<command> [Key=Value ...]\n");
  return 1;
}
