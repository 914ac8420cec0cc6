# Sanitizer configurations are separate build directories: -DDIRAZOZU2_SANITIZE=address or =thread.
set(DIRAZOZU2_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (with undefined and leak) or 'thread'")

if(DIRAZOZU2_SANITIZE STREQUAL "address")
    # Undefined-behaviour checks stay recoverable: only then does the runtime consult the suppression file.
    # The test stage sets halt_on_error, so any report that is not suppressed still ends the run.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(DIRAZOZU2_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT DIRAZOZU2_SANITIZE STREQUAL "")
    message(FATAL_ERROR "DIRAZOZU2_SANITIZE must be empty, 'address' or 'thread'")
endif()

# A sanitizer report names the function, file and line of every frame, which line tables alone give; the full
# description of types and variables took a fifth of the compile time and most of the object size in these builds.
# Later options win, so this overrides the -g of RelWithDebInfo and Debug.
if(NOT DIRAZOZU2_SANITIZE STREQUAL "")
    add_compile_options(-g1)
endif()
