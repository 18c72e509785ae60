# The five texts compiled into the program: the update server's address, the
# SHA-256 pins of its public key, the base address of the update files, the
# release publisher's Ed25519 public keys and the release channel.
#
# A release build passes real values. By default a throwaway TLS key and
# certificate for the local update server and a throwaway Ed25519 publisher
# key are generated in the build tree (never in the source tree) and their pin
# and public key are compiled in, with https://127.0.0.1:<port> and "test".

set(VELMORA_TEST_PORT 47443 CACHE STRING "Port of the local update server for the throwaway configuration")
set(VELMORA_KEYS_DIR "${CMAKE_BINARY_DIR}/testkeys")

function(_velmora_sh out cmd)
  execute_process(COMMAND bash -c "set -o pipefail; ${cmd}"
    OUTPUT_VARIABLE value RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${cmd}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${VELMORA_KEYS_DIR}/publisher.pem")
  file(MAKE_DIRECTORY "${VELMORA_KEYS_DIR}")
  _velmora_sh(_ "cd '${VELMORA_KEYS_DIR}' && umask 077 && \
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.crt \
  -days 3650 -subj /CN=velmora-test-server 2>/dev/null && \
openssl genpkey -algorithm ed25519 -out publisher.tmp && mv publisher.tmp publisher.pem")
endif()
_velmora_sh(_velmora_pin_hex "openssl x509 -in '${VELMORA_KEYS_DIR}/server.crt' -pubkey -noout | openssl pkey -pubin -outform DER | openssl dgst -sha256 -hex | sed 's/.*= *//'")
_velmora_sh(_velmora_pin_b64 "openssl x509 -in '${VELMORA_KEYS_DIR}/server.crt' -pubkey -noout | openssl pkey -pubin -outform DER | openssl dgst -sha256 -binary | base64")
_velmora_sh(_velmora_pub_b64 "openssl pkey -in '${VELMORA_KEYS_DIR}/publisher.pem' -pubout -outform DER | tail -c 32 | base64")
file(WRITE "${VELMORA_KEYS_DIR}/pin.hex" "${_velmora_pin_hex}\n")
file(WRITE "${VELMORA_KEYS_DIR}/pin.b64" "${_velmora_pin_b64}\n")
file(WRITE "${VELMORA_KEYS_DIR}/publisher.pub.b64" "${_velmora_pub_b64}\n")

# Each text is taken from its cache variable when that is set, and otherwise
# derived from the throwaway keys and VELMORA_TEST_PORT (so changing the port
# moves both addresses).
set(VELMORA_SERVER_URL "" CACHE STRING "Update server address (https URL); empty: https://127.0.0.1:<VELMORA_TEST_PORT>")
set(VELMORA_SERVER_SPKI_SHA256 "" CACHE STRING "SHA-256 pins of the server's SubjectPublicKeyInfo (;-separated list); empty: the throwaway key's")
set(VELMORA_UPDATE_URL "" CACHE STRING "Base address of the update files (ends in /); empty: the server address and /updates/")
set(VELMORA_PUBLISHER_KEYS "" CACHE STRING "Release publisher Ed25519 public keys, base64 (;-separated list); empty: the throwaway key's")
set(VELMORA_CHANNEL "test" CACHE STRING "Release channel: test or stable")

set(_server_url "${VELMORA_SERVER_URL}")
if(_server_url STREQUAL "")
  set(_server_url "https://127.0.0.1:${VELMORA_TEST_PORT}")
endif()
set(_pins "${VELMORA_SERVER_SPKI_SHA256}")
if(_pins STREQUAL "")
  set(_pins "${_velmora_pin_hex}")
endif()
set(_update_url "${VELMORA_UPDATE_URL}")
if(_update_url STREQUAL "")
  set(_update_url "${_server_url}/updates/")
endif()
set(_keys "${VELMORA_PUBLISHER_KEYS}")
if(_keys STREQUAL "")
  set(_keys "${_velmora_pub_b64}")
endif()

function(_velmora_cxx_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
function(_velmora_cxx_list out list)
  set(items "")
  foreach(item IN LISTS list)
    _velmora_cxx_string(q "${item}")
    string(APPEND items "    ${q},\n")
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

_velmora_cxx_string(VELMORA_CXX_SERVER_URL "${_server_url}")
_velmora_cxx_list(VELMORA_CXX_PINS "${_pins}")
list(LENGTH _pins VELMORA_PIN_COUNT)
_velmora_cxx_string(VELMORA_CXX_UPDATE_URL "${_update_url}")
_velmora_cxx_list(VELMORA_CXX_KEYS "${_keys}")
list(LENGTH _keys VELMORA_KEY_COUNT)
_velmora_cxx_string(VELMORA_CXX_CHANNEL "${VELMORA_CHANNEL}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config_texts.h.in
  ${CMAKE_BINARY_DIR}/generated/velmora/build_config_texts.h @ONLY)

# Header-only target that carries the generated texts.
add_library(velmora_build_config_texts INTERFACE)
target_include_directories(velmora_build_config_texts INTERFACE ${CMAKE_BINARY_DIR}/generated)
