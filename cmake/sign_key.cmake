# The signing key setting: the Base64 text (44 characters) of 32 bytes of any value.
# Included by the top-level CMakeLists.txt; also runs on its own, which the tests use:
#   cmake -DQV_SIGN_KEY=<text> -P cmake/sign_key.cmake
function(qv_check_sign_key key)
  string(LENGTH "${key}" _len)
  if(NOT _len EQUAL 44)
    message(FATAL_ERROR "QV_SIGN_KEY must be the Base64 text of 32 bytes, 44 characters (got ${_len})")
  endif()
  # 32 bytes end in one padding "=", and the character before it holds the last 4 bits of the
  # key with its low 2 bits zero, so it is one of 16: the one canonical text of those bytes.
  if(NOT key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR "QV_SIGN_KEY is not Base64 of 32 bytes (standard alphabet, one \"=\" of padding)")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  qv_check_sign_key("${QV_SIGN_KEY}")
endif()
