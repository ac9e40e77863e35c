# Renders one settings file with sealora-render on the offscreen platform and
# on an X server (xvfb-run, xcb) and requires byte-identical PNG files, so a
# stamp looks the same whichever platform plugin drew it.
#   cmake -DRENDER=... -DXVFB_RUN=... -DSETTINGS=... -DWORK_DIR=... -P compare_platforms.cmake
foreach(var RENDER XVFB_RUN SETTINGS WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(offscreen "${WORK_DIR}/offscreen.png")
set(xcb "${WORK_DIR}/xcb.png")

execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${RENDER}" "${SETTINGS}" "${offscreen}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "offscreen render failed: ${status}")
endif()

execute_process(
    COMMAND "${XVFB_RUN}" -a -s "-screen 0 1024x768x24"
            "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=xcb "${RENDER}" "${SETTINGS}" "${xcb}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "xcb render failed: ${status}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${offscreen}" "${xcb}"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
    message(FATAL_ERROR "offscreen and xcb renders differ: ${offscreen} ${xcb}")
endif()
message(STATUS "offscreen and xcb renders are identical")
