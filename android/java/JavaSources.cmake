# The Java glue's sources for an activity class path (e.g. org/velmora/game/AppActivity): the
# templates beside this file written into OUT/<package folders>/ with their package and the
# activity's name. An app runs it once (and again when it updates the library):
#   cmake -DCLASS=org/velmora/game/AppActivity -DOUT=app/src/main/java -P android/java/JavaSources.cmake

set(_velmora_java_templates "${CMAKE_CURRENT_LIST_DIR}")

# Writes the sources; `sources_var` receives their paths.
function(velmora_java_sources class out sources_var)
    if(NOT class MATCHES "^([A-Za-z_$][A-Za-z0-9_$]*/)*[A-Za-z_$][A-Za-z0-9_$]*$")
        message(FATAL_ERROR "'${class}' is not a JNI class path such as org/velmora/game/AppActivity")
    endif()
    get_filename_component(VELMORA_JAVA_ACTIVITY_NAME "${class}" NAME)
    get_filename_component(package_dir "${class}" DIRECTORY)
    if(package_dir)
        string(REPLACE "/" "." package "${package_dir}")
        set(VELMORA_JAVA_PACKAGE_LINE "package ${package};\n")
    else()
        set(VELMORA_JAVA_PACKAGE_LINE "")
    endif()
    set(dir "${out}/${package_dir}")
    set(sources "")
    foreach(name VelmoraLib VelmoraRenderer VelmoraView Connectivity AppActivity)
        set(file "${name}")
        if(name STREQUAL "AppActivity")
            set(file "${VELMORA_JAVA_ACTIVITY_NAME}")
        endif()
        configure_file("${_velmora_java_templates}/${name}.java.in" "${dir}/${file}.java" @ONLY)
        list(APPEND sources "${dir}/${file}.java")
    endforeach()
    set(${sources_var} "${sources}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT CLASS OR NOT OUT)
        message(FATAL_ERROR "usage: cmake -DCLASS=org/velmora/game/AppActivity -DOUT=DIR -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    velmora_java_sources("${CLASS}" "${OUT}" written)
    foreach(f IN LISTS written)
        message(STATUS "wrote ${f}")
    endforeach()
endif()
