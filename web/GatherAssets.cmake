# cmake -DFROM=DIR -DTO=DIR -DFONT=FILE -DFONT_NAME=NAME -P GatherAssets.cmake: the resources of
# a native build's folder (which also holds the generators' build files), and the font.
file(REMOVE_RECURSE "${TO}")
file(COPY "${FROM}/" DESTINATION "${TO}" FILES_MATCHING
    PATTERN "*.png" PATTERN "*.mp3" PATTERN "*.plist" PATTERN "*.ttf"
    PATTERN "CMakeFiles" EXCLUDE)
configure_file("${FONT}" "${TO}/${FONT_NAME}" COPYONLY)
