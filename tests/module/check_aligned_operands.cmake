# The Windows module is built to take the stack as aligned to 16 bytes, which a Windows host does
# not promise: sound only while no instruction of the DLL needs an aligned memory operand that it
# reaches through a register, as every stack slot is reached (a fixed address is a global's, which
# the linker aligns). An SSE instruction with such an operand passes if it is one of the forms that
# take any address (the unaligned moves, the 32- and 64-bit moves, inserts and conversions, the
# scalar operations); any other one, such as a spill by movaps or a packed compare with a memory
# operand, fails the check.
#
#   cmake -DOBJDUMP=... -DMODULE=TABRIK.ZOV -DLISTING=scratch-file -P check_aligned_operands.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${MODULE} OUTPUT_FILE ${LISTING} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${MODULE}")
endif()
file(STRINGS ${LISTING} instructions REGEX "^ *[0-9a-f]+:\t")
file(STRINGS ${LISTING} operands REGEX "xmm[0-9].*\\(|\\(.*xmm[0-9]")
list(LENGTH instructions instruction_count)
if(instruction_count LESS 10000)
  message(FATAL_ERROR "${MODULE}: only ${instruction_count} instructions listed; not the module's code")
endif()

set(any_address "^(movups|movupd|movdqu|lddqu|movd|movq|movlps|movhps|movlpd|movhpd|pinsrw|pextrw|cvtdq2pd|cvtps2pd|cvtpi2ps|cvtpi2pd)$")
# The scalar operations and conversions: movss, addsd, cvtsi2sd, cvttsd2si and the like.
set(scalar "(ss|sd|2si)$")
set(needs_alignment "")
set(checked 0)
foreach(line IN LISTS operands)
  if(NOT line MATCHES "^ *[0-9a-f]+:\t([a-z0-9]+) ")
    continue()
  endif()
  set(mnemonic ${CMAKE_MATCH_1})
  math(EXPR checked "${checked} + 1")
  if(NOT mnemonic MATCHES "${any_address}" AND NOT mnemonic MATCHES "${scalar}")
    string(APPEND needs_alignment "\n  ${line}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "${MODULE}: no SSE instruction with a memory operand found; the listing is not what this check reads")
endif()
if(needs_alignment)
  message(FATAL_ERROR "${MODULE}: instructions that need an aligned operand:${needs_alignment}")
endif()
message(STATUS "${MODULE}: ${checked} SSE memory operands, none that must be aligned")
