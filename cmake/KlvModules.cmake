# Module helpers. klvcore is every non-ui module of app/ and platform/; it must
# never reach Qt Widgets, so logic cannot open a window. klvui holds the ui/ folders.

set_property(GLOBAL PROPERTY KLV_CORE_MODULES "")
set_property(GLOBAL PROPERTY KLV_UI_MODULES "")

# The sources of the current folder and of its topic sub-folders.
function(_klv_module_sources out)
    set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(sub ${ARGN})
        list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
    endforeach()
    file(GLOB srcs CONFIGURE_DEPENDS ${globs})
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# klv_module(<name> [SUBDIRS <topic folders>...] [DEPS <targets>...]): a static
# library klv_<name> of the folder's sources and those of its topic folders,
# part of klvcore. A subsystem is one library; its topics are folders in it.
function(klv_module name)
    cmake_parse_arguments(M "" "" "SUBDIRS;DEPS" ${ARGN})
    foreach(dep ${M_DEPS})
        if(dep MATCHES "Widgets|PrintSupport|^klv_ui_|^klvui$")
            message(FATAL_ERROR "core module ${name} may not link ${dep}")
        endif()
    endforeach()
    _klv_module_sources(srcs ${M_SUBDIRS})
    add_library(klv_${name} STATIC ${srcs})
    target_include_directories(klv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(klv_${name} PUBLIC Qt6::Core ${M_DEPS})
    set_property(GLOBAL APPEND PROPERTY KLV_CORE_MODULES klv_${name})
endfunction()

# klv_ui_module(<name> [DEPS <targets>...]): the windows of a subsystem, part of klvui.
function(klv_ui_module name)
    cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
    _klv_module_sources(srcs)
    add_library(klv_ui_${name} STATIC ${srcs})
    target_include_directories(klv_ui_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(klv_ui_${name} PUBLIC Qt6::Widgets Qt6::PrintSupport ${M_DEPS})
    set_property(GLOBAL APPEND PROPERTY KLV_UI_MODULES klv_ui_${name})
endfunction()

function(klv_finish_aggregates)
    get_property(core GLOBAL PROPERTY KLV_CORE_MODULES)
    get_property(ui GLOBAL PROPERTY KLV_UI_MODULES)
    add_library(klvcore INTERFACE)
    target_link_libraries(klvcore INTERFACE ${core})
    add_library(klvui INTERFACE)
    target_link_libraries(klvui INTERFACE klvcore Qt6::Widgets Qt6::PrintSupport ${ui})
endfunction()

# klv_test(<name> [DEPS <targets>...]): one GoogleTest executable of the folder's
# .cpp files, run headless under CTest.
function(klv_test name)
    cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE klv_test_main GTest::gtest GTest::gmock ${T_DEPS})
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 120)
endfunction()

# klv_bench(<name> [DEPS <targets>...]): a Google Benchmark program, built but not run by the tests.
function(klv_bench name)
    if(NOT benchmark_FOUND)
        return()
    endif()
    cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_DEPS})
endfunction()
