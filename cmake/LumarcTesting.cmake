# How every test runs. Its CTest name starts with its area (the folder under tests/), so
# `ctest -R '^memory\.'` runs an area; and it runs with a home and XDG folders of its own, made
# fresh for each run, so nothing saved or installed on this machine (settings, icon themes,
# fonts or programs of the user, an installed copy of the project) reaches a test.

set(LUMARC_TEST_HOMES ${PROJECT_BINARY_DIR}/test-homes)

# The environment entries of the tests whose files live under the folder `name`.
function(lumarc_test_environment out name)
    set(root ${LUMARC_TEST_HOMES}/${name})
    set_property(GLOBAL APPEND PROPERTY LUMARC_TEST_HOME_NAMES ${name})
    set(${out}
        "HOME=${root}/home"
        "XDG_CONFIG_HOME=${root}/config"
        "XDG_DATA_HOME=${root}/data"
        "XDG_CACHE_HOME=${root}/cache"
        "XDG_STATE_HOME=${root}/state"
        "XDG_RUNTIME_DIR=${root}/runtime"
        "XDG_CONFIG_DIRS=${root}/config-dirs"
        "XDG_DATA_DIRS=${root}/data-dirs"
        PARENT_SCOPE)
endfunction()

# Gives the tests `tests` (added with add_test) their own folders; `name` names the folders.
function(lumarc_isolate_tests name)
    lumarc_test_environment(environment ${name})
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${environment})
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED lumarc_test_homes)
endfunction()

# add_test for this area: the name gets the area's prefix, the test its own folders.
#   lumarc_add_test(<name> COMMAND ...)  ->  <area>.<name>
function(lumarc_add_test name)
    get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    add_test(NAME ${area}.${name} ${ARGN})
    lumarc_isolate_tests(${area}.${name} ${area}.${name})
endfunction()

# gtest_discover_tests for one test program of this area: every test named <area>.<Suite.Test>
# and run in the program's own folders. OFFSCREEN runs it on Qt's offscreen platform; further
# arguments go to gtest_discover_tests (ENVIRONMENT in its PROPERTIES would be replaced).
function(lumarc_discover_tests target)
    cmake_parse_arguments(arg "OFFSCREEN" "" "" ${ARGN})
    get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(discovery)
    if(CMAKE_CROSSCOMPILING)
        # Listed when the tests run, under the emulator and the prefix the test run sets up.
        set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30)
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${area}." TEST_LIST ${target}_TESTS
                         ${discovery} ${arg_UNPARSED_ARGUMENTS})
    lumarc_test_environment(environment ${target})
    if(arg_OFFSCREEN)
        list(APPEND environment "QT_QPA_PLATFORM=offscreen")
    endif()
    # The tests are known only once the program has listed them: their properties are set by
    # a file CTest reads after the list.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
    file(WRITE ${script}
         "if(${target}_TESTS)\n"
         "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
         "    ENVIRONMENT \"${environment}\"\n"
         "    FIXTURES_REQUIRED lumarc_test_homes)\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Once every area is added: the test that makes every test's folders fresh before the others.
function(lumarc_add_test_homes_setup)
    get_property(names GLOBAL PROPERTY LUMARC_TEST_HOME_NAMES)
    list(REMOVE_DUPLICATES names)
    string(REPLACE ";" "," names "${names}")
    add_test(NAME setup.test_homes
             COMMAND ${CMAKE_COMMAND} -DROOT=${LUMARC_TEST_HOMES} -DNAMES=${names}
                     -P ${PROJECT_SOURCE_DIR}/cmake/fresh_test_homes.cmake)
    set_tests_properties(setup.test_homes PROPERTIES FIXTURES_SETUP lumarc_test_homes)
endfunction()
