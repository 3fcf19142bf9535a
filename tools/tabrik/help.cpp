// The texts of --help: the overview of the commands and each command's own page.
#include "help.h"

namespace tabrik::tool {

namespace {

const std::string ENCODING_HELP =
    "  --encoding NAME  the character set of the file: utf-8 (the default), or any that the\n"
    "                   system's converter knows (iconv on Linux, the code pages on Windows),\n"
    "                   by name (windows-1250, iso-8859-2, shift_jis, gbk, big5, ...) or by\n"
    "                   code page number. A byte that is not text in it stands in JSON as\n"
    "                   \\udc80..\\udcff (U+DC00 plus the byte), which export writes back as\n"
    "                   that byte, so that import and export give back the same bytes. The\n"
    "                   module tells where a character of two bytes ends by the ANSI code\n"
    "                   page alone: a set of such characters warns unless it is that page.\n";

}  // namespace

const char OVERVIEW[] =
    "usage: tabrik COMMAND [ARGUMENTS]\n"
    "\n"
    "Reads and writes delimited text (CSV, TSV) through the module TABRIK.ZOV beside this program.\n"
    "\n"
    "commands:\n"
    "  formats                      the formats that the module offers\n"
    "  recognize FILE...            the format of each file, or why it has none\n"
    "  import FILE                  the records, as JSON Lines or as a table\n"
    "  stats FILE                   the field map and figures of the records\n"
    "  export OUT --format csv|tsv  write records read as JSON Lines from standard input\n"
    "  convert IN OUT --to csv|tsv  import a file and export its records\n"
    "  line-ends FILE [OUT]         rewrite lines that end with LF alone to end with CR LF\n"
    "  prepare IN [OUT]             make any delimited text one that the module reads as meant\n"
    "\n"
    "'tabrik COMMAND --help' describes a command; 'tabrik --version' prints the versions of the\n"
    "tool and of the module.\n"
    "\n"
    "exit status:\n"
    "  0  success\n"
    "  1  a file is not delimited text (405)\n"
    "  2  the command line is wrong\n"
    "  3  a file could not be read or written\n"
    "  4  out of memory\n"
    "  5  the records cannot be written (input that is not JSON Lines of strings,\n"
    "     a character that the encoding cannot hold, a zero byte)\n"
    "  6  the module or KOLVEX.DLL, beside it, could not be loaded\n"
    "  7  there is no such record (--record, --last, --previous)\n";

const std::string FORMATS_HELP =
    "usage: tabrik formats\n"
    "\n"
    "Lists the module's catalogue: each format's code, name, file-name filter, default\n"
    "extension and description.\n";

const std::string RECOGNIZE_HELP =
    "usage: tabrik recognize FILE...\n"
    "\n"
    "Tells the format of each file by its content: CSV or TSV (lines of text without\n"
    "delimiters count as TSV). For a file that is not delimited text it says why, and for\n"
    "one that the module would read otherwise than it was meant (a byte order mark, fields\n"
    "separated by semicolons, a quotation mark that is never closed) what to do.\n";

const std::string IMPORT_HELP =
    "usage: tabrik import FILE [--header] [--output json|table] [--record N | --last]\n"
    "                     [--previous] [--module-positioning] [--encoding NAME]\n"
    "\n"
    "Prints the records of FILE. As JSON Lines (the default) the first line is an array of\n"
    "the field names and each record follows as an object whose keys are field numbers;\n"
    "empty fields are left out.\n"
    "\n"
    "  --header         the first line of FILE holds the field names\n"
    "  --output FORMAT  json or table\n"
    "  --record N       only record N, counted from 1 after the header line\n"
    "  --last           only the last record\n"
    "  --previous       backwards, from the last record (or record N) to the first\n"
    "  --module-positioning\n"
    "                   find the records of --record, --last and --previous with the module's\n"
    "                   own positioning, as a host that asks for them sees them: it moves by\n"
    "                   lines, so an empty line or a line end inside a quoted field before the\n"
    "                   record lands it that many lines earlier, and N runs up to 32767\n" +
        ENCODING_HELP +
        "\n"
        "Without --module-positioning the records are counted as the file is read forward, so\n"
        "record N is the Nth record whatever line ends its fields hold.\n";

const std::string STATS_HELP =
    "usage: tabrik stats FILE [--header] [--encoding NAME]\n"
    "\n"
    "Prints the field map of FILE (the header's names, then generated names up to the widest\n"
    "record) and figures of its records: their number, the widest and the narrowest, the\n"
    "longest field and the longest record. A record's width is the number of its last\n"
    "non-empty field; lengths count the bytes of the fields' texts.\n"
    "\n"
    "  --header         the first line of FILE holds the field names\n" +
        ENCODING_HELP;

const std::string EXPORT_HELP =
    "usage: tabrik export OUT --format csv|tsv [--header] [--encoding NAME]\n"
    "\n"
    "Writes OUT through the module from JSON Lines on standard input: each line an array of\n"
    "strings (fields 1, 2, ...) or an object whose keys are field numbers, as import prints\n"
    "them. Empty lines are passed over. OUT is written as a new file beside it, which takes\n"
    "its place once it is whole: nothing changes when the input is not valid or the writing\n"
    "fails, a symbolic link is followed, the permissions of the file replaced are kept, and -\n"
    "writes to standard output.\n"
    "\n"
    "  --format FORMAT  csv or tsv\n"
    "  --header         the first line holds the field names, written as a header row\n" +
        ENCODING_HELP;

const std::string CONVERT_HELP =
    "usage: tabrik convert IN OUT --to csv|tsv [--header]\n"
    "\n"
    "Imports IN and exports its records to OUT, their bytes unchanged. OUT is written as a\n"
    "new file beside it, which takes its place once it is whole: a failure leaves OUT as it\n"
    "was, OUT may be IN, a symbolic link is followed, the permissions of the file replaced\n"
    "are kept, and - writes to standard output.\n"
    "\n"
    "  --to FORMAT  csv or tsv\n"
    "  --header     the first line of IN holds the field names; OUT gets a header row of\n"
    "               the field map's names (those of the header, then generated names for\n"
    "               wider records)\n";

}  // namespace tabrik::tool

namespace tabrik::tool {

const std::string LINE_ENDS_HELP =
    "usage: tabrik line-ends FILE [OUT] [--format csv|tsv]\n"
    "\n"
    "Rewrites each line end of LF alone as CR LF, as the module needs them: a CR LF stays, a\n"
    "lone CR stays, and an LF inside a quoted field stays, so that the module reads the fields\n"
    "that a reader of RFC 4180 reads from the original. Without OUT, FILE itself is replaced\n"
    "once the new text is whole (and left alone when nothing needs a change); - as OUT writes\n"
    "to standard output. Says how many line ends it changed.\n"
    "\n"
    "  --format FORMAT  csv (the default) or tsv: where fields begin, so where quoted fields do\n";

}  // namespace tabrik::tool
