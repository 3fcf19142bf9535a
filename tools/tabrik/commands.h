// The commands of tabrik, each declared once in its own file by its table (command_table.h).
#pragma once

namespace tabrik::tool {

class Command;
struct Context;

const Command& formatsCommand();    // catalogue_commands.cpp
const Command& recognizeCommand();  // catalogue_commands.cpp
const Command& importCommand();     // import_command.cpp
const Command& statsCommand();      // statistics.cpp
const Command& exportCommand();     // export_commands.cpp
const Command& convertCommand();    // export_commands.cpp
const Command& lineEndsCommand();   // line_ends_command.cpp
const Command& prepareCommand();    // prepare_command.cpp

// The tool's version, and the version that the loaded module's file carries: tabrik --version.
int runVersion(Context& context);

}  // namespace tabrik::tool
