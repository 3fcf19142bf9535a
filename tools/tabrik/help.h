// The texts of --help, made from the commands' tables: the overview of the commands and each
// command's own page.
#pragma once
#include <string>

namespace tabrik::tool {

class Command;

std::string overview();
std::string helpPage(const Command& command);

}  // namespace tabrik::tool
