# The distribution's hardening flags, as Debian packages are built with them: dpkg-buildflags for
# the tree's Debian architecture (stack protector, _FORTIFY_SOURCE, format checks, read-only
# relocations, build paths made relative). Its -g -O2 are left to the build type. Programs are
# also linked to bind every symbol at start (-z now); the plug-in is linked so in every tree
# (plugin/CMakeLists.txt).
# Used by the trees the packages are made from (build/, build-arm/), not the sanitizer trees,
# whose build types and run times these flags would disturb.
find_program(KORVA_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(korva_debian_flags variable flag)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${KORVA_DEBIAN_ARCH}
      "DEB_${flag}_MAINT_STRIP=-g -O2" ${ARGN} ${KORVA_DPKG_BUILDFLAGS} --get ${flag}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

korva_debian_flags(cppflags CPPFLAGS)
korva_debian_flags(cflags CFLAGS)
korva_debian_flags(cxxflags CXXFLAGS)
korva_debian_flags(ldflags LDFLAGS)
korva_debian_flags(program_ldflags LDFLAGS DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow)

string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${ldflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${program_ldflags}")
