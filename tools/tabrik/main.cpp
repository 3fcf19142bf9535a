// tabrik: the command-line host of TABRIK.ZOV.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // Records are bytes: no translation of line ends on the way in or out.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::vector<std::string> arguments(argv + 1, argv + argc);
  tabrik::tool::Console console{std::cin, std::cout, std::cerr, isatty(fileno(stderr)) != 0, ""};
  int status = tabrik::tool::runTabrik(arguments, console);
  std::cout.flush();
  return std::cout.good() ? status : tabrik::tool::exitFileFailure;
}
