/* The filter and extension strings of this test program's own module, unlike the module's own
 * texts and unlike the fallbacks, so that a catalogue entry shows from which module its texts
 * came. One source for both builds: the Windows program carries them as a string table
 * (program_strings.rc), the Linux program registers them with the stand-in. */
#ifndef TABRIK_PROGRAM_STRINGS_H
#define TABRIK_PROGRAM_STRINGS_H

#define PROGRAM_CSV_FILTER "*.PRG;*.CSV"
#define PROGRAM_CSV_EXTENSION "PRG"
#define PROGRAM_TSV_FILTER "*.PRG;*.TSV"
#define PROGRAM_TSV_EXTENSION "PRT"

#endif
