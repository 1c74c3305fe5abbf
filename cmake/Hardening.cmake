# Debian's hardening for every program and test built here: fortified functions, strong stack
# protector, full RELRO (relro + bind-now), position-independent executables, format checks.
# The flags are the ones `dpkg-buildflags` gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all,
# read at configure time; without dpkg-buildflags, the same flags as Debian 12 gives them.
#
# What is taken from them, and what not:
# - -O2 and -g: no. The build type decides optimisation and debugging information.
# - -ffile-prefix-map=<current directory>=.: no. dpkg-buildflags means the directory that
#   dpkg-buildpackage runs in, the source root; cmake may be run from anywhere. The map only
#   changes __FILE__ and the debugging information: the packaged programs are stripped and
#   hold no path of the build (no __FILE__ in them), and relative paths in the debugging
#   information would only make the build folder's programs harder to debug.
# - -D_FORTIFY_SOURCE: only for optimised build types (Release, RelWithDebInfo, MinSizeRel):
#   glibc warns that it needs optimisation, and -Werror makes that an error. Never with the
#   sanitizers: their builds are Debug (-O0), and the fortified __*_chk calls go around some
#   of their interceptors. -U first: some compilers (Ubuntu's) define it already.
# - PIE: Debian's compiler makes position-independent executables by default, so
#   dpkg-buildflags gives no flag for it. Qt 6 on Debian is built with -reduce-relocations and
#   wants the code that uses it compiled with -fPIC, not -fPIE (Qt6::Core adds -fPIC to every
#   target that links it), so CMAKE_POSITION_INDEPENDENT_CODE (which means -fPIE for
#   executables) is not set: executables are linked with -pie explicitly instead, which with
#   -fPIC objects gives an executable of ELF type DYN with the PIE flag. (Qt 6.4's check in
#   qglobal.h would let -fPIE through, GCC defines __PIC__ for it too: nothing else catches it.)
# The rest (stack protector, relro, bind-now, PIE, format checks) goes into every build type,
# the sanitizer builds included.
option(DRAVOLINK_HARDENING "Build with Debian's hardening flags (dpkg-buildflags hardening=+all)" ON)

# A function, so that its variables stay in it.
function(dravolink_hardening)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(STATUS "Hardening: not for ${CMAKE_CXX_COMPILER_ID}")
    return()
  endif()

  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  # What dpkg-buildflags gives on Debian 12 (amd64), for a machine without it.
  set(fallback_CPPFLAGS "-Wdate-time -D_FORTIFY_SOURCE=2")
  set(fallback_CXXFLAGS "-g -O2 -fstack-protector-strong -Wformat -Werror=format-security")
  set(fallback_LDFLAGS "-Wl,-z,relro -Wl,-z,now")
  set(hardening_source "built-in defaults")
  if(DPKG_BUILDFLAGS)
    set(hardening_source "dpkg-buildflags")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE result ERROR_QUIET)
      if(NOT result EQUAL 0)
        set(hardening_source "built-in defaults")
      endif()
    endforeach()
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    if(hardening_source STREQUAL "built-in defaults")
      set(flags_${kind} "${fallback_${kind}}")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags_${kind}}")
    set(hardening_${kind} "")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-O|^-g|^-f(file|debug|macro)-prefix-map=")
        continue()
      endif()
      list(APPEND hardening_${kind} ${flag})
    endforeach()
  endforeach()

  set(fortify "")
  set(compile_flags "")
  foreach(flag IN LISTS hardening_CPPFLAGS hardening_CXXFLAGS)
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      set(fortify ${flag})
    else()
      list(APPEND compile_flags ${flag})
    endif()
  endforeach()

  add_compile_options(${compile_flags})
  if(fortify AND NOT DRAVOLINK_SANITIZE AND NOT DRAVOLINK_TSAN)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;${fortify}>")
  endif()
  add_link_options(${hardening_LDFLAGS} "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")

  string(JOIN " " summary ${compile_flags} ${hardening_LDFLAGS})
  if(fortify AND NOT DRAVOLINK_SANITIZE AND NOT DRAVOLINK_TSAN)
    string(APPEND summary " ${fortify} (optimised builds)")
  endif()
  message(STATUS "Hardening (${hardening_source}): ${summary}; executables -pie")
endfunction()

if(DRAVOLINK_HARDENING)
  dravolink_hardening()
endif()
