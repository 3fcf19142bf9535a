// The texts of --help: the overview of the commands and each command's own page.
#pragma once
#include <string>

namespace tabrik::tool {

extern const char OVERVIEW[];
extern const std::string FORMATS_HELP;
extern const std::string RECOGNIZE_HELP;
extern const std::string IMPORT_HELP;
extern const std::string STATS_HELP;
extern const std::string EXPORT_HELP;
extern const std::string CONVERT_HELP;
extern const std::string LINE_ENDS_HELP;

}  // namespace tabrik::tool
