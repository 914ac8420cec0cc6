# Run by the build (cmake -P): the plug-in installed for a user, as the README's install makes it, and two decoy
# LV2 bundles, copied once a build into one folder. The host tests link these files into each test's own HOME:
# a test process copying them itself took a gigabyte for a sanitizer build's bundles, a dozen tests at a time.
# They are copies, not links to the built bundles, so that the folder a host loaded from still tells them apart.
#
#   LV2_BUNDLE, VST3_BUNDLE  the built bundles
#   DESTINATION              lv2/, vst3/, decoy-home/ and decoy-path/ are made in it
#   LV2URI, DECOY_URI        the decoys declare DECOY_URI (sorting before ours) where the built bundle has LV2URI

# Run as a script, this file sets no minimum version, which would leave if(IN_LIST) unknown.
cmake_policy(SET CMP0057 NEW)

foreach(variable LV2_BUNDLE VST3_BUNDLE DESTINATION LV2URI DECOY_URI)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "UserInstallation.cmake needs -D${variable}=...")
    endif()
endforeach()

# file(COPY) leaves a file whose time matches its source, so a build that changed nothing copies nothing; what the
# source no longer has is removed, so that a copy never holds a file the built bundle lost.
function(mirror_folder from to)
    file(GLOB_RECURSE wanted RELATIVE "${from}" LIST_DIRECTORIES false "${from}/*")
    if(EXISTS "${to}")
        file(GLOB_RECURSE present RELATIVE "${to}" LIST_DIRECTORIES false "${to}/*")
        foreach(file IN LISTS present)
            if(NOT file IN_LIST wanted)
                file(REMOVE "${to}/${file}")
            endif()
        endforeach()
    endif()
    file(COPY "${from}/" DESTINATION "${to}" USE_SOURCE_PERMISSIONS)
endfunction()

get_filename_component(lv2_name "${LV2_BUNDLE}" NAME)
get_filename_component(vst3_name "${VST3_BUNDLE}" NAME)
mirror_folder("${LV2_BUNDLE}" "${DESTINATION}/lv2/${lv2_name}")
mirror_folder("${VST3_BUNDLE}" "${DESTINATION}/vst3/${vst3_name}")

# The same file names as ours, another URI: a host that picks a binary by its name alone loads the decoy's.
foreach(folder decoy-home decoy-path)
    set(decoy "${DESTINATION}/${folder}/AAADecoy.lv2")
    mirror_folder("${LV2_BUNDLE}" "${decoy}")
    file(GLOB turtle_files "${decoy}/*.ttl")
    foreach(turtle IN LISTS turtle_files)
        file(READ "${turtle}" text)
        string(REPLACE "${LV2URI}" "${DECOY_URI}" decoy_text "${text}")
        if(NOT decoy_text STREQUAL text)
            file(WRITE "${turtle}" "${decoy_text}")
        endif()
    endforeach()
endforeach()
