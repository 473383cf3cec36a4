# Debian's hardening flags, as `dpkg-buildflags` gives them with
# hardening=+all, in every build users get (./run's, ./test's plain build,
# the Debian package made from it, the Windows build): the stack protector,
# format-string checks, the fortified C library functions, and on Linux a
# position-independent executable whose relocations are read-only (relro)
# and resolved at start (bindnow). lintian checks the package for them.
#
# Sanitizer and fuzz builds leave them out: their instrumentation intercepts
# the plain library functions and checks more than fortify does.
if(SFX_SANITIZE OR SFX_FUZZ)
  return()
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# Fortify checks the buffer sizes the optimiser knows; without optimisation
# it checks nothing, and glibc warns.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)

if(WIN32)
  # MinGW-w64's protector and fortified functions live in libssp.
  add_link_options(-fstack-protector-strong)
else()
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
