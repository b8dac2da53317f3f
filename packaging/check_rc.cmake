# Compiles the Windows resource script with windres and checks what the executable would carry.
# Arguments (-D): WINDRES RC MINGW_INCLUDE
execute_process(
  COMMAND ${WINDRES} --preprocessor=cpp --preprocessor-arg=-xc-header
          --preprocessor-arg=-DRC_INVOKED --preprocessor-arg=-D_WIN32 --preprocessor-arg=-D_WIN64
          --preprocessor-arg=-D__x86_64__ -I${MINGW_INCLUDE} -i ${RC} -O rc
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "windres failed: ${err}")
endif()
# What the compiled resources must say, in windres's decompiled notation.
set(expected
    "LANGUAGE 0, 0"
    "32512 14 /\\* RT_GROUP_ICON \\*/"
    "0, 1, 6,"
    "\"\\\\040\\\\040\\\\000\\\\000\", 1, 32,[^\n]*Element no 1"
    "\"\\\\020\\\\020\\\\000\\\\000\", 1, 32,[^\n]*Element no 2"
    "\"\\\\030\\\\030\\\\000\\\\000\", 1, 32,[^\n]*Element no 3"
    "\"\\\\060\\\\060\\\\000\\\\000\", 1, 32,[^\n]*Element no 4"
    "\"\\\\100\\\\100\\\\000\\\\000\", 1, 32,[^\n]*Element no 5"
    "\"\\\\000\\\\000\\\\000\\\\000\", 1, 32,[^\n]*Element no 6"
    "FILEVERSION 1, 0, 0, 0"
    "PRODUCTVERSION 1, 0, 0, 0"
    "FILEOS 0x40004"
    "FILETYPE 0x1"
    "BLOCK \"000004b0\""
    "VALUE \"CompanyName\", \"lumrafm\""
    "VALUE \"FileDescription\", \"Lumra FM\""
    "VALUE \"FileVersion\", \"1.0.0\""
    "VALUE \"ProductName\", \"Lumra FM\""
    "VALUE \"ProductVersion\", \"1.0.0\""
    "VALUE \"Translation\", 0x0, 1200"
    "RT_MANIFEST"
    "name=\"\"Microsoft.Windows.Common-Controls\"\""
    "version=\"\"6.0.0.0\"\""
    "publicKeyToken=\"\"6595b64144ccf1df\"\"")
set(missing "")
foreach(pattern IN LISTS expected)
  if(NOT out MATCHES "${pattern}")
    list(APPEND missing "${pattern}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "the compiled resources lack:\n  ${text}")
endif()
