# Compiler and linker settings of every build of the project's sources (the
# main build and the 32-bit Java binding's).
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_compile_options(-Wall -Wextra)
if(VELA_WERROR)
    add_compile_options(-Werror)
endif()
if(VELA_SANITIZE)
    add_compile_options(-fsanitize=${VELA_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${VELA_SANITIZE})
endif()

# Optimised builds get the flags Debian builds its packages with: a stack
# protector, checked string and memory functions, and a read-only relocation
# table bound at load time. Sanitizer and fuzzing builds leave them out
# (fortified functions hide accesses from the sanitizers).
if(VELA_HARDENING AND NOT VELA_SANITIZE AND NOT VELA_BUILD_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    add_compile_definitions(_FORTIFY_SOURCE=2)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
