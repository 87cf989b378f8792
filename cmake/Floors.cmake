# The floors of the tree (engine, app, scenes, game, driver, ...) each see only their own
# folders and those of the floors they link. A floor's include root is a folder of the build
# tree holding links to its own source folders alone, so an include of a folder above (or
# beside) it does not resolve and fails to build.

# Links `src` at `dst`, or, when a folder of `excluded` lies inside `src`, makes `dst` a folder
# that links every entry of `src` but those.
function(_velmora_link_tree src dst excluded)
    set(split FALSE)
    foreach(ex IN LISTS excluded)
        string(FIND "${ex}/" "${src}/" at)
        if(at EQUAL 0)
            set(split TRUE)
        endif()
    endforeach()
    if(NOT split)
        if(IS_SYMLINK "${dst}")
            file(READ_SYMLINK "${dst}" current)
            if(current STREQUAL src)
                return()
            endif()
            file(REMOVE "${dst}")
        elseif(EXISTS "${dst}")
            message(FATAL_ERROR "${dst} is in the way of the include root's link to ${src}")
        endif()
        get_filename_component(parent "${dst}" DIRECTORY)
        file(MAKE_DIRECTORY "${parent}")
        file(CREATE_LINK "${src}" "${dst}" SYMBOLIC)
        return()
    endif()
    if(IS_SYMLINK "${dst}")
        file(REMOVE "${dst}")
    endif()
    file(MAKE_DIRECTORY "${dst}")
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS "${src}/*")
    foreach(entry IN LISTS entries)
        if(NOT entry IN_LIST excluded)
            get_filename_component(name "${entry}" NAME)
            _velmora_link_tree("${entry}" "${dst}/${name}" "${excluded}")
        endif()
    endforeach()
endfunction()

# velmora_include_root(TARGET <target> SCOPE <PUBLIC|PRIVATE> FOLDERS <folder>...
#                      [EXCLUDE <folder>...])
# Gives the target an include root that holds exactly FOLDERS (paths from the top of the
# tree), without the EXCLUDE folders inside them.
function(velmora_include_root)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;SCOPE" "FOLDERS;EXCLUDE")
    set(root "${PROJECT_BINARY_DIR}/include/${arg_TARGET}")
    set(excluded)
    foreach(ex IN LISTS arg_EXCLUDE)
        list(APPEND excluded "${PROJECT_SOURCE_DIR}/${ex}")
    endforeach()
    foreach(folder IN LISTS arg_FOLDERS)
        _velmora_link_tree("${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" "${excluded}")
    endforeach()
    target_include_directories(${arg_TARGET} ${arg_SCOPE} "${root}")
endfunction()

# velmora_floor(<target> FOLDERS <folder>... [LINKS <target>...])
# A floor: a static library of the sources under FOLDERS, with those folders as its include
# root, linking (and so seeing) the floors below it.
function(velmora_floor target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;LINKS")
    set(sources)
    foreach(folder IN LISTS arg_FOLDERS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    add_library(${target} STATIC ${sources})
    velmora_include_root(TARGET ${target} SCOPE PUBLIC FOLDERS ${arg_FOLDERS})
    target_link_libraries(${target} PUBLIC ${arg_LINKS} PRIVATE velmora_warnings)
endfunction()
