#include <cstdio>

int main() {
  // The window shell is not part of this build yet.
  std::fputs("Error: Kestrave's window is not built yet\n", stderr);
  return 1;
}
