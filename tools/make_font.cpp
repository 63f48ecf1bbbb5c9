// Placeholder until the font converter lands: writes an empty translation unit.
#include <fstream>
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::ofstream(argv[2]) << "// no glyphs yet\n";
  return 0;
}
