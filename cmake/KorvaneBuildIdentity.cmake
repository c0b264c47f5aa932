# What a built file says about itself: the linker's build-id note (a hash of
# the linked bytes, so two builds of one tree carry the same) and, linked into
# the plug-in and both hosts, a note naming the commit (KorvaneBuildCommit.cmake).
# Some toolchains leave --build-id out by default; the hosts read the note, so
# every link asks for it.
add_link_options(LINKER:--build-id=sha1)

set(KORVANE_BUILD_COMMIT "" CACHE STRING
  "The commit to name when the sources are not a git checkout of their own (a copy or a tarball of one)")
set(KORVANE_COMMIT_NOTE_SOURCE ${PROJECT_BINARY_DIR}/generated/BuildCommitNote.cpp)
add_custom_target(korvane_commit_note_source
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${KORVANE_COMMIT_NOTE_SOURCE}
          -DGIVEN_COMMIT=${KORVANE_BUILD_COMMIT}
          -P ${PROJECT_SOURCE_DIR}/cmake/KorvaneBuildCommit.cmake
  BYPRODUCTS ${KORVANE_COMMIT_NOTE_SOURCE}
  COMMENT "Naming the commit the sources stand at"
  VERBATIM)
# An object library, not a static one: nothing references the note, and the
# linker would leave an archive member out.
add_library(korvane_commit_note OBJECT ${KORVANE_COMMIT_NOTE_SOURCE})
set_target_properties(korvane_commit_note PROPERTIES POSITION_INDEPENDENT_CODE ON)
# It is compiled in the build tree's top folder, whose path the prefix maps
# (which end in "/") do not catch; the note needs no debug information.
target_compile_options(korvane_commit_note PRIVATE -g0)
add_dependencies(korvane_commit_note korvane_commit_note_source)
