# playhost_build_settings(<target> <source>): the build's date and time, source revision and
# branch name, as definitions of one source file of <target> (so only it is rebuilt when they
# change). Taken when CMake configures the build.
function(playhost_build_settings target source)
  string(TIMESTAMP year "%Y" UTC)
  string(TIMESTAMP month "%m" UTC)
  string(TIMESTAMP day "%d" UTC)
  string(TIMESTAMP time "%H:%M:%S" UTC)
  set(revision "0000000000000000000000000000000000000000")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                    OUTPUT_VARIABLE git_revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
    if(git_result EQUAL 0 AND git_revision MATCHES "^[0-9a-f]+$")
      set(revision "${git_revision}")
    endif()
  endif()
  set_source_files_properties("${PLAYHOST_GAMEENGINE_DIR}/${source}" TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_DEFINITIONS "PLAYHOST_BUILD_YEAR=\"${year}\";PLAYHOST_BUILD_MONTH=\"${month}\";PLAYHOST_BUILD_DAY=\"${day}\";PLAYHOST_BUILD_TIME=\"${time}\";PLAYHOST_BUILD_REVISION=\"${revision}\";PLAYHOST_BUILD_BRANCH=\"${year}_${month}_Playhost\"")
endfunction()
