# Warning flags and sanitizers shared by every target of the project.
add_compile_options(-Wall -Wextra -Werror=switch)
if(VELMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(WIN32)
  # Unicode Win32 API everywhere; Windows 10 is the lowest system we run on.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # One executable without DLLs beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
