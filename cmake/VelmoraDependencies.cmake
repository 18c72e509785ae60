# Finds the libraries the project links against and exposes them as the
# targets velmora::openssl, velmora::curl, velmora::sodium, velmora::rapidjson
# (and GTest::gtest / GTest::gtest_main / GTest::gmock, benchmark::benchmark).
#
# Native builds use Debian's -dev packages. The Windows build uses static
# libraries that scripts/bootstrap builds from Debian's source packages into
# VELMORA_DEPS_PREFIX (outside the clone).

if(WIN32)
  set(_default_deps "$ENV{VELMORA_DEPS_PREFIX}")
  if(NOT _default_deps)
    if(DEFINED ENV{VELMORA_DEPS_CACHE})
      set(_default_deps "$ENV{VELMORA_DEPS_CACHE}/current")
    else()
      set(_default_deps "$ENV{HOME}/.cache/velmora-deps/current")
    endif()
  endif()
  set(VELMORA_DEPS_PREFIX "${_default_deps}" CACHE PATH
      "Prefix holding the static mingw-w64 builds of OpenSSL, libcurl and libsodium")
  if(NOT VELMORA_DEPS_PREFIX OR NOT EXISTS "${VELMORA_DEPS_PREFIX}/lib/libcurl.a")
    message(FATAL_ERROR "VELMORA_DEPS_PREFIX (${VELMORA_DEPS_PREFIX}) holds no mingw-w64 libraries: run scripts/bootstrap first")
  endif()
  set(_deps "${VELMORA_DEPS_PREFIX}")
  set(_lib64 "${_deps}/lib64")
  if(NOT EXISTS "${_lib64}/libcrypto.a")
    set(_lib64 "${_deps}/lib")
  endif()

  add_library(velmora::openssl INTERFACE IMPORTED)
  target_include_directories(velmora::openssl INTERFACE "${_deps}/include")
  target_link_libraries(velmora::openssl INTERFACE
    "${_lib64}/libssl.a" "${_lib64}/libcrypto.a" ws2_32 crypt32 bcrypt user32 advapi32)

  add_library(velmora::curl INTERFACE IMPORTED)
  target_include_directories(velmora::curl INTERFACE "${_deps}/include")
  target_compile_definitions(velmora::curl INTERFACE CURL_STATICLIB)
  target_link_libraries(velmora::curl INTERFACE "${_deps}/lib/libcurl.a" velmora::openssl ws2_32 wldap32 iphlpapi secur32)

  add_library(velmora::sodium INTERFACE IMPORTED)
  target_include_directories(velmora::sodium INTERFACE "${_deps}/include")
  target_compile_definitions(velmora::sodium INTERFACE SODIUM_STATIC)
  target_link_libraries(velmora::sodium INTERFACE "${_deps}/lib/libsodium.a")

  # RapidJSON is header-only; only its own folder goes on the include path,
  # never /usr/include, which would shadow the mingw-w64 system headers.
  set(_rj "${CMAKE_BINARY_DIR}/rapidjson-include")
  if(NOT EXISTS "${_rj}/rapidjson")
    file(MAKE_DIRECTORY "${_rj}")
    file(CREATE_LINK /usr/include/rapidjson "${_rj}/rapidjson" SYMBOLIC)
  endif()
  add_library(velmora::rapidjson INTERFACE IMPORTED)
  target_include_directories(velmora::rapidjson SYSTEM INTERFACE "${_rj}")

  if(VELMORA_TESTS)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
else()
  find_package(OpenSSL 3 REQUIRED)
  add_library(velmora::openssl INTERFACE IMPORTED)
  target_link_libraries(velmora::openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VELMORA_CURL REQUIRED IMPORTED_TARGET libcurl)
  add_library(velmora::curl INTERFACE IMPORTED)
  target_link_libraries(velmora::curl INTERFACE PkgConfig::VELMORA_CURL)

  pkg_check_modules(VELMORA_SODIUM REQUIRED IMPORTED_TARGET libsodium)
  add_library(velmora::sodium INTERFACE IMPORTED)
  target_link_libraries(velmora::sodium INTERFACE PkgConfig::VELMORA_SODIUM)

  add_library(velmora::rapidjson INTERFACE IMPORTED)
  target_include_directories(velmora::rapidjson SYSTEM INTERFACE /usr/include)

  if(VELMORA_TESTS)
    find_package(GTest REQUIRED)
  endif()
  if(VELMORA_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()
