// vornview: the entry point. Parses the options, builds the emulated PC and
// the host, and runs the program.
#include <cstdio>

int main() {
  std::fprintf(stderr, "vornview: not yet built\n");
  return 2;
}
