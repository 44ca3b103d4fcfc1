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

# The sources of the named folders only ("." for the current one).
function(_klv_folder_sources out)
    set(globs "")
    foreach(dir ${ARGN})
        list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    endforeach()
    file(GLOB srcs CONFIGURE_DEPENDS ${globs})
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# klv_ui_module(<name> [FOLDERS <folders>...] [DEPS <targets>...]): the windows of a subsystem,
# part of klvui: the current folder's sources, or those of the named folders (a subsystem's
# ui/ and its topics' ui/ folders, declared from the subsystem's own CMakeLists.txt).
function(klv_ui_module name)
    cmake_parse_arguments(M "" "" "FOLDERS;DEPS" ${ARGN})
    if(M_FOLDERS)
        _klv_folder_sources(srcs ${M_FOLDERS})
    else()
        _klv_module_sources(srcs)
    endif()
    add_library(klv_ui_${name} STATIC ${srcs})
    target_include_directories(klv_ui_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(klv_ui_${name} PUBLIC Qt6::Widgets Qt6::PrintSupport ${M_DEPS})
    set_property(GLOBAL APPEND PROPERTY KLV_UI_MODULES klv_ui_${name})
endfunction()

# Static libraries may link each other in a circle without the linker noticing; the modules
# are meant to form a ladder, so a circle among them stops the configure.
function(_klv_check_ladder target path)
    get_target_property(deps ${target} LINK_LIBRARIES)
    if(NOT deps)
        return()
    endif()
    foreach(dep ${deps})
        if(NOT dep MATCHES "^klv_" OR NOT TARGET ${dep})
            continue()
        endif()
        if(dep IN_LIST path)
            string(REPLACE ";" " -> " chain "${path};${dep}")
            message(FATAL_ERROR "modules link each other in a circle: ${chain}")
        endif()
        get_property(done GLOBAL PROPERTY _KLV_LADDER_OK_${dep})
        if(NOT done)
            _klv_check_ladder(${dep} "${path};${dep}")
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY _KLV_LADDER_OK_${target} TRUE)
endfunction()

function(klv_finish_aggregates)
    get_property(core GLOBAL PROPERTY KLV_CORE_MODULES)
    get_property(ui GLOBAL PROPERTY KLV_UI_MODULES)
    foreach(module ${core} ${ui})
        _klv_check_ladder(${module} ${module})
    endforeach()
    add_library(klvcore INTERFACE)
    target_link_libraries(klvcore INTERFACE ${core})
    add_library(klvui INTERFACE)
    target_link_libraries(klvui INTERFACE klvcore Qt6::Widgets Qt6::PrintSupport ${ui})
endfunction()

# klv_test(<name> [FOLDERS <folders>...] [SOURCES <files>...] [EXCEPT <files>...] [DEPS <targets>...]):
# one GoogleTest executable of the folder's .cpp files (or of the named folders', "." for the
# current one; or of the files named), less those excepted, run headless under CTest.
function(klv_test name)
    cmake_parse_arguments(T "" "" "FOLDERS;SOURCES;EXCEPT;DEPS" ${ARGN})
    if(T_SOURCES)
        set(srcs ${T_SOURCES})
    elseif(T_FOLDERS)
        _klv_folder_sources(srcs ${T_FOLDERS})
    else()
        _klv_folder_sources(srcs .)
    endif()
    foreach(file ${T_EXCEPT})
        list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE klv_test_main GTest::gtest GTest::gmock ${T_DEPS})
    # A parameterised case is named by its suite's name generator alone: the printed value (raw
    # bytes for a struct) would change the test's name from one build to the next.
    gtest_discover_tests(${name}
        NO_PRETTY_VALUES
        # A test that hangs is stopped and reported by name; the slowest take about 16 s on a busy machine.
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120
        DISCOVERY_TIMEOUT 120)
endfunction()

# klv_sanitized(<target>): the target's own sources built and the program linked under the
# address and undefined-behaviour sanitizers, where the compiler has them: a read past a buffer
# or of freed memory fails the test that caused it instead of passing unseen.
function(klv_sanitized target)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=address,undefined")
    set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=address,undefined")
    check_cxx_source_compiles("int main() { return 0; }" KLV_HAVE_SANITIZERS)
    if(KLV_HAVE_SANITIZERS)
        set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_compile_options(${target} PRIVATE ${sanitizers})
        target_link_options(${target} PRIVATE ${sanitizers})
    endif()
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
