# playhost_build_settings(<target> <source>): the build's date and time, source revision and
# branch name, as definitions of one source file of <target> (so only it is rebuilt when they
# change). Taken when CMake configures the build.
#
# The date and time are the sources' own, not the clock's, so that configuring again with
# nothing changed rebuilds nothing and two builds of one commit are alike byte for byte:
# SOURCE_DATE_EPOCH when it is set, else the time of the last commit, else (no git, or no
# commit yet) the start of 1970.
function(playhost_build_settings target source)
  set(epoch "0")
  set(revision "0000000000000000000000000000000000000000")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%H:%ct WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                    OUTPUT_VARIABLE git_head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
    if(git_result EQUAL 0 AND git_head MATCHES "^([0-9a-f]+):([0-9]+)$")
      set(revision "${CMAKE_MATCH_1}")
      set(epoch "${CMAKE_MATCH_2}")
    endif()
  endif()
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set instead of the current time.
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(had_epoch FALSE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(had_epoch TRUE)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP year "%Y" UTC)
  string(TIMESTAMP month "%m" UTC)
  string(TIMESTAMP day "%d" UTC)
  string(TIMESTAMP time "%H:%M:%S" UTC)
  if(had_epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set_source_files_properties("${PLAYHOST_GAMEENGINE_DIR}/${source}" TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_DEFINITIONS "PLAYHOST_BUILD_YEAR=\"${year}\";PLAYHOST_BUILD_MONTH=\"${month}\";PLAYHOST_BUILD_DAY=\"${day}\";PLAYHOST_BUILD_TIME=\"${time}\";PLAYHOST_BUILD_REVISION=\"${revision}\";PLAYHOST_BUILD_BRANCH=\"${year}_${month}_Playhost\"")
endfunction()
