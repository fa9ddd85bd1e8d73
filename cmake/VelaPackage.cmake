# Debian packages made with CPack from the install components (see
# scripts/package.sh, which builds them and the i386 JNI package):
#   libvelaecr1      lib     the shared library
#   libvelaecr-dev   dev     headers, the .so link, pkg-config and CMake files
#   libvelaecr-jni   jni     the JNI library (jni32: the same for i386)
#   libvelaecr-java  java    the jar
#   velaecr-tools    tools   the programs
set(vela_deb_version ${PROJECT_VERSION}-1)
set(vela_maintainer "velaecr maintainers <velaecr@example.org>")
set(vela_packages lib libvelaecr1 dev libvelaecr-dev jni libvelaecr-jni jni32 libvelaecr-jni
                  java libvelaecr-java tools velaecr-tools)

# Every package carries the copyright and a changelog in its doc folder.
string(TIMESTAMP vela_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(vela_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
file(WRITE ${vela_changelog} "velaecr (${vela_deb_version}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${vela_maintainer}  ${vela_changelog_date}")
execute_process(COMMAND gzip -9nf ${vela_changelog})
while(vela_packages)
    list(POP_FRONT vela_packages component package)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${vela_changelog}.gz
            DESTINATION share/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
    string(TOUPPER ${component} component)
    set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${package})
    set(CPACK_DEBIAN_${component}_FILE_NAME DEB-DEFAULT)
endwhile()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velaecr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${vela_maintainer})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib dev jni java tools)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# CPack indents the lines of an extended description and turns an empty
# line into a paragraph break.
set(vela_about "velaecr lets cash-register software drive a bank-card payment terminal
over TCP or a serial line: purchases, refunds, settlement and the other
operations of the terminal, with their results and receipts.")
set(CPACK_DEBIAN_LIB_DESCRIPTION "payment-terminal client library
${vela_about}

This package holds the shared library.")
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# The serial port discovery loads libudev at run time when it is present.
set(CPACK_DEBIAN_LIB_PACKAGE_RECOMMENDS libudev1)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/packaging/shlibs ${PROJECT_SOURCE_DIR}/packaging/symbols
    ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/shlibs
     "libvelaecr 1 libvelaecr1 (>= ${PROJECT_VERSION})\n")

set(CPACK_DEBIAN_DEV_DESCRIPTION "payment-terminal client library (development files)
${vela_about}

This package holds the headers, the pkg-config file and the CMake package.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvelaecr1 (= ${vela_deb_version})")

set(CPACK_DEBIAN_JNI_DESCRIPTION "payment-terminal client library (Java native library)
${vela_about}

This package holds the native library of the Java binding.")
set(CPACK_DEBIAN_JNI_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JNI_PACKAGE_RECOMMENDS libudev1)
set(CPACK_DEBIAN_JNI32_DESCRIPTION "${CPACK_DEBIAN_JNI_DESCRIPTION}")
set(CPACK_DEBIAN_JNI32_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JNI32_PACKAGE_RECOMMENDS libudev1)

set(CPACK_DEBIAN_JAVA_DESCRIPTION "payment-terminal client library (Java binding)
${vela_about}

This package holds the jar of the Java class ua.vela.ecr.VELALib.")
set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JAVA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS "libvelaecr-jni (>= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_TOOLS_DESCRIPTION "payment-terminal client library (tools)
${vela_about}

This package holds vela-ecr, the cash register's side on the command line
(ping a terminal, pay, settle, print receipts, trace the frames), and
vela-terminal, an emulated payment terminal to try cash-register software
against.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)

include(CPack)
