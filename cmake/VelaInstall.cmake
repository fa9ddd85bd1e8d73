# Install rules: the C library with its headers, pkg-config file and CMake
# package; the Java binding where Debian's Java policy places it; the tools.
# Components: lib, dev, jni, jni32, java, tools (one per Debian package).
include(CMakePackageConfigHelpers)

# Shared libraries are read, not run.
set(vela_library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(vela_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/velaecr)

install(TARGETS velaecr EXPORT velaecrTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
            PERMISSIONS ${vela_library_permissions})
install(FILES ${PROJECT_SOURCE_DIR}/include/velaecr.h ${PROJECT_SOURCE_DIR}/include/velaecr_client.h
              ${PROJECT_SOURCE_DIR}/include/velaecr_export.h
              ${VELA_GENERATED_INCLUDE_DIR}/velaecr_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velaecr COMPONENT dev)

# The pkg-config file names the prefix the files are installed under, which
# `cmake --install --prefix` may choose after configuring: it is written at
# install time.
set(vela_pc_template ${CMAKE_CURRENT_LIST_DIR}/velaecr.pc.in)
set(vela_pc_file ${PROJECT_BINARY_DIR}/pkgconfig/velaecr.pc)
install(CODE "
    set(VELA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(VELA_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(VELA_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(VELA_PC_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${vela_pc_template}\" \"${vela_pc_file}\" @ONLY)"
    COMPONENT dev)
install(FILES ${vela_pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

install(EXPORT velaecrTargets NAMESPACE velaecr:: DESTINATION ${vela_cmake_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velaecrConfig.cmake.in
    ${PROJECT_BINARY_DIR}/velaecrConfig.cmake INSTALL_DESTINATION ${vela_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velaecrConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velaecrConfig.cmake
              ${PROJECT_BINARY_DIR}/velaecrConfigVersion.cmake
        DESTINATION ${vela_cmake_dir} COMPONENT dev)

# System.loadLibrary("velaecrjni") finds the library in <libdir>/jni, which
# is on the JVM's library path on Debian; the jar carries its version in its
# name, with an unversioned link beside it.
if(TARGET velaecrjni)
    install(TARGETS velaecrjni LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/jni COMPONENT jni
            PERMISSIONS ${vela_library_permissions})
    get_target_property(vela_jar velaecr_jar JAR_FILE)
    set(vela_java_dir ${CMAKE_INSTALL_DATADIR}/java)
    install(FILES ${vela_jar} DESTINATION ${vela_java_dir} RENAME velaecr-${PROJECT_VERSION}.jar
            COMPONENT java)
    install(CODE "
        file(CREATE_LINK velaecr-${PROJECT_VERSION}.jar
             \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${vela_java_dir}/velaecr.jar\" SYMBOLIC)"
        COMPONENT java)
endif()
# The 32-bit library goes only into its own (i386) package.
get_property(vela_jni32_library GLOBAL PROPERTY VELA_JNI32_LIBRARY)
if(vela_jni32_library)
    set(vela_jni32_dir lib/i386-linux-gnu/jni)
    install(FILES ${vela_jni32_library} DESTINATION ${vela_jni32_dir} COMPONENT jni32
            EXCLUDE_FROM_ALL)
    # Built outside this project, so a stripping install strips it here.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${vela_jni32_dir}/libvelaecrjni.so\")
        endif()" COMPONENT jni32 EXCLUDE_FROM_ALL)
endif()

# Each program with its manual page, compressed as Debian installs them.
find_program(VELA_GZIP gzip REQUIRED)
foreach(tool vela-terminal vela-ecr)
    if(TARGET ${tool})
        install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
        set(page ${PROJECT_SOURCE_DIR}/tools/${tool}/${tool}.1)
        set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${tool}.1.gz)
        add_custom_command(OUTPUT ${compressed}
                           COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
                           COMMAND ${VELA_GZIP} -9n -c ${page} > ${compressed}
                           DEPENDS ${page} VERBATIM)
        add_custom_target(${tool}-manual-page ALL DEPENDS ${compressed})
        install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
    endif()
endforeach()
