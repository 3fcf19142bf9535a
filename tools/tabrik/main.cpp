// tabrik: the command-line host of TABRIK.ZOV.
#include <iostream>

#include "cli.h"
#include "console.h"
#include "file_names.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // Records are bytes: no translation of line ends on the way in.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  tabrik::tool::StandardStreams streams;
  tabrik::tool::Console console{std::cin, streams.out(), streams.err(), streams.progressBar(), "",
                                tabrik::tool::standardInputSize(), streams.errorTerminal()};
  const int status = tabrik::tool::runTabrik(tabrik::tool::programArguments(argc, argv), console);
  streams.out().flush();
  return streams.out().good() ? status : tabrik::tool::exitFileFailure;
}
