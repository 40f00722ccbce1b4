# Holds a source tree to one lookup for shown texts, Localization::i18n. The toolkit's tr() knows
# none of our catalogues, and inside any QObject class it hides a file's own helper of that name,
# so a screen would show the raw message key. Prints file:line for every call of tr(),
# QCoreApplication::translate() or the toolkit's marking macros, and fails when there is any.
#
#   cmake -DQV_SRC=src -P cmake/check_toolkit_tr.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT QV_SRC)
  message(FATAL_ERROR "usage: cmake -DQV_SRC=<source tree> -P check_toolkit_tr.cmake")
endif()

get_filename_component(_root "${QV_SRC}" ABSOLUTE)
file(GLOB_RECURSE _files RELATIVE ${_root} ${_root}/*.cpp ${_root}/*.h ${_root}/*.inc)
list(SORT _files)
set(_faults 0)
foreach(_file IN LISTS _files)
  file(STRINGS ${_root}/${_file} _lines)
  set(_row 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _row "${_row} + 1")
    if(_line MATCHES "(^|[^A-Za-z0-9_])(tr|qsTr|QT_TR_NOOP|QT_TRANSLATE_NOOP|QCoreApplication::translate)[ \t]*\\(")
      message("${QV_SRC}/${_file}:${_row}: ${CMAKE_MATCH_2}() is the toolkit's lookup; shown texts go through Localization::i18n")
      math(EXPR _faults "${_faults} + 1")
    endif()
  endforeach()
endforeach()
if(_faults GREATER 0)
  message(FATAL_ERROR "${_faults} toolkit lookup fault(s)")
endif()
message("no toolkit lookup in ${QV_SRC}")
