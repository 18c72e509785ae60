# Warning flags and sanitizers shared by every target of the project.
add_compile_options(-Wall -Wextra -Werror=switch)
if(VELMORA_SANITIZE OR VELMORA_FUZZ)
  # Every report of undefined behaviour ends the run, in tests and fuzzers alike.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # For the runs (ctest here, the fuzz step of scripts/test alike): the one
  # known report of a dependency is suppressed, and a recoverable check that
  # reports anything else still halts.
  set(VELMORA_UBSAN_OPTIONS "halt_on_error=1:print_stacktrace=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/ubsan.supp")
endif()
if(VELMORA_FUZZ)
  # Coverage for libFuzzer in every library a fuzzer links; the fuzzers
  # themselves add -fsanitize=fuzzer (fuzz/*/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(WIN32)
  # Unicode Win32 API everywhere; Windows 10 is the lowest system we run on.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # One executable without DLLs beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
